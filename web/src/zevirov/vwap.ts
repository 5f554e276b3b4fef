// VWAP sums of one bar, from its volume-at-price cells or its typical price.

import type { Bar, VapCell } from './types';

export interface BarVwapSums {
  pv: number;
  v: number;
  /** Σ price² × volume, for deviation bands. */
  pv2: number;
}

const vwapScratch = new Float64Array(3);

/** Adds a bar's VWAP sums into acc[0..2]; false when nothing usable was found. */
function addBarVwap(
  bar: Bar,
  tickSize: number,
  cells: readonly VapCell[] | null | undefined,
  acc: Float64Array,
): boolean {
  if (cells && cells.length > 0) {
    let any = false;
    for (let i = 0; i < cells.length; i++) {
      const c = cells[i];
      const price = c.p * tickSize;
      const v = c.v;
      if (!Number.isFinite(price) || !Number.isFinite(v) || v < 0) continue;
      acc[0] += price * v;
      acc[1] += v;
      acc[2] += price * price * v;
      any = true;
    }
    return any;
  }
  const typical = (bar.high + bar.low + bar.close) / 3;
  const v = bar.volume;
  if (!Number.isFinite(typical) || !Number.isFinite(v) || v < 0) return false;
  acc[0] += typical * v;
  acc[1] += v;
  acc[2] += typical * typical * v;
  return true;
}

/**
 * VWAP sums of one bar: from its volume-at-price cells when given, else its typical
 * price weighted by its volume. Nothing when the bar offers no usable number.
 */
export function vwapSumsOfBar(
  bar: Bar,
  tickSize: number,
  cells?: readonly VapCell[] | null,
): BarVwapSums | undefined {
  vwapScratch.fill(0);
  if (!addBarVwap(bar, tickSize, cells, vwapScratch)) return undefined;
  return { pv: vwapScratch[0], v: vwapScratch[1], pv2: vwapScratch[2] };
}
