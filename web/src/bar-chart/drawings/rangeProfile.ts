// The range volume profile of a run of bars: 24 price rows, the point of control and the 70 %
// value area. Profiles are kept per bars array and bar range, so painting and hit-testing the
// same drawing again costs a map look-up.

import { columnsOf } from '../columns';
import type { Bar, BarColumns } from '../types';

export const PROFILE_ROWS = 24;
export const VALUE_AREA_SHARE = 0.7;

export interface RangeProfile {
  /** First and last bar index, i0 < i1. */
  readonly i0: number;
  readonly i1: number;
  readonly lo: number;
  readonly hi: number;
  /** Price height of one row. */
  readonly row: number;
  /** Volume per row, lowest row first. */
  readonly rows: Float64Array;
  readonly total: number;
  readonly max: number;
  /** Row of the point of control and the value area's lowest and highest rows. */
  readonly poc: number;
  readonly vaLow: number;
  readonly vaHigh: number;
}

function clampRow(r: number): number {
  return r < 0 ? 0 : r > PROFILE_ROWS - 1 ? PROFILE_ROWS - 1 : r;
}

/** Bar range of two (possibly fractional or out-of-range) bar indexes, ordered and clamped. */
export function barRange(n: number, a: number, b: number): [number, number] | null {
  if (n < 2 || !Number.isFinite(a) || !Number.isFinite(b)) return null;
  const i0 = Math.max(0, Math.round(Math.min(a, b)));
  const i1 = Math.min(n - 1, Math.round(Math.max(a, b)));
  return i1 - i0 >= 1 ? [i0, i1] : null;
}

/** The profile of bars i0..i1 (inclusive); nothing for fewer than two bars or a flat range. */
export function rangeProfile(bars: readonly Bar[] | BarColumns, a: number, b: number): RangeProfile | null {
  const range = barRange(bars.length, a, b);
  if (!range) return null;
  const [i0, i1] = range;
  const c = Array.isArray(bars) ? columnsOf(bars as readonly Bar[]) : (bars as BarColumns);
  const low = c.low;
  const high = c.high;
  const volume = c.volume;
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = i0; i <= i1; i++) {
    if (low[i] < lo) lo = low[i];
    if (high[i] > hi) hi = high[i];
  }
  if (!(hi > lo)) return null;
  const row = (hi - lo) / PROFILE_ROWS;
  const rows = new Float64Array(PROFILE_ROWS);
  let total = 0;
  for (let i = i0; i <= i1; i++) {
    const v = volume[i];
    if (!(v > 0)) continue;
    const r0 = clampRow(Math.floor((low[i] - lo) / row));
    const r1 = clampRow(Math.floor((high[i] - lo) / row));
    const a0 = Math.min(r0, r1);
    const a1 = Math.max(r0, r1);
    const share = v / (a1 - a0 + 1);
    for (let r = a0; r <= a1; r++) rows[r] += share;
    total += v;
  }
  let poc = 0;
  for (let r = 1; r < PROFILE_ROWS; r++) if (rows[r] > rows[poc]) poc = r;
  const max = rows[poc];
  const target = total * VALUE_AREA_SHARE;
  let sum = rows[poc];
  let vaLow = poc;
  let vaHigh = poc;
  while (sum < target && (vaHigh < PROFILE_ROWS - 1 || vaLow > 0)) {
    const above = vaHigh < PROFILE_ROWS - 1 ? rows[vaHigh + 1] : -1;
    const below = vaLow > 0 ? rows[vaLow - 1] : -1;
    if (above >= below) sum += rows[++vaHigh];
    else sum += rows[--vaLow];
  }
  return { i0, i1, lo, hi, row, rows, total, max, poc, vaLow, vaHigh };
}

const KEEP = 64;
const profiles = new WeakMap<readonly Bar[], Map<string, RangeProfile | null>>();

/** `rangeProfile`, computed once per bars array and bar range. */
export function cachedRangeProfile(bars: readonly Bar[], a: number, b: number): RangeProfile | null {
  const range = barRange(bars.length, a, b);
  if (!range) return null;
  let byRange = profiles.get(bars);
  if (!byRange) profiles.set(bars, (byRange = new Map()));
  const key = `${range[0]}:${range[1]}`;
  let p = byRange.get(key);
  if (p === undefined) {
    // A dragged drawing leaves a trail of ranges; keep only the recent ones.
    if (byRange.size >= KEEP) byRange.clear();
    p = rangeProfile(columnsOf(bars), range[0], range[1]);
    byRange.set(key, p);
  }
  return p;
}
