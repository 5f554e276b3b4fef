// Batches small filled rectangles by colour so that a zoomed-out chart of many
// days fills thousands of cells with a handful of canvas calls.

/** The part of a 2-D context the batcher draws with. */
export interface RectTarget {
  fillStyle: unknown;
  globalAlpha: number;
  beginPath(): void;
  rect(x: number, y: number, w: number, h: number): void;
  fill(): void;
}

interface Group {
  color: string;
  alpha: number;
  coords: number[];
  n: number;
}

export class RectBatcher {
  // Groups and their coordinate arrays are kept across flushes and reused, so
  // steady-state frames allocate nothing per rectangle.
  private readonly groups = new Map<string, Map<number, Group>>();
  private readonly order: Group[] = [];

  /** Queues a rectangle; opacity 1 (or out of range) shares the colour's plain group. */
  add(x: number, y: number, w: number, h: number, color: string, opacity = 1): void {
    const alpha = opacity >= 0 && opacity < 1 ? opacity : 1;
    let byAlpha = this.groups.get(color);
    if (!byAlpha) {
      byAlpha = new Map();
      this.groups.set(color, byAlpha);
    }
    let g = byAlpha.get(alpha);
    if (!g) {
      g = { color, alpha, coords: [], n: 0 };
      byAlpha.set(alpha, g);
    }
    if (g.n === 0) this.order.push(g);
    const at = g.n * 4;
    g.coords[at] = x;
    g.coords[at + 1] = y;
    g.coords[at + 2] = w;
    g.coords[at + 3] = h;
    g.n++;
  }

  /** Rectangles queued since the last flush. */
  get size(): number {
    let n = 0;
    for (const g of this.order) n += g.n;
    return n;
  }

  /** Draws each group as one path, in the order groups were first used, then empties. */
  flush(ctx: RectTarget): void {
    if (this.order.length === 0) return;
    const alpha = ctx.globalAlpha;
    for (const g of this.order) {
      ctx.globalAlpha = alpha * g.alpha;
      ctx.fillStyle = g.color;
      ctx.beginPath();
      const c = g.coords;
      for (let i = 0; i < g.n * 4; i += 4) ctx.rect(c[i], c[i + 1], c[i + 2], c[i + 3]);
      ctx.fill();
      g.n = 0;
    }
    ctx.globalAlpha = alpha;
    this.order.length = 0;
  }

  /** Drops everything queued without drawing. */
  clear(): void {
    for (const g of this.order) g.n = 0;
    this.order.length = 0;
  }
}
