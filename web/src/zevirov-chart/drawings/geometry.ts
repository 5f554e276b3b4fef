// Screen geometry of drawings: world and screen coordinates, the measure readout and the
// statistics of boxes.

import type { Camera } from '../camera';
import type { GroupSpan } from '../layout';
import { measureLabel } from '../drawingAids';
import type { DrawingPoint } from './model';

export interface Pt {
  x: number;
  y: number;
}

export function toScreen(p: { xf: number; price: number }, cam: Camera, pxp: number): Pt {
  return { x: p.xf * cam.scale + cam.tx, y: -p.price * pxp * cam.scale + cam.ty };
}

export function snap(price: number, tick: number): number {
  if (!(tick > 0)) return price;
  return Number((Math.round(price / tick) * tick).toFixed(10));
}

/** The world point under a screen point, its price snapped to the tick unless `raw`. */
export function toWorld(x: number, y: number, cam: Camera, pxp: number, tick: number, raw = false) {
  const price = -((y - cam.ty) / cam.scale) / pxp;
  return { xf: (x - cam.tx) / cam.scale, price: raw ? price : snap(price, tick) };
}

/** Whether two prices lie on different ticks (compared as whole tick counts). */
export function atLeastOneTick(a: number, b: number, tick: number): boolean {
  if (!(tick > 0)) return a !== b;
  return Math.round(a / tick) !== Math.round(b / tick);
}

/** Number of day groups overlapping the xf range, or null without day bounds. */
export function daysCovered(bounds: readonly GroupSpan[], left: number, right: number): number | null {
  if (bounds.length === 0) return null;
  let n = 0;
  for (const b of bounds) if (b.x1 >= left && b.x0 <= right) n++;
  return n;
}

export function boxStats(
  points: readonly DrawingPoint[],
  tick: number,
  precision: number,
  bounds: readonly GroupSpan[],
): string {
  return measureLabel(
    points,
    tick,
    precision,
    bounds.length ? (l, r) => daysCovered(bounds, l, r) : undefined,
  );
}

/** The parallelogram of a rotated rectangle: base p0→p1, height from p2 along the base's normal. */
export function rotatedCorners(p0: Pt, p1: Pt, p2: Pt): Pt[] {
  const dx = p1.x - p0.x;
  const dy = p1.y - p0.y;
  const len = Math.hypot(dx, dy) || 1;
  const nx = -dy / len;
  const ny = dx / len;
  const h = (p2.x - p0.x) * nx + (p2.y - p0.y) * ny;
  return [p0, p1, { x: p1.x + nx * h, y: p1.y + ny * h }, { x: p0.x + nx * h, y: p0.y + ny * h }];
}

/** Entry, target and stop of a position; the stop mirrors the target while only two points exist. */
export function positionPrices(points: readonly DrawingPoint[]): {
  entry: number;
  target: number;
  stop: number;
} {
  const entry = points[0].price;
  const target = (points[1] ?? points[0]).price;
  const stop = points[2] ? points[2].price : entry - (target - entry);
  return { entry, target, stop };
}

export function riskReward(entry: number, target: number, stop: number): string {
  const risk = Math.abs(stop - entry);
  return (risk < 1e-9 ? 0 : Math.abs(target - entry) / risk).toFixed(2);
}

export interface MeasureReadout {
  lines: [string, string];
  up: boolean;
  box: { x: number; y: number; w: number; h: number; k: number };
}

export function measureReadout(
  first: number,
  second: number,
  tick: number,
  precision: number,
  yFirst: number,
  ySecond: number,
  plot: { left: number; right: number; top: number; bottom: number },
  labelSize: number,
  side: string | undefined,
  place: string | undefined,
): MeasureReadout {
  const diff = second - first;
  const ticks = tick > 0 ? Math.round(Math.abs(diff) / tick) : 0;
  const pct = first === 0 ? 0 : (diff / first) * 100;
  const p = Math.max(0, Math.min(20, precision));
  const sign = diff > 0 ? '+' : diff < 0 ? '−' : '';
  const k = labelSize / 11;
  const w = 150 * k;
  const h = 40 * k;
  const x = side === 'right' ? plot.right - 12 - w : plot.left + 12;
  const top = Math.min(yFirst, ySecond);
  const bottom = Math.max(yFirst, ySecond);
  let y = place === 'below' ? bottom + 4 : top - 4 - h;
  y = Math.max(plot.top + 4, Math.min(plot.bottom - 4 - h, y));
  return {
    lines: [
      `${first.toFixed(p)} → ${second.toFixed(p)}`,
      `${sign}${Math.abs(diff).toFixed(p)} · ${ticks}t · ${pct.toFixed(2)}%`,
    ],
    up: second >= first,
    box: { x, y, w, h, k },
  };
}
