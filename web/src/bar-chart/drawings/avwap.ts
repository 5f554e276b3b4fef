// The volume-weighted average price anchored at one bar and running to the last bar.

import { columnsOf } from '../columns';
import type { Bar, BarColumns } from '../types';

/**
 * Σ(typical price × volume) / Σ volume from bar `start` on, one value per bar; the bar's close
 * while no volume has traded yet.
 */
export function anchoredVwap(bars: readonly Bar[] | BarColumns, start: number): Float64Array {
  const n = bars.length;
  const c = Array.isArray(bars) ? columnsOf(bars as readonly Bar[]) : (bars as BarColumns);
  const { high, low, close, volume } = c;
  const s = Math.max(0, Math.min(n, Math.round(Number.isFinite(start) ? start : 0)));
  const out = new Float64Array(n - s);
  let pv = 0;
  let vol = 0;
  for (let i = s; i < n; i++) {
    const v = volume[i] > 0 ? volume[i] : 0;
    pv += ((high[i] + low[i] + close[i]) / 3) * v;
    vol += v;
    out[i - s] = vol > 0 ? pv / vol : close[i];
  }
  return out;
}

const KEEP = 64;
const lines = new WeakMap<readonly Bar[], Map<number, Float64Array>>();

/** `anchoredVwap`, computed once per bars array and anchor bar (the same array back). */
export function cachedAnchoredVwap(bars: readonly Bar[], start: number): Float64Array {
  const s = Math.max(0, Math.min(bars.length, Math.round(Number.isFinite(start) ? start : 0)));
  let byStart = lines.get(bars);
  if (!byStart) lines.set(bars, (byStart = new Map()));
  let v = byStart.get(s);
  if (!v) {
    if (byStart.size >= KEEP) byStart.clear();
    v = anchoredVwap(columnsOf(bars), s);
    byStart.set(s, v);
  }
  return v;
}
