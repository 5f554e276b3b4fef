// Painting a chart's drawing layer: the stored drawings with the working copy merged in, bottom
// to top inside the plot, and the selected drawing's handles.

import { modeColor } from '../../zevirov-chart/colors';
import {
  minPointsOf,
  type BarDrawing,
  type DrawingProjection,
  type HitData,
  type PlotBounds,
  type RenderContext,
} from './contract';
import { resolveStyle } from './primitives';
import { anchorsOf, toolFor } from './registry';

export const HANDLE = 6;
export const PASSIVE_HANDLE = 7;
export const HANDLE_COLOR = '#e8b04b';
/** A hidden drawing that is selected shows faintly so it can still be found. */
export const HIDDEN_SELECTED_ALPHA = 0.38;

export interface HandleBox {
  x: number;
  y: number;
  w: number;
  h: number;
  /** '+' or '−'. */
  label: string;
}

export interface PaintDrawingsInput extends HitData {
  proj: DrawingProjection;
  bounds: PlotBounds;
  drawings: readonly BarDrawing[];
  /** The drawing being placed or dragged; replaces the stored one of the same id. */
  working?: BarDrawing | null;
  selectedId?: string | null;
  lockAll?: boolean;
  grey?: boolean;
  /** Handle fill and the passive handles' outline. */
  background: string;
  muted: string;
  getImage: (src: string) => CanvasImageSource | undefined;
  /** Extra boxes the selected drawing offers (a table's edit buttons). */
  editButtons?: (d: BarDrawing) => readonly HandleBox[];
}

export function withWorking(list: readonly BarDrawing[], working?: BarDrawing | null): readonly BarDrawing[] {
  if (!working) return list;
  const i = list.findIndex((d) => d.id === working.id);
  if (i < 0) return [...list, working];
  const out = list.slice();
  out[i] = working;
  return out;
}

function paintable(d: BarDrawing): boolean {
  const t = toolFor(d.tool);
  return !!t && d.points.length >= minPointsOf(t);
}

export function paintDrawings(ctx: CanvasRenderingContext2D, p: PaintDrawingsInput): void {
  const { bounds: b } = p;
  const list = withWorking(p.drawings, p.working);
  ctx.save();
  ctx.beginPath();
  ctx.rect(b.left, b.top, b.right - b.left, b.bottom - b.top);
  ctx.clip();
  let selected: BarDrawing | undefined;
  for (const d of list) {
    if (d.id === p.selectedId) selected = d;
    if (d.hidden && d.id !== p.selectedId) continue;
    const tool = toolFor(d.tool);
    if (!tool || !paintable(d)) continue;
    ctx.save();
    if (d.hidden) ctx.globalAlpha = HIDDEN_SELECTED_ALPHA;
    const own = p.grey ? { ...d.style, color: modeColor(d.style.color, 'grey') } : d.style;
    const rc: RenderContext = {
      ctx,
      proj: p.proj,
      bounds: b,
      style: resolveStyle(ctx, own, tool.defaultStyle),
      bars: p.bars,
      indexForTime: p.indexForTime,
      getImage: p.getImage,
    };
    tool.render(d, rc);
    ctx.restore();
  }
  if (selected && paintable(selected)) paintHandles(ctx, selected, p);
  ctx.restore();
}

function paintHandles(ctx: CanvasRenderingContext2D, d: BarDrawing, p: PaintDrawingsInput): void {
  const live = !p.lockAll && !d.locked && !d.hidden;
  ctx.setLineDash([]);
  for (const a of anchorsOf(d)) {
    const x = p.proj.x(a.time);
    const y = p.proj.y(a.price);
    if (live) {
      ctx.fillStyle = p.background;
      ctx.fillRect(x - HANDLE / 2, y - HANDLE / 2, HANDLE, HANDLE);
      ctx.strokeStyle = HANDLE_COLOR;
      ctx.lineWidth = 1.5;
      ctx.strokeRect(x - HANDLE / 2, y - HANDLE / 2, HANDLE, HANDLE);
    } else {
      ctx.strokeStyle = p.muted;
      ctx.lineWidth = 1.2;
      ctx.strokeRect(x - PASSIVE_HANDLE / 2, y - PASSIVE_HANDLE / 2, PASSIVE_HANDLE, PASSIVE_HANDLE);
    }
  }
  if (!live || !p.editButtons) return;
  for (const box of p.editButtons(d)) {
    ctx.fillStyle = 'rgba(10,14,23,0.92)';
    ctx.fillRect(box.x, box.y, box.w, box.h);
    ctx.strokeStyle = HANDLE_COLOR;
    ctx.lineWidth = 1;
    ctx.strokeRect(box.x, box.y, box.w, box.h);
    ctx.fillStyle = HANDLE_COLOR;
    ctx.font = '13px JetBrains Mono, ui-monospace, monospace';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(box.label, box.x + box.w / 2, box.y + box.h / 2 + 1);
  }
}

/**
 * Paints the layer while one drawing is being placed or dragged: the drawings below and above
 * it are painted once into two bitmaps, so a pointer move paints only the moving drawing
 * between them.
 */
export class DragLayerCache {
  private below: HTMLCanvasElement | null = null;
  private above: HTMLCanvasElement | null = null;
  private key: readonly unknown[] = [];

  paint(
    ctx: CanvasRenderingContext2D,
    p: PaintDrawingsInput,
    size: { width: number; height: number; dpr: number; version: number },
  ): void {
    const w = p.working;
    if (!w) {
      this.drop();
      paintDrawings(ctx, p);
      return;
    }
    const key = [
      p.drawings,
      p.proj,
      p.selectedId,
      p.lockAll,
      p.grey,
      w.id,
      size.width,
      size.height,
      size.dpr,
      size.version,
    ];
    if (key.length !== this.key.length || key.some((k, i) => k !== this.key[i])) {
      this.key = key;
      const at = p.drawings.findIndex((d) => d.id === w.id);
      const under = at < 0 ? p.drawings : p.drawings.slice(0, at);
      const over = at < 0 ? [] : p.drawings.slice(at + 1);
      this.below = this.bitmap(this.below, p, under, size);
      this.above = over.length ? this.bitmap(this.above, p, over, size) : null;
    }
    this.blit(ctx, this.below);
    paintDrawings(ctx, { ...p, drawings: [], working: w });
    this.blit(ctx, this.above);
  }

  drop(): void {
    this.key = [];
  }

  private bitmap(
    c: HTMLCanvasElement | null,
    p: PaintDrawingsInput,
    list: readonly BarDrawing[],
    size: { width: number; height: number; dpr: number },
  ): HTMLCanvasElement {
    const out = c ?? document.createElement('canvas');
    const pw = Math.round(size.width * size.dpr);
    const ph = Math.round(size.height * size.dpr);
    if (out.width !== pw || out.height !== ph) {
      out.width = pw;
      out.height = ph;
    }
    const g = out.getContext('2d')!;
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.clearRect(0, 0, pw, ph);
    g.setTransform(size.dpr, 0, 0, size.dpr, 0, 0);
    paintDrawings(g, { ...p, drawings: list, working: null });
    return out;
  }

  private blit(ctx: CanvasRenderingContext2D, c: HTMLCanvasElement | null): void {
    if (!c) return;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(c, 0, 0);
    ctx.restore();
  }
}
