// Geometry of the pattern and cycle tools: leg ratios, cycle lines, the sine curve and the
// swept angle of a sector.

const FLAT = 1e-12;

/** Leg k's price move over leg k − 1's, for k ≥ 2; null when the earlier leg is flat. */
export function legRatio(prices: readonly number[], k: number): number | null {
  if (k < 2 || k >= prices.length) return null;
  const prev = Math.abs(prices[k - 1] - prices[k - 2]);
  if (prev < FLAT) return null;
  return Math.abs(prices[k] - prices[k - 1]) / prev;
}

/** 3 decimals without trailing zeros or a trailing point: 0.618, 1.27, 2. */
export function formatRatio(r: number): string {
  return r.toFixed(3).replace(/0+$/, '').replace(/\.$/, '');
}

/** Below this period in pixels a cycle tool draws only its first line. */
export const MIN_CYCLE = 3;

/**
 * x of the cycle lines inside left..right: p0x + k × period for whole k, both ways, or only
 * k ≥ 0 when `forward`; just p0's line when the period is below 3 px.
 */
export function cycleLines(
  p0x: number,
  p1x: number,
  left: number,
  right: number,
  forward: boolean,
): number[] {
  const period = Math.abs(p1x - p0x);
  if (!(period >= MIN_CYCLE)) return [p0x];
  const kFrom = forward ? Math.max(0, Math.ceil((left - p0x) / period)) : Math.ceil((left - p0x) / period);
  const kTo = Math.floor((right - p0x) / period);
  const out: number[] = [];
  for (let k = kFrom; k <= kTo; k++) out.push(p0x + k * period);
  return out;
}

/** Distance from x to the nearest cycle line (k ≥ 0 only when `forward`), unbounded by the plot. */
export function cycleDistance(p0x: number, p1x: number, x: number, forward: boolean): number {
  const period = Math.abs(p1x - p0x);
  if (!(period >= MIN_CYCLE)) return Math.abs(x - p0x);
  let k = Math.round((x - p0x) / period);
  if (forward && k < 0) k = 0;
  return Math.abs(x - (p0x + k * period));
}

export function sineY(p0x: number, p0y: number, p1x: number, p1y: number, x: number): number {
  const period = Math.abs(p1x - p0x) || 1;
  const amp = Math.abs(p1y - p0y);
  return p0y + amp * Math.sin((2 * Math.PI * (x - p0x)) / period);
}

/** Signed sweep from angle a to angle b, normalised to −π..π. */
export function sweepAngle(a: number, b: number): number {
  let d = b - a;
  while (d > Math.PI) d -= 2 * Math.PI;
  while (d < -Math.PI) d += 2 * Math.PI;
  return d;
}

/** Whether angle t lies on the sweep from `start` by `sweep` (either sign). */
export function inSweep(start: number, sweep: number, t: number): boolean {
  const from = sweep >= 0 ? start : start + sweep;
  const span = Math.abs(sweep);
  let d = (t - from) % (2 * Math.PI);
  if (d < 0) d += 2 * Math.PI;
  return d <= span + 1e-12;
}
