// Drawing helpers shared by the renderers: rectangles batched per colour in reused buffers,
// and value lines decimated to one min/max column per pixel where slots crowd together.

import { parseColor } from '../../zevirov-chart/colors';
import { priceToY, slotToX, type BarChartLayout } from '../layout';
import { eachPixelColumn, extremes, lineColumns, pyramidOf, SHORT_SCAN } from './pyramid';
import type { Values } from '../indicators';

/**
 * Whole-pixel rectangles gathered per colour, drawn with one style change per colour. The
 * buffers keep their size from frame to frame (a count says how much of each is in use), so a
 * frame allocates nothing once they have grown to fit.
 */
export class RectBatch {
  private readonly colors: string[] = [];
  private readonly bufs: number[][] = [];
  private readonly counts: number[] = [];
  private used = 0;

  reset(): void {
    for (let i = 0; i < this.used; i++) this.counts[i] = 0;
    this.used = 0;
  }

  private slot(color: string): number {
    for (let i = 0; i < this.used; i++) if (this.colors[i] === color) return i;
    if (this.used === this.bufs.length) {
      this.bufs.push([]);
      this.counts.push(0);
    }
    this.colors[this.used] = color;
    this.counts[this.used] = 0;
    return this.used++;
  }

  private put(i: number, x: number, y: number, w: number, h: number): void {
    const b = this.bufs[i];
    const n = this.counts[i];
    if (n === b.length) b.push(x, y, w, h);
    else {
      b[n] = x;
      b[n + 1] = y;
      b[n + 2] = w;
      b[n + 3] = h;
    }
    this.counts[i] = n + 4;
  }

  rect(color: string, x: number, y: number, w: number, h: number): void {
    this.put(this.slot(color), x, y, w, h);
  }

  /** The outline of a box, one pixel wide, as four thin rectangles. */
  outline(color: string, x: number, y: number, w: number, h: number): void {
    if (w <= 2 || h <= 2) {
      this.rect(color, x, y, w, h);
      return;
    }
    const i = this.slot(color);
    this.put(i, x, y, w, 1);
    this.put(i, x, y + h - 1, w, 1);
    this.put(i, x, y + 1, 1, h - 2);
    this.put(i, x + w - 1, y + 1, 1, h - 2);
  }

  flush(ctx: CanvasRenderingContext2D): void {
    // One device pixel across is a one-pixel line through the pixel centres: it covers the same
    // pixels, blended the same, and rasterises several times faster than as many rectangles.
    const m = ctx.getTransform?.();
    const unit = !!m && m.a === 1 && m.d === 1 && m.b === 0 && m.c === 0;
    if (unit && Number.isInteger(m.e) && Number.isInteger(m.f) && this.asImage(ctx)) {
      this.reset();
      return;
    }
    for (let i = 0; i < this.used; i++) {
      const b = this.bufs[i];
      const n = this.counts[i];
      if (n === 0) continue;
      ctx.fillStyle = this.colors[i];
      let thin = 0;
      for (let k = 0; k < n; k += 4) {
        if (unit && isThin(b, k)) thin++;
        else ctx.fillRect(b[k], b[k + 1], b[k + 2], b[k + 3]);
      }
      if (thin > 0) strokeThin(ctx, this.colors[i], b, n);
    }
    this.reset();
  }

  /**
   * Crowded opaque rectangles covering most of their bounding box (a Volume pane at one column
   * per pixel) written into an image and drawn in one copy: the same pixels as filling them one
   * by one, at a fraction of the cost. Applies only where the canvas blends plainly at full
   * opacity, every colour is opaque and the rectangles sit on whole pixels; otherwise false, and
   * nothing is drawn.
   */
  private asImage(ctx: CanvasRenderingContext2D): boolean {
    if (typeof OffscreenCanvas === 'undefined') return false;
    if (ctx.globalAlpha !== 1 || ctx.globalCompositeOperation !== 'source-over') return false;
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    let area = 0;
    for (let i = 0; i < this.used; i++) {
      const b = this.bufs[i];
      for (let k = 0, n = this.counts[i]; k < n; k += 4) {
        const x = b[k];
        const y = b[k + 1];
        const w = b[k + 2];
        const h = b[k + 3];
        if (!(w > 0 && h > 0 && Number.isInteger(x) && Number.isInteger(y))) return false;
        if (!(Number.isInteger(w) && Number.isInteger(h))) return false;
        if (x < x0) x0 = x;
        if (y < y0) y0 = y;
        if (x + w > x1) x1 = x + w;
        if (y + h > y1) y1 = y + h;
        area += w * h;
      }
    }
    const bw = x1 - x0;
    const bh = y1 - y0;
    if (area < IMAGE_MIN_AREA || area < IMAGE_MIN_SHARE * bw * bh) return false;
    for (let i = 0; i < this.used; i++) {
      const px = opaquePixel(this.colors[i]);
      if (px === null) return false;
      this.pixels[i] = px;
    }
    const img = imageOf(bw, bh);
    const stride = img.width;
    img.data.fill(0, 0, 4 * stride * bh);
    const u32 = new Uint32Array(img.data.buffer, 0, stride * bh);
    // Colours in their order: a later one covers an earlier one where they meet, as when filled.
    for (let i = 0; i < this.used; i++) {
      const b = this.bufs[i];
      const px = this.pixels[i];
      for (let k = 0, n = this.counts[i]; k < n; k += 4) {
        const x = b[k] - x0;
        const w = b[k + 2];
        const top = b[k + 1] - y0;
        const end = (top + b[k + 3]) * stride;
        if (w === 1) for (let p = top * stride + x; p < end; p += stride) u32[p] = px;
        else for (let row = top * stride + x; row < end; row += stride) u32.fill(px, row, row + w);
      }
    }
    const off = surface!;
    const octx = off.getContext('2d')!;
    octx.putImageData(img, 0, 0, 0, 0, bw, bh);
    ctx.drawImage(off, 0, 0, bw, bh, x0, y0, bw, bh);
    return true;
  }

  /** Pixel values of the colours in use, as `asImage` writes them. */
  private readonly pixels: number[] = [];
}

/** Rectangles go through an image only from this many pixels on, and where they cover this share of their box. */
const IMAGE_MIN_AREA = 32_768;
const IMAGE_MIN_SHARE = 0.5;

let surface: OffscreenCanvas | null = null;
let image: ImageData | null = null;

/** An image at least w × h and a surface to draw it from, reused while they fit. */
function imageOf(w: number, h: number): ImageData {
  if (!surface || surface.width < w || surface.height < h)
    surface = new OffscreenCanvas(Math.max(w, surface?.width ?? 0), Math.max(h, surface?.height ?? 0));
  if (!image || image.width < w || image.height < h)
    image = new ImageData(Math.max(w, image?.width ?? 0), Math.max(h, image?.height ?? 0));
  return image;
}

const pixelOf = new Map<string, number | null>();

/** A colour as one pixel of an image's data (bytes r, g, b, a in memory), or null unless opaque. */
function opaquePixel(color: string): number | null {
  let px = pixelOf.get(color);
  if (px === undefined) {
    const c = parseColor(color);
    px = c && c.a === 1 ? pack(c.r, c.g, c.b) : null;
    if (pixelOf.size > 256) pixelOf.clear();
    pixelOf.set(color, px);
  }
  return px;
}

const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

function pack(r: number, g: number, b: number): number {
  return littleEndian
    ? ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0
    : ((r << 24) | (g << 16) | (b << 8) | 255) >>> 0;
}

export const rects = new RectBatch();

/** A whole-pixel rectangle one pixel wide or high at k in `b`. */
function isThin(b: number[], k: number): boolean {
  const w = b[k + 2];
  const h = b[k + 3];
  return (
    (w === 1 || h === 1) &&
    Number.isInteger(b[k]) &&
    Number.isInteger(b[k + 1]) &&
    Number.isInteger(w) &&
    Number.isInteger(h) &&
    w > 0 &&
    h > 0
  );
}

/** The rectangles of `b` (its first n numbers) one pixel wide or high, as one path of one-pixel lines. */
function strokeThin(ctx: CanvasRenderingContext2D, color: string, b: number[], n: number): void {
  const { strokeStyle, lineWidth } = ctx;
  ctx.beginPath();
  for (let k = 0; k < n; k += 4) {
    const x = b[k];
    const y = b[k + 1];
    const w = b[k + 2];
    const h = b[k + 3];
    if (!isThin(b, k)) continue;
    if (w === 1) {
      ctx.moveTo(x + 0.5, y);
      ctx.lineTo(x + 0.5, y + h);
    } else if (h === 1) {
      ctx.moveTo(x, y + 0.5);
      ctx.lineTo(x + w, y + 0.5);
    }
  }
  ctx.strokeStyle = color;
  ctx.lineWidth = 1;
  ctx.setLineDash([]);
  ctx.stroke();
  ctx.strokeStyle = strokeStyle;
  ctx.lineWidth = lineWidth;
}

/**
 * Adds the line through `values[a..b]` at slot centres to the current path. Where several slots
 * share a pixel column, the column's first, lowest, highest and last points stand for them all.
 * NaN breaks the line. `map` turns a value into y (the price projection by default).
 */
export function traceValues(
  ctx: CanvasRenderingContext2D,
  L: BarChartLayout,
  values: Values,
  a: number,
  b: number,
  map: (v: number) => number = (v) => priceToY(L, v),
  joined = false,
): void {
  const end = Math.min(b, values.length - 1);
  // Joined: the first point continues the current sub-path (an area's outline).
  let pen = joined;
  if (L.slotW >= 1) {
    for (let i = a; i <= end; i++) {
      const v = values[i];
      if (v !== v) {
        pen = false;
        continue;
      }
      const x = slotToX(L, i);
      const y = map(v);
      if (pen) ctx.lineTo(x, y);
      else ctx.moveTo(x, y);
      pen = true;
    }
    return;
  }
  // Crowded slots: each pixel column's highest and lowest value, in the order they came.
  const P = pyramidOf(values);
  eachPixelColumn(L, a, end, (px, s, e) => {
    const { max: hi, min: lo } = extremes(P, P, s, e);
    if (hi === -Infinity) {
      pen = false;
      return;
    }
    const x = px + 0.5;
    const first = values[s] === values[s] ? values[s] : hi;
    const p1 = first >= (hi + lo) / 2 ? hi : lo;
    const p2 = p1 === hi ? lo : hi;
    if (pen) ctx.lineTo(x, map(p1));
    else ctx.moveTo(x, map(p1));
    if (p2 !== p1) ctx.lineTo(x, map(p2));
    pen = true;
  });
}

/**
 * Points closer than this (in device px, measured along y) to the straight piece between the
 * points either side are left out of crowded lines: a smooth line of one point per pixel column
 * strokes and fills with a fraction of the pieces, and its pixels stay the same but for faint
 * antialiasing along the edges.
 */
export const STRAIGHT = 1 / 16;

/**
 * Adds points to the current path, leaving out runs of `bend` points that lie within
 * `STRAIGHT` of one straight piece. `keep` points are always added. Each bend point narrows the
 * range of slopes from the last point added that still passes near every point left out since.
 */
export class Straightener {
  private ctx: CanvasRenderingContext2D | null = null;
  private ax = 0;
  private ay = 0;
  private px = 0;
  private py = 0;
  private pending = false;
  private lo = -Infinity;
  private hi = Infinity;
  /** The side (+1 right, −1 left) the held-back run goes to from the last point added. */
  private dir = 0;

  begin(ctx: CanvasRenderingContext2D): void {
    this.ctx = ctx;
    this.pending = false;
  }

  moveTo(x: number, y: number): void {
    this.flush();
    this.ctx!.moveTo(x, y);
    this.anchor(x, y);
  }

  keep(x: number, y: number): void {
    this.flush();
    this.ctx!.lineTo(x, y);
    this.anchor(x, y);
  }

  bend(x: number, y: number): void {
    let dx = x - this.ax;
    if (this.pending ? dx * this.dir > 0 : dx !== 0) {
      const slope = (y - this.ay) / dx;
      if (slope >= this.lo && slope <= this.hi) {
        this.narrow(x, y, dx);
        return;
      }
    }
    if (this.pending) {
      this.ctx!.lineTo(this.px, this.py);
      this.anchor(this.px, this.py);
      dx = x - this.ax;
      if (dx !== 0) {
        this.narrow(x, y, dx);
        return;
      }
    }
    this.ctx!.lineTo(x, y);
    this.anchor(x, y);
  }

  /** Adds the point held back, if any. */
  flush(): void {
    if (this.pending) {
      this.ctx!.lineTo(this.px, this.py);
      this.anchor(this.px, this.py);
    }
  }

  private narrow(x: number, y: number, dx: number): void {
    const a = (y - STRAIGHT - this.ay) / dx;
    const b = (y + STRAIGHT - this.ay) / dx;
    const lo = a < b ? a : b;
    const hi = a < b ? b : a;
    if (lo > this.lo) this.lo = lo;
    if (hi < this.hi) this.hi = hi;
    this.dir = dx > 0 ? 1 : -1;
    this.px = x;
    this.py = y;
    this.pending = true;
  }

  private anchor(x: number, y: number): void {
    this.ax = x;
    this.ay = y;
    this.pending = false;
    this.lo = -Infinity;
    this.hi = Infinity;
  }
}

const straight = new Straightener();

/** Per pixel column from `x0` the first slot past it, for the lines of one frame alike. */
const columnEndCache = { left: NaN, slotW: NaN, shift: NaN, x0: NaN, x1: NaN, at: new Float64Array(0) };

function columnEnds(left: number, slotW: number, shift: number, x0: number, x1: number): Float64Array {
  const c = columnEndCache;
  if (c.left === left && c.slotW === slotW && c.shift === shift && c.x0 === x0 && c.x1 >= x1) return c.at;
  if (c.at.length < x1 - x0 + 1) c.at = new Float64Array(x1 - x0 + 1);
  const at = c.at;
  for (let px = x0; px <= x1; px++) at[px - x0] = Math.ceil((px + 1 - left) / slotW + shift);
  c.left = left;
  c.slotW = slotW;
  c.shift = shift;
  c.x0 = x0;
  c.x1 = x1;
  return at;
}

/**
 * A line over crowded slots drawn per pixel column: a column within one pixel as a point of a
 * polyline (straight runs shortened), a taller one as one vertical run over its extremes and
 * the previous column's last value, so it stays connected without a join; dashes skip columns.
 * `map` must be monotonic (prices and pane scales are); without it, the price projection.
 */
function denseLine(
  ctx: CanvasRenderingContext2D,
  L: BarChartLayout,
  values: Values,
  a: number,
  b: number,
  color: string,
  width: number,
  dash: readonly number[],
  map: ((v: number) => number) | null,
): void {
  const P = pyramidOf(values);
  const period = dash.length >= 2 ? dash[0] + dash[1] : 0;
  const on = period > 0 ? dash[0] : 0;
  // The price projection as `priceToY` works it out, with its constants read once.
  const linear = map === null && !L.log;
  const top = L.plotTop;
  const pMax = L.pMax;
  const span = L.pMax - L.pMin || 1;
  const plotH = L.plotH;
  const project = map ?? ((v: number) => priceToY(L, v));
  let pen = false;
  let prevY = NaN;
  // Whether the previous column drawn was a vertical run, and where it was.
  let tall = false;
  let prevX = 0;
  ctx.beginPath();
  const path = straight;
  path.begin(ctx);
  // The pixel columns as in `eachPixelColumn` (`firstSlotOfPixel` inline), walked here without
  // a call per column.
  const n = values.length;
  const end = Math.min(b, n - 1);
  const x0 = Math.floor(slotToX(L, a));
  const x1 = Math.floor(slotToX(L, end));
  const left = L.plotLeft;
  const slotW = L.slotW;
  const shift = L.first - 0.5;
  const ends = columnEnds(left, slotW, shift, x0, x1);
  const cols = lineColumns.clear(x1 - x0 + 1);
  for (let px = x0, s = a; px <= x1; px++) {
    const e = Math.min(end + 1, Math.max(s, ends[px - x0]));
    if (e <= s) continue;
    if (e - s < SHORT_SCAN && s >= 0 && e <= n) {
      let hi = -Infinity;
      let lo = Infinity;
      for (let i = s; i < e; i++) {
        const x = values[i];
        if (x > hi) hi = x;
        if (x < lo) lo = x;
      }
      cols.addMeasured(px, s, e, hi, lo, values[e - 1]);
    }
    // In a dash's gap only the column's last value is used.
    else cols.add(px, s, e, period > 0 && (px - left) % period >= on);
    s = e;
  }
  cols.measure(P);
  for (let k = 0, count = cols.count; k < count; k++) {
    const px = cols.px[k];
    const hi = cols.hi[k];
    const lo = cols.lo[k];
    const last = cols.last[k];
    if (hi === -Infinity) {
      pen = false;
      prevY = NaN;
      continue;
    }
    let y1: number;
    let y2: number;
    let yl: number;
    if (linear) {
      y1 = top + ((pMax - hi) / span) * plotH;
      y2 = top + ((pMax - lo) / span) * plotH;
      yl = last === last ? top + ((pMax - last) / span) * plotH : y2;
    } else {
      y1 = project(hi);
      y2 = project(lo);
      yl = last === last ? project(last) : y2;
    }
    if (period > 0 && (px - left) % period >= on) {
      pen = false;
      prevY = yl;
      continue;
    }
    const x = px + 0.5;
    // A column within one pixel is one point, joined to the line's last place in the previous
    // column. Otherwise the line runs up and down inside the column from where it enters, so
    // the column is one vertical run over its extremes and that entry, which needs no join.
    if (Math.abs(y1 - y2) < 1) {
      const y = (y1 + y2) / 2;
      if (!pen) path.moveTo(x, y);
      else {
        if (tall) path.moveTo(prevX, prevY);
        path.bend(x, y);
      }
      tall = false;
    } else {
      let up = y1 < y2 ? y1 : y2;
      let down = y1 < y2 ? y2 : y1;
      if (pen && prevY === prevY) {
        if (prevY < up) up = prevY;
        if (prevY > down) down = prevY;
      }
      path.moveTo(x, up);
      path.keep(x, down);
      tall = true;
    }
    pen = true;
    prevX = x;
    prevY = yl;
  }
  path.flush();
  // One device pixel wide: over crowded slots a thin line reads the same and strokes far faster.
  ctx.strokeStyle = color;
  ctx.lineWidth = Math.min(width, 1);
  ctx.stroke();
}

export function strokeValues(
  ctx: CanvasRenderingContext2D,
  L: BarChartLayout,
  values: Values,
  a: number,
  b: number,
  color: string,
  width: number,
  dash: readonly number[] = [],
  map?: (v: number) => number,
): void {
  if (L.slotW < 1) {
    denseLine(ctx, L, values, a, b, color, width, dash, map ?? null);
    return;
  }
  if (width > 1 && dash.length === 0 && plainJoins(ctx)) {
    fillValueOutline(ctx, L, values, a, b, color, width, map ?? ((v) => priceToY(L, v)));
    return;
  }
  ctx.beginPath();
  traceValues(ctx, L, values, a, b, map);
  ctx.strokeStyle = color;
  ctx.lineWidth = width;
  ctx.setLineDash(dash as number[]);
  ctx.stroke();
  ctx.setLineDash([]);
}

/** Whether the context strokes with the canvas defaults the outline below reproduces. */
function plainJoins(ctx: CanvasRenderingContext2D): boolean {
  return ctx.lineJoin === 'miter' && ctx.lineCap === 'butt' && ctx.miterLimit === MITER_LIMIT;
}

const MITER_LIMIT = 10;

// Points of one stretch of a line, reused from frame to frame.
const lineX: number[] = [];
const lineY: number[] = [];

/**
 * A solid line wider than a pixel through `values[a..b]` at slot centres, filled as the outline
 * its stroke covers (butt ends, miter joins within the miter limit, bevels beyond): the same
 * shape as `stroke()`, which rasterises several times as many edges for it.
 */
function fillValueOutline(
  ctx: CanvasRenderingContext2D,
  L: BarChartLayout,
  values: Values,
  a: number,
  b: number,
  color: string,
  width: number,
  map: (v: number) => number,
): void {
  const end = Math.min(b, values.length - 1);
  ctx.beginPath();
  let n = 0;
  for (let i = a; i <= end; i++) {
    const v = values[i];
    if (v !== v) {
      if (n > 1) strokeOutline(ctx, lineX, lineY, n, width / 2);
      n = 0;
      continue;
    }
    lineX[n] = slotToX(L, i);
    lineY[n++] = map(v);
  }
  if (n > 1) strokeOutline(ctx, lineX, lineY, n, width / 2);
  const fill = ctx.fillStyle;
  ctx.fillStyle = color;
  ctx.fill();
  ctx.fillStyle = fill;
}

// Offset points of the two sides of an outline, reused.
const leftX: number[] = [];
const leftY: number[] = [];
const rightX: number[] = [];
const rightY: number[] = [];

/**
 * Adds to the current path the outline a stroke `2h` wide covers along the polyline of n
 * points (x strictly rising): one side forward, the other back, closed. At each join the outer
 * side takes the miter point (two bevel corners past the miter limit); the inner side takes
 * where the two offset edges cross when that lies within half of each segment, otherwise it
 * runs back through the join point as a stroker does, which covers the same.
 */
export function strokeOutline(
  ctx: Pick<CanvasRenderingContext2D, 'moveTo' | 'lineTo' | 'closePath'>,
  xs: ArrayLike<number>,
  ys: ArrayLike<number>,
  n: number,
  h: number,
): void {
  let px = xs[0];
  let py = ys[0];
  let dx = xs[1] - px;
  let dy = ys[1] - py;
  let len0 = Math.sqrt(dx * dx + dy * dy);
  // Unit normal of the segment leaving the current point.
  let nx = -dy / len0;
  let ny = dx / len0;
  let l = 0;
  let r = 0;
  leftX[l] = px + h * nx;
  leftY[l++] = py + h * ny;
  rightX[r] = px - h * nx;
  rightY[r++] = py - h * ny;
  for (let i = 1; i < n - 1; i++) {
    px = xs[i];
    py = ys[i];
    dx = xs[i + 1] - px;
    dy = ys[i + 1] - py;
    const len1 = Math.sqrt(dx * dx + dy * dy);
    const mx = -dy / len1;
    const my = dx / len1;
    const cos = nx * mx + ny * my;
    const turn = nx * my - ny * mx;
    if (turn === 0 && cos > 0) {
      // Straight on: both sides run through.
      leftX[l] = px + h * nx;
      leftY[l++] = py + h * ny;
      rightX[r] = px - h * nx;
      rightY[r++] = py - h * ny;
    } else {
      // Where the offset edges cross, h / cos(half the turn) out along the bisector.
      const k = h / (1 + cos);
      const jx = (nx + mx) * k;
      const jy = (ny + my) * k;
      const miter = (1 + cos) / 2 >= 1 / (MITER_LIMIT * MITER_LIMIT);
      // How far along each segment the inner crossing lies from the join.
      const along = 1 + cos > 0 ? h * Math.sqrt((1 - cos) / (1 + cos)) : Infinity;
      const crossing = along <= len0 / 2 && along <= len1 / 2;
      // A positive turn bends towards the side along +normal (the "left" arrays), its inside.
      const leftOuter = turn < 0;
      // Left side.
      if (leftOuter ? miter : crossing) {
        leftX[l] = px + jx;
        leftY[l++] = py + jy;
      } else {
        leftX[l] = px + h * nx;
        leftY[l++] = py + h * ny;
        if (!leftOuter) {
          leftX[l] = px;
          leftY[l++] = py;
        }
        leftX[l] = px + h * mx;
        leftY[l++] = py + h * my;
      }
      // Right side.
      if (leftOuter ? crossing : miter) {
        rightX[r] = px - jx;
        rightY[r++] = py - jy;
      } else {
        rightX[r] = px - h * nx;
        rightY[r++] = py - h * ny;
        if (leftOuter) {
          rightX[r] = px;
          rightY[r++] = py;
        }
        rightX[r] = px - h * mx;
        rightY[r++] = py - h * my;
      }
    }
    nx = mx;
    ny = my;
    len0 = len1;
  }
  px = xs[n - 1];
  py = ys[n - 1];
  leftX[l] = px + h * nx;
  leftY[l++] = py + h * ny;
  rightX[r] = px - h * nx;
  rightY[r++] = py - h * ny;
  ctx.moveTo(leftX[0], leftY[0]);
  for (let i = 1; i < l; i++) ctx.lineTo(leftX[i], leftY[i]);
  for (let i = r - 1; i >= 0; i--) ctx.lineTo(rightX[i], rightY[i]);
  ctx.closePath();
}

export function withAlpha(ctx: CanvasRenderingContext2D, alpha: number, body: () => void): void {
  const prev = ctx.globalAlpha;
  ctx.globalAlpha = prev * alpha;
  body();
  ctx.globalAlpha = prev;
}

export function clipRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number): void {
  ctx.beginPath();
  ctx.rect(x, y, w, h);
  ctx.clip();
}

/** Number of decimals for a price, from the chart's precision. */
export function fmtPrice(v: number, precision: number): string {
  return v.toFixed(Math.max(0, Math.min(8, precision)));
}
