// Small aids for the profile-chart drawings: freehand smoothing and the
// measure label of a box.

export interface PathPoint {
  x: number;
  y: number;
}

/** SVG path through the points, smoothed with quadratic curves to the midpoints between inner points. */
export function smoothPath(points: readonly PathPoint[]): string {
  if (points.length === 0) return '';
  const first = points[0];
  let d = `M ${first.x} ${first.y}`;
  if (points.length < 3) {
    for (let i = 1; i < points.length; i++) d += ` L ${points[i].x} ${points[i].y}`;
    return d;
  }
  for (let i = 1; i < points.length - 1; i++) {
    const p = points[i];
    const q = points[i + 1];
    d += ` Q ${p.x} ${p.y} ${(p.x + q.x) / 2} ${(p.y + q.y) / 2}`;
  }
  const last = points[points.length - 1];
  return `${d} L ${last.x} ${last.y}`;
}

export interface MeasurePoint {
  price: number;
  /** Horizontal position in layout units. */
  xf: number;
}

/**
 * "<range> · <ticks>t", and " · <n>d" when `days` answers a count for the
 * leftmost and rightmost points.
 */
export function measureLabel(
  points: readonly MeasurePoint[],
  tickSize: number,
  precision: number,
  days?: (leftXf: number, rightXf: number) => number | null | undefined,
): string {
  if (points.length === 0) return '';
  let lo = Infinity;
  let hi = -Infinity;
  let left = Infinity;
  let right = -Infinity;
  for (const p of points) {
    if (p.price < lo) lo = p.price;
    if (p.price > hi) hi = p.price;
    if (p.xf < left) left = p.xf;
    if (p.xf > right) right = p.xf;
  }
  const range = hi - lo;
  const ticks = tickSize > 0 ? Math.round(range / tickSize) : 0;
  let text = `${range.toFixed(Math.max(0, Math.min(20, precision)))} · ${ticks}t`;
  if (days && points.length >= 2) {
    const n = days(left, right);
    if (typeof n === 'number' && Number.isFinite(n)) text += ` · ${n}d`;
  }
  return text;
}
