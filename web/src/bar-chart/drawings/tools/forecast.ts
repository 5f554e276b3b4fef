// The forecast tools: measuring ranges, long and short positions, projections, ghost bars, and
// the volume tools that compute from the chart's bars (anchored VWAP and range profiles).

import { pyramidOf } from '../../paint/pyramid';
import { columnsOf } from '../../columns';
import { cachedAnchoredVwap } from '../avwap';
import {
  HIT_TOLERANCE,
  project,
  type BarDrawing,
  type DrawingProjection,
  type DrawingStyle,
  type DrawingTool,
  type HitData,
  type PlotBounds,
  type Pt,
} from '../contract';
import { hitRect, nearSegment, spanBox } from '../geometry';
import { sweepAngle, inSweep } from '../patternMath';
import { positionFigures, ratioText, type PositionSide } from '../positions';
import {
  applyStroke,
  atAlpha,
  doubleArrow,
  fillRect,
  formatDuration,
  labelBox,
  percentChangeLabel,
  strokeLine,
  strokeRect,
  strokeSector,
} from '../primitives';
import { cachedRangeProfile, PROFILE_ROWS, type RangeProfile } from '../rangeProfile';
import { firstAtOrRight, visibleRun } from '../slots';

export const GREEN = '#3ecf8e';
export const RED = '#f0556f';
const MUTED = '#8a97ab';
const LIGHT = '#d6deea';
const VIOLET = '#c77dff';
const CYAN = '#35c5d8';

type Ctx = CanvasRenderingContext2D;

const solid = (color: string, width = 1): DrawingStyle => ({ color, width, dash: 'solid' });
const thin = (color: string): DrawingStyle => solid(color, 1);
const upDown = (from: number, to: number): string => (to >= from ? GREEN : RED);

/** Position and forecast boxes are at least this wide. */
const MIN_BOX = 44;

// ---- measuring -------------------------------------------------------------------------------

const measure: DrawingTool = {
  id: 'measure',
  label: 'Date & price range',
  category: 'forecast',
  points: 2,
  defaultStyle: solid(GREEN),
  render(d, { ctx, proj }) {
    const [a, b] = project(d, proj);
    const color = upDown(d.points[0].price, d.points[1].price);
    const box = spanBox(a, b);
    fillRect(ctx, color, box.x, box.y, box.w, box.h, 0.14);
    strokeRect(ctx, thin(color), box.x, box.y, box.w, box.h);
    labelBox(
      ctx,
      box.x + box.w / 2 - 24,
      b.y,
      percentChangeLabel(d.points[0].price, d.points[1].price),
      color,
    );
  },
  hitTest(d, x, y, proj) {
    const [a, b] = project(d, proj);
    const box = spanBox(a, b);
    return hitRect({ x, y }, box.x, box.y, box.w, box.h);
  },
};

function priceRangeLines(d: BarDrawing, proj: DrawingProjection) {
  const [a, b] = project(d, proj);
  const x0 = Math.min(a.x, b.x);
  const w = Math.max(1, Math.abs(b.x - a.x));
  const mx = x0 + w / 2;
  return { a, b, x0, w, mx };
}

const priceRange: DrawingTool = {
  id: 'priceRange',
  label: 'Price range',
  category: 'forecast',
  points: 2,
  defaultStyle: solid(GREEN),
  render(d, { ctx, proj, style }) {
    const { a, b, x0, w, mx } = priceRangeLines(d, proj);
    const color = upDown(d.points[0].price, d.points[1].price);
    const line = thin(color);
    fillRect(ctx, color, x0, Math.min(a.y, b.y), w, Math.abs(b.y - a.y), 0.1);
    strokeLine(ctx, line, { x: x0, y: a.y }, { x: x0 + w, y: a.y });
    strokeLine(ctx, line, { x: x0, y: b.y }, { x: x0 + w, y: b.y });
    doubleArrow(ctx, { ...style, color, dash: 'solid' }, { x: mx, y: a.y }, { x: mx, y: b.y });
    labelBox(ctx, mx + 6, (a.y + b.y) / 2, percentChangeLabel(d.points[0].price, d.points[1].price), color);
  },
  hitTest(d, x, y, proj) {
    const { a, b, x0, w, mx } = priceRangeLines(d, proj);
    const p = { x, y };
    return (
      nearSegment(p, { x: mx, y: a.y }, { x: mx, y: b.y }) ||
      nearSegment(p, { x: x0, y: a.y }, { x: x0 + w, y: a.y }) ||
      nearSegment(p, { x: x0, y: b.y }, { x: x0 + w, y: b.y })
    );
  },
};

function dateRangeLines(d: BarDrawing, proj: DrawingProjection) {
  const [a, b] = project(d, proj);
  const y0 = Math.min(a.y, b.y);
  const h = Math.max(1, Math.abs(b.y - a.y));
  return { a, b, y0, h, my: y0 + h / 2 };
}

/** Bars between the two points' nearest bar indexes. */
export function barsBetween(indexForTime: (t: number) => number, t0: number, t1: number): number {
  return Math.abs(Math.round(indexForTime(t1)) - Math.round(indexForTime(t0)));
}

const dateRange: DrawingTool = {
  id: 'dateRange',
  label: 'Date range',
  category: 'forecast',
  points: 2,
  defaultStyle: solid(MUTED),
  render(d, { ctx, proj, style, indexForTime }) {
    const { a, b, y0, h, my } = dateRangeLines(d, proj);
    const line = thin(style.color);
    fillRect(ctx, style.color, Math.min(a.x, b.x), y0, Math.abs(b.x - a.x), h, 0.08);
    strokeLine(ctx, line, { x: a.x, y: y0 }, { x: a.x, y: y0 + h });
    strokeLine(ctx, line, { x: b.x, y: y0 }, { x: b.x, y: y0 + h });
    doubleArrow(ctx, { ...style, dash: 'solid' }, { x: a.x, y: my }, { x: b.x, y: my });
    const n = barsBetween(indexForTime, d.points[0].time, d.points[1].time);
    const text = `${n} bars · ${formatDuration(d.points[1].time - d.points[0].time)}`;
    labelBox(ctx, (a.x + b.x) / 2 - 22, my - 10, text, style.color);
  },
  hitTest(d, x, y, proj) {
    const { a, b, y0, h, my } = dateRangeLines(d, proj);
    const p = { x, y };
    return (
      nearSegment(p, { x: a.x, y: my }, { x: b.x, y: my }) ||
      nearSegment(p, { x: a.x, y: y0 }, { x: a.x, y: y0 + h }) ||
      nearSegment(p, { x: b.x, y: y0 }, { x: b.x, y: y0 + h })
    );
  },
};

// ---- positions -------------------------------------------------------------------------------

interface PositionBox {
  x: number;
  w: number;
  entry: Pt;
  stop: Pt;
  target: Pt;
}

function positionBox(d: BarDrawing, proj: DrawingProjection): PositionBox {
  const [entry, stop, target] = project(d, proj);
  return {
    x: Math.min(entry.x, stop.x),
    w: Math.max(Math.abs(stop.x - entry.x), MIN_BOX),
    entry,
    stop,
    target,
  };
}

/** The texts of a position box: at the target, at the stop and above the entry. */
export function positionLabels(
  side: PositionSide,
  label: string,
  entry: number,
  stop: number,
  target: number,
) {
  const { ratio } = positionFigures(side, entry, stop, target);
  return {
    target: percentChangeLabel(entry, target),
    stop: percentChangeLabel(entry, stop),
    entry: `${label}  ${ratioText(ratio)}`,
  };
}

function positionTool(id: string, label: string, side: PositionSide): DrawingTool {
  return {
    id,
    label,
    category: 'forecast',
    points: 3,
    defaultStyle: solid(LIGHT, 1.5),
    render(d, { ctx, proj, style, bounds }) {
      const { x, w, entry, stop, target } = positionBox(d, proj);
      const zone = (to: Pt, color: string) => {
        const y = Math.min(entry.y, to.y);
        const h = Math.abs(to.y - entry.y);
        fillRect(ctx, color, x, y, w, h, 0.16);
        strokeRect(ctx, thin(color), x, y, w, h);
      };
      zone(stop, RED);
      zone(target, GREEN);
      strokeLine(ctx, style, { x, y: entry.y }, { x: x + w, y: entry.y }, bounds);
      const [pe, ps, pt] = d.points.map((p) => p.price);
      const texts = positionLabels(side, label, pe, ps, pt);
      labelBox(ctx, x + 4, target.y, texts.target, GREEN);
      labelBox(ctx, x + 4, stop.y, texts.stop, RED);
      labelBox(ctx, x + 4, entry.y - 12, texts.entry, style.color);
    },
    hitTest(d, px, py, proj) {
      const { x, w, entry, stop, target } = positionBox(d, proj);
      const p = { x: px, y: py };
      const zone = (to: Pt) => hitRect(p, x, Math.min(entry.y, to.y), w, Math.abs(to.y - entry.y));
      return zone(stop) || zone(target);
    },
  };
}

/** The label of a position forecast: the change, its percent and the time it takes. */
export function forecastLabel(
  from: { time: number; price: number },
  to: { time: number; price: number },
): string {
  return `${percentChangeLabel(from.price, to.price)} · ${formatDuration(to.time - from.time)}`;
}

const positionForecast: DrawingTool = {
  id: 'positionForecast',
  label: 'Position forecast',
  category: 'forecast',
  points: 2,
  defaultStyle: solid(LIGHT, 1.5),
  render(d, { ctx, proj, style, bounds }) {
    const [a, b] = project(d, proj);
    const color = upDown(d.points[0].price, d.points[1].price);
    const x = Math.min(a.x, b.x);
    const w = Math.max(Math.abs(b.x - a.x), MIN_BOX);
    fillRect(ctx, color, x, Math.min(a.y, b.y), w, Math.abs(b.y - a.y), 0.12);
    strokeLine(ctx, style, { x, y: a.y }, { x: x + w, y: a.y }, bounds);
    const arrow: DrawingStyle = { color, width: 1, dash: 'dashed' };
    strokeLine(ctx, arrow, a, b, bounds);
    const len = Math.hypot(b.x - a.x, b.y - a.y);
    if (len > 0) {
      const ux = (b.x - a.x) / len;
      const uy = (b.y - a.y) / len;
      const bx = b.x - ux * 6;
      const by = b.y - uy * 6;
      applyStroke(ctx, { ...arrow, dash: 'solid' }, false);
      ctx.beginPath();
      ctx.moveTo(b.x, b.y);
      ctx.lineTo(bx - uy * 3, by + ux * 3);
      ctx.moveTo(b.x, b.y);
      ctx.lineTo(bx + uy * 3, by - ux * 3);
      ctx.stroke();
    }
    labelBox(ctx, b.x + 6, b.y, forecastLabel(d.points[0], d.points[1]), color);
  },
  hitTest(d, x, y, proj) {
    const [a, b] = project(d, proj);
    const p = { x, y };
    const bx = Math.min(a.x, b.x);
    const w = Math.max(Math.abs(b.x - a.x), MIN_BOX);
    return nearSegment(p, a, b) || hitRect(p, bx, Math.min(a.y, b.y), w, Math.abs(b.y - a.y));
  },
};

// ---- sector ----------------------------------------------------------------------------------

function sectorOf(d: BarDrawing, proj: DrawingProjection) {
  const [c, p1, p2] = project(d, proj);
  const r = Math.hypot(p1.x - c.x, p1.y - c.y);
  const start = Math.atan2(p1.y - c.y, p1.x - c.x);
  const end = Math.atan2(p2.y - c.y, p2.x - c.x);
  return { c, r, start, sweep: sweepAngle(start, end), p1, end };
}

const sector: DrawingTool = {
  id: 'sector',
  label: 'Sector',
  category: 'forecast',
  points: 3,
  defaultStyle: solid(VIOLET, 1.5),
  render(d, { ctx, proj, style, bounds }) {
    const { c, r, start, sweep } = sectorOf(d, proj);
    const trace = () => {
      ctx.beginPath();
      ctx.moveTo(c.x, c.y);
      ctx.arc(c.x, c.y, r, start, start + sweep, sweep < 0);
      ctx.closePath();
    };
    atAlpha(ctx, 0.1, () => {
      ctx.fillStyle = style.color;
      trace();
      ctx.fill();
    });
    strokeSector(ctx, style, c, r, start, sweep, bounds);
  },
  hitTest(d, x, y, proj) {
    const { c, r, start, sweep, p1, end } = sectorOf(d, proj);
    const p = { x, y };
    const dist = Math.hypot(x - c.x, y - c.y);
    if (dist <= r + HIT_TOLERANCE && inSweep(start, sweep, Math.atan2(y - c.y, x - c.x))) return true;
    const edge = { x: c.x + r * Math.cos(end), y: c.y + r * Math.sin(end) };
    return nearSegment(p, c, p1) || nearSegment(p, c, edge);
  },
};

// ---- ghost bars ------------------------------------------------------------------------------

interface Ghost {
  open: number;
  high: number;
  low: number;
  close: number;
}

/** A ghost bar: at half opacity, the high–low line at x and the open–close box around it. */
function ghostBar(ctx: Ctx, x: number, w: number, g: Ghost, proj: DrawingProjection): void {
  const yh = proj.y(g.high);
  const yl = proj.y(g.low);
  const yo = proj.y(g.open);
  const yc = proj.y(g.close);
  let top = Math.min(yo, yc);
  let h = Math.abs(yc - yo);
  if (h < 2) {
    top -= (2 - h) / 2;
    h = 2;
  }
  ctx.moveTo(x, yh);
  ctx.lineTo(x, yl);
  ctx.rect(x - w, top, 2 * w, h);
}

function strokeGhosts(ctx: Ctx, color: string, body: () => void): void {
  atAlpha(ctx, 0.5, () => {
    applyStroke(ctx, thin(color));
    ctx.beginPath();
    body();
    ctx.stroke();
  });
}

/** The eight ghost bars of a phantom-bars drawing, k / 7 of the way from p0 to p1. */
export function phantomBars(p0: { time: number; price: number }, p1: { time: number; price: number }) {
  const c = (Math.abs(p1.price - p0.price) || 1) / 8;
  return Array.from({ length: 8 }, (_, k) => {
    const f = k / 7;
    const g = p0.price + f * (p1.price - p0.price);
    return {
      time: p0.time + f * (p1.time - p0.time),
      open: g - 0.5 * c,
      high: g + c,
      low: g - c,
      close: g + 0.5 * c,
    };
  });
}

const phantombars: DrawingTool = {
  id: 'phantombars',
  label: 'Phantom bars',
  category: 'forecast',
  points: 2,
  defaultStyle: solid(MUTED),
  render(d, { ctx, proj, style }) {
    strokeGhosts(ctx, style.color, () => {
      for (const g of phantomBars(d.points[0], d.points[1])) ghostBar(ctx, proj.x(g.time), 4, g, proj);
    });
  },
  hitTest(d, x, y, proj) {
    const [a, b] = project(d, proj);
    return (
      x >= Math.min(a.x, b.x) - 6 &&
      x <= Math.max(a.x, b.x) + 6 &&
      y >= Math.min(a.y, b.y) - 12 &&
      y <= Math.max(a.y, b.y) + 12
    );
  },
};

/** The copied run of a bar-pattern stamp: bars i0..i1, the spacing and the price shift. */
export function stampOf(
  d: BarDrawing,
  data: HitData,
): { i0: number; i1: number; step: number; shift: number } | null {
  const { bars, indexForTime } = data;
  const n = bars.length;
  if (n < 2) return null;
  const a = Math.round(indexForTime(d.points[0].time));
  const b = Math.round(indexForTime(d.points[1].time));
  const i0 = Math.max(0, Math.min(n - 1, Math.min(a, b)));
  const i1 = Math.max(0, Math.min(n - 1, Math.max(a, b)));
  if (i1 - i0 < 1) return null;
  const step = bars[1].time - bars[0].time || 60_000;
  return { i0, i1, step, shift: d.points[2].price - bars[i0].open };
}

const barpattern: DrawingTool = {
  id: 'barpattern',
  label: 'Bar-pattern stamp',
  category: 'forecast',
  points: 3,
  defaultStyle: solid(GREEN),
  render(d, rc) {
    const { ctx, proj, style, bounds, bars } = rc;
    const stamp = stampOf(d, rc);
    if (!stamp) return;
    const { i0, i1, step, shift } = stamp;
    const t2 = d.points[2].time;
    const xOf = (k: number) => proj.x(t2 + k * step);
    const run = visibleRun(xOf, 0, i1 - i0, bounds.left - 3, bounds.right + 3);
    if (!run) return;
    const c = columnsOf(bars);
    const dense = (xOf(run[1]) - xOf(run[0])) / Math.max(1, run[1] - run[0]) < 2;
    strokeGhosts(ctx, style.color, () => {
      if (!dense) {
        for (let k = run[0]; k <= run[1]; k++) {
          const i = i0 + k;
          const g = {
            open: c.open[i] + shift,
            high: c.high[i] + shift,
            low: c.low[i] + shift,
            close: c.close[i] + shift,
          };
          ghostBar(ctx, xOf(k), 3, g, proj);
        }
        return;
      }
      // Copied bars crowd the pixel columns: each column's extremes stand for its bars.
      const highs = pyramidOf(c.high);
      const lows = pyramidOf(c.low);
      for (let k = run[0]; k <= run[1];) {
        const px = Math.floor(xOf(k));
        const end = Math.max(k + 1, firstAtOrRight(xOf, k, run[1], px + 1));
        const x = px + 0.5;
        ctx.moveTo(x, proj.y(highs.max(i0 + k, i0 + end) + shift));
        ctx.lineTo(x, proj.y(lows.min(i0 + k, i0 + end) + shift));
        k = end;
      }
    });
  },
  hitTest(d, x, y, proj, _bounds, data) {
    if (!stampOf(d, data)) return false;
    const p2 = { x: proj.x(d.points[2].time), y: proj.y(d.points[2].price) };
    return x >= p2.x - 10 && x <= p2.x + 130 && y >= p2.y - 60 && y <= p2.y + 60;
  },
};

// ---- anchored VWAP ---------------------------------------------------------------------------

function vwapOf(d: BarDrawing, data: HitData): { start: number; values: Float64Array } | null {
  const { bars, indexForTime } = data;
  if (bars.length < 2) return null;
  const start = Math.max(0, Math.min(bars.length - 1, Math.round(indexForTime(d.points[0].time))));
  const values = cachedAnchoredVwap(bars, start);
  return values.length >= 2 ? { start, values } : null;
}

/** The visible bars of a line that starts at bar `start`, and the slot width between them. */
function visibleBars(data: HitData, proj: DrawingProjection, start: number, left: number, right: number) {
  const time = columnsOf(data.bars).time;
  const xOf = (i: number) => proj.x(time[i]);
  const run = visibleRun(xOf, start, data.bars.length - 1, left, right);
  if (!run) return null;
  const span = run[1] - run[0];
  const step = span > 0 ? (xOf(run[1]) - xOf(run[0])) / span : 1;
  return { run, xOf, step };
}

interface Columns {
  key: string;
  /** Per pixel column from the first visible bar's: the highest and lowest value, NaN for none. */
  hi: Float64Array;
  lo: Float64Array;
  path?: Path2D;
  yKey?: string;
}

/**
 * Traces per-pixel extremes: a column within one pixel is one point, a taller one its two ends
 * (entered from the side nearer the previous column), and columns that keep the line's height
 * are held back so a level run costs two points.
 */
function traceColumns(path: Path2D, cols: Columns, px0: number, proj: DrawingProjection): void {
  let pen = false;
  let lastY = NaN;
  let heldX = NaN;
  let heldY = NaN;
  const to = (x: number, y: number) => {
    if (pen) path.lineTo(x, y);
    else path.moveTo(x, y);
    pen = true;
    lastY = y;
  };
  const release = () => {
    if (heldX === heldX) to(heldX, heldY);
    heldX = NaN;
  };
  for (let c = 0; c < cols.hi.length; c++) {
    const hi = cols.hi[c];
    if (hi !== hi) continue;
    const yA = proj.y(hi);
    const yB = proj.y(cols.lo[c]);
    const x = px0 + c + 0.5;
    if (Math.abs(yA - yB) < 1) {
      const y = (yA + yB) / 2;
      if (pen && Math.abs(y - lastY) < 1) {
        heldX = x;
        heldY = y;
        continue;
      }
      release();
      to(x, y);
    } else {
      release();
      const from = Math.abs(lastY - yA) > Math.abs(lastY - yB) ? yB : yA;
      to(x, from);
      to(x, from === yA ? yB : yA);
    }
  }
  release();
}

const columnCache = new WeakMap<Float64Array, Columns>();

/**
 * The per-pixel extremes of a VWAP line whose visible bars `run` start at x0 and are `step` px
 * apart; kept per line for the last placement, so repainting the layer at the same view only
 * projects them.
 */
function vwapColumns(
  values: Float64Array,
  start: number,
  run: [number, number],
  x0: number,
  step: number,
): Columns {
  const key = `${start}|${run[0]}|${run[1]}|${x0}|${step}`;
  const got = columnCache.get(values);
  if (got && got.key === key) return got;
  const P = pyramidOf(values);
  const px0 = Math.floor(x0);
  const n = Math.floor(x0 + (run[1] - run[0]) * step) - px0 + 1;
  const hi = new Float64Array(n).fill(NaN);
  const lo = new Float64Array(n).fill(NaN);
  for (let c = 0; c < n; c++) {
    const px = px0 + c;
    const s = Math.max(run[0], Math.ceil(run[0] + (px - x0) / step));
    const e = Math.min(run[1] + 1, Math.ceil(run[0] + (px + 1 - x0) / step));
    if (e <= s) continue;
    hi[c] = P.max(s - start, e - start);
    lo[c] = P.min(s - start, e - start);
  }
  const cols = { key, hi, lo };
  columnCache.set(values, cols);
  return cols;
}

const avwap: DrawingTool = {
  id: 'avwap',
  label: 'Anchored VWAP',
  category: 'forecast',
  points: 1,
  defaultStyle: solid(GREEN, 1.6),
  render(d, rc) {
    const { ctx, proj, style, bounds } = rc;
    const line = vwapOf(d, rc);
    if (!line) return;
    const { start, values } = line;
    const vis = visibleBars(rc, proj, start, bounds.left, bounds.right);
    if (!vis) return;
    const { run, xOf, step } = vis;
    applyStroke(ctx, style);
    if (step < 1) {
      // Many bars to a pixel: each pixel column's lowest and highest value, slots taken as
      // evenly spaced between the first and last visible bar. A column within one pixel is one
      // point, and the line is one pixel wide: over crowded bars it reads the same and strokes
      // far faster.
      const x0 = xOf(run[0]);
      const cols = vwapColumns(values, start, run, x0, step);
      // The traced line is kept with the columns while the price projection stays the same (three
      // probe prices land where they did), so a repaint at the same view strokes it whole.
      const lo = values[run[0] - start];
      const hi = values[run[1] - start];
      const yKey = `${proj.y(lo)}|${proj.y(hi)}|${proj.y((lo + hi) / 2 + 1)}`;
      if (!cols.path || cols.yKey !== yKey) {
        cols.path = new Path2D();
        cols.yKey = yKey;
        traceColumns(cols.path, cols, Math.floor(x0), proj);
      }
      ctx.lineWidth = Math.min(style.width, 1);
      ctx.stroke(cols.path);
      ctx.setLineDash([]);
      return;
    }
    ctx.beginPath();
    for (let i = run[0]; i <= run[1]; i++) {
      const x = xOf(i);
      const y = proj.y(values[i - start]);
      if (i === run[0]) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
    ctx.stroke();
    ctx.setLineDash([]);
  },
  hitTest(d, x, y, proj, _bounds, data) {
    const line = vwapOf(d, data);
    if (!line) return false;
    const { start, values } = line;
    const vis = visibleBars(data, proj, start, x - HIT_TOLERANCE, x + HIT_TOLERANCE);
    if (!vis) return false;
    const { run, xOf } = vis;
    const p = { x, y };
    if (run[1] - run[0] > 64) {
      // Crowded: the segments near x span the values' range there.
      const P = pyramidOf(values);
      const yA = proj.y(P.max(run[0] - start, run[1] + 1 - start));
      const yB = proj.y(P.min(run[0] - start, run[1] + 1 - start));
      return y >= Math.min(yA, yB) - HIT_TOLERANCE && y <= Math.max(yA, yB) + HIT_TOLERANCE;
    }
    let prev: Pt | null = null;
    for (let i = run[0]; i <= run[1]; i++) {
      const q = { x: xOf(i), y: proj.y(values[i - start]) };
      if (prev && nearSegment(p, prev, q)) return true;
      prev = q;
    }
    return false;
  },
};

// ---- range profiles --------------------------------------------------------------------------

function profileOf(d: BarDrawing, data: HitData, anchored: boolean): RangeProfile | null {
  const { bars, indexForTime } = data;
  if (bars.length < 2) return null;
  const a = Math.max(0, indexForTime(d.points[0].time));
  const b = anchored ? bars.length - 1 : indexForTime(d.points[1].time);
  return cachedRangeProfile(bars, a, b);
}

function profileBox(p: RangeProfile, data: HitData, proj: DrawingProjection) {
  const time = columnsOf(data.bars).time;
  const left = proj.x(time[p.i0]);
  const last = proj.x(time[p.i1]);
  return { left, last, w: Math.max(24, 0.9 * (last - left)) };
}

export function paintProfile(
  ctx: Ctx,
  p: RangeProfile,
  style: DrawingStyle,
  box: { left: number; last: number; w: number },
  proj: DrawingProjection,
): void {
  if (!(p.max > 0)) return;
  // One fill per opacity: the point of control, the rest of the value area, the rows outside.
  for (const [alpha, inside] of [
    [0.5, (r: number) => r === p.poc],
    [0.3, (r: number) => r !== p.poc && r >= p.vaLow && r <= p.vaHigh],
    [0.14, (r: number) => r < p.vaLow || r > p.vaHigh],
  ] as const) {
    atAlpha(ctx, alpha, () => {
      ctx.fillStyle = style.color;
      ctx.beginPath();
      for (let r = 0; r < PROFILE_ROWS; r++) {
        const v = p.rows[r];
        if (!(v > 0) || !inside(r)) continue;
        const yA = proj.y(p.lo + (r + 1) * p.row);
        const yB = proj.y(p.lo + r * p.row);
        ctx.rect(box.left, Math.min(yA, yB), (v / p.max) * box.w, Math.max(1, Math.abs(yB - yA) - 1));
      }
      ctx.fill();
    });
  }
  const y = proj.y(p.lo + (p.poc + 0.5) * p.row);
  strokeLine(ctx, { color: style.color, width: 1.5, dash: 'solid' }, { x: box.left, y }, { x: box.last, y });
}

function profileTool(
  id: string,
  label: string,
  points: number,
  color: string,
  anchored: boolean,
): DrawingTool {
  return {
    id,
    label,
    category: 'forecast',
    points,
    defaultStyle: solid(color),
    render(d, rc) {
      const p = profileOf(d, rc, anchored);
      if (p) paintProfile(rc.ctx, p, rc.style, profileBox(p, rc, rc.proj), rc.proj);
    },
    hitTest(d, x, y, proj, _bounds: PlotBounds, data) {
      const p = profileOf(d, data, anchored);
      if (!p || !(p.max > 0)) return false;
      const { left, w } = profileBox(p, data, proj);
      const yA = proj.y(p.hi);
      const yB = proj.y(p.lo);
      return (
        x >= left - HIT_TOLERANCE &&
        x <= left + w + HIT_TOLERANCE &&
        y >= Math.min(yA, yB) - HIT_TOLERANCE &&
        y <= Math.max(yA, yB) + HIT_TOLERANCE
      );
    },
  };
}

export const FORECAST_TOOLS: readonly DrawingTool[] = [
  avwap,
  profileTool('frvp', 'Fixed range volume profile', 2, CYAN, false),
  profileTool('avp', 'Anchored volume profile', 1, VIOLET, true),
  positionTool('longpos', 'Long', 'long'),
  positionTool('shortpos', 'Short', 'short'),
  positionForecast,
  sector,
  phantombars,
  barpattern,
  measure,
  priceRange,
  dateRange,
];
