// Pins keep a drawing's points on their session day (and on their profile-set column
// of that day) when the chart's layout moves the days about.

import type { ChartLayout } from '../layout';
import type { DrawingPin, DrawingPoint, ZevirovDrawing } from './model';

interface Span {
  x0: number;
  x1: number;
}

interface DayEntry extends Span {
  date: string;
  cols: (Span & { setId: string })[];
  /** The day's columns by set id (the first of each). */
  bySet: Map<string, Span>;
}

interface PinIndex {
  days: DayEntry[];
  byDate: Map<string, DayEntry>;
}

const indexMemo = new WeakMap<ChartLayout, PinIndex>();

function buildIndex(layout: ChartLayout): PinIndex {
  const byDate = new Map<string, DayEntry>();
  for (const g of layout.groupSpans) {
    if (g.comp || !g.date || byDate.has(g.date)) continue;
    byDate.set(g.date, { date: g.date, x0: g.x0, x1: g.x1, cols: [], bySet: new Map() });
  }
  for (const c of layout.cols) {
    if (c.composite || !c.date || !c.setId) continue;
    const day = byDate.get(c.date);
    if (!day || day.bySet.has(c.setId)) continue;
    const span = { x0: c.x, x1: c.x + c.w };
    day.bySet.set(c.setId, span);
    day.cols.push({ ...span, setId: c.setId });
  }
  const days = [...byDate.values()].sort((a, b) => a.x0 - b.x0);
  return { days, byDate };
}

function indexOf(layout: ChartLayout): PinIndex {
  let idx = indexMemo.get(layout);
  if (!idx) {
    idx = buildIndex(layout);
    indexMemo.set(layout, idx);
  }
  return idx;
}

/** 0 inside the span, else the distance to its nearer edge. */
function distance(s: Span, xf: number): number {
  if (xf < s.x0) return s.x0 - xf;
  if (xf > s.x1) return xf - s.x1;
  return 0;
}

/** The pin of a point at `xf`, or null when the layout has no day groups. */
export function pinPoint(xf: number, layout: ChartLayout): DrawingPin | null {
  const { days } = indexOf(layout);
  if (days.length === 0) return null;
  let lo = 0;
  let hi = days.length - 1;
  let at = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (days[mid].x0 <= xf) {
      at = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  let day = days[Math.max(0, at)];
  const next = at >= 0 ? days[at + 1] : undefined;
  if (next && distance(next, xf) < distance(day, xf)) day = next;
  const pin: DrawingPin = { date: day.date, ddx: xf - day.x0 };
  let best: (Span & { setId: string }) | null = null;
  let bestD = Infinity;
  for (const c of day.cols) {
    const d = distance(c, xf);
    if (d < bestD) {
      best = c;
      bestD = d;
    }
  }
  if (best) {
    pin.setId = best.setId;
    pin.dx = xf - best.x0;
  }
  return pin;
}

/** The point with its pin for the current layout (unpinned when the layout has no days). */
export function pinned(p: { xf: number; price: number }, layout: ChartLayout): DrawingPoint {
  const pin = pinPoint(p.xf, layout);
  return pin ? { xf: p.xf, price: p.price, pin } : { xf: p.xf, price: p.price };
}

interface LastPlace {
  date: string;
  day: DayEntry | undefined;
  setId: string | undefined;
  col: Span | undefined;
}

function placedX(p: DrawingPoint, idx: PinIndex, last: LastPlace): number {
  const pin = p.pin;
  if (!pin) return p.xf;
  // The points of one drawing mostly share their day and column.
  if (pin.date !== last.date) {
    last.date = pin.date;
    last.day = idx.byDate.get(pin.date);
    last.setId = undefined;
    last.col = undefined;
  }
  const day = last.day;
  if (!day) return p.xf;
  if (pin.setId !== undefined && typeof pin.dx === 'number') {
    if (pin.setId !== last.setId) {
      last.setId = pin.setId;
      last.col = day.bySet.get(pin.setId);
    }
    if (last.col) return last.col.x0 + pin.dx;
  }
  return typeof pin.ddx === 'number' ? day.x0 + pin.ddx : p.xf;
}

function placeOn(d: ZevirovDrawing, idx: PinIndex): ZevirovDrawing {
  const last: LastPlace = { date: '', day: undefined, setId: undefined, col: undefined };
  const src = d.points;
  let points: DrawingPoint[] | null = null;
  for (let i = 0; i < src.length; i++) {
    const p = src[i];
    const x = placedX(p, idx, last);
    if (x === p.xf) continue;
    points ??= src.slice();
    points[i] = p.pin ? { xf: x, price: p.price, pin: p.pin } : { xf: x, price: p.price };
  }
  // Object.assign copies drawings of many shapes faster than a spread does.
  return points ? Object.assign({}, d, { points }) : d;
}

/** One drawing re-placed on the layout; the same object when no point moves. */
export function placeDrawing(d: ZevirovDrawing, layout: ChartLayout): ZevirovDrawing {
  return placeOn(d, indexOf(layout));
}

/** Every drawing re-placed on the layout; the same list when nothing moves. */
export function placePinned(
  drawings: readonly ZevirovDrawing[],
  layout: ChartLayout,
): readonly ZevirovDrawing[] {
  if (drawings.length === 0) return drawings;
  const idx = indexOf(layout);
  let out: ZevirovDrawing[] | null = null;
  for (let i = 0; i < drawings.length; i++) {
    const next = placeOn(drawings[i], idx);
    if (next === drawings[i]) continue;
    out ??= drawings.slice();
    out[i] = next;
  }
  return out ?? drawings;
}
