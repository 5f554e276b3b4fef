// Point of control, value area and initial balance over a profile's rows and periods.

import type { Level, Period } from './types';

type MetricLevel = Pick<Level, 'tickIndex' | 'tpoCount' | 'volume'>;

// The row numbers of levels handed in as objects, copied out once per call.
let metricScratch = new Float64Array(64);
let tickScratch = new Float64Array(64);

function rowsOf(levels: readonly MetricLevel[], byVolume: boolean): number {
  const n = levels.length;
  if (metricScratch.length < n) {
    const size = Math.max(64, 2 ** Math.ceil(Math.log2(n)));
    metricScratch = new Float64Array(size);
    tickScratch = new Float64Array(size);
  }
  for (let i = 0; i < n; i++) {
    const l = levels[i];
    metricScratch[i] = byVolume ? l.volume : l.tpoCount;
    tickScratch[i] = l.tickIndex;
  }
  return n;
}

/**
 * Position of the point of control: the largest metric ("volume", else TPO count);
 * ties go to the row nearest the middle of the range, then to the lower row. −1 for no rows.
 */
export function findPoc(levels: readonly MetricLevel[], metric: string): number {
  return pocOfRows(metricScratch, tickScratch, rowsOf(levels, metric === 'volume'));
}

/** `findPoc` over `n` rows given as their metric and tick index, lowest row first. */
export function pocOfRows(metric: Float64Array, tickIndex: Float64Array, n: number): number {
  if (n === 0) return -1;
  const middle = (tickIndex[0] + tickIndex[n - 1]) / 2;
  let best = 0;
  let bestValue = metric[0];
  let bestDist = Math.abs(tickIndex[0] - middle);
  for (let i = 1; i < n; i++) {
    const value = metric[i];
    const dist = Math.abs(tickIndex[i] - middle);
    if (value > bestValue || (value === bestValue && dist < bestDist)) {
      best = i;
      bestValue = value;
      bestDist = dist;
    }
  }
  return best;
}

export interface ValueAreaResult {
  pocPos: number;
  vahPos: number;
  valPos: number;
  poc: number;
  vah: number;
  val: number;
  capturedMetric: number;
  totalMetric: number;
}

/**
 * Grows the value area out of the POC until it holds `percent` of the metric.
 * "pair" looks at and takes two rows at a time (both, even when the first one
 * reaches the target); ties go up. Levels are not marked.
 */
export function computeValueArea(
  levels: readonly (MetricLevel & Pick<Level, 'price'>)[],
  percent: number,
  metric: string,
  expansion: string,
): ValueAreaResult {
  const n = rowsOf(levels, metric === 'volume');
  const area = valueAreaOfRows(metricScratch, tickScratch, n, percent, expansion);
  const found = area.pocPos >= 0;
  return {
    pocPos: area.pocPos,
    vahPos: area.vahPos,
    valPos: area.valPos,
    poc: found ? levels[area.pocPos].price : NaN,
    vah: found ? levels[area.vahPos].price : NaN,
    val: found ? levels[area.valPos].price : NaN,
    capturedMetric: area.capturedMetric,
    totalMetric: area.totalMetric,
  };
}

export type RowValueArea = Omit<ValueAreaResult, 'poc' | 'vah' | 'val'>;

/** `computeValueArea` over `n` rows given as their metric and tick index, lowest row first. */
export function valueAreaOfRows(
  metric: Float64Array,
  tickIndex: Float64Array,
  n: number,
  percent: number,
  expansion: string,
): RowValueArea {
  const pocPos = pocOfRows(metric, tickIndex, n);
  if (pocPos < 0) return { pocPos: -1, vahPos: -1, valPos: -1, capturedMetric: 0, totalMetric: 0 };
  const step = expansion === 'pair' ? 2 : 1;
  let total = 0;
  for (let i = 0; i < n; i++) total += metric[i];
  const target = total * percent;
  let top = pocPos;
  let bottom = pocPos;
  let captured = metric[pocPos];
  while (captured < target && (top < n - 1 || bottom > 0)) {
    const canUp = top < n - 1;
    const canDown = bottom > 0;
    let above = 0;
    let below = 0;
    for (let k = 1; k <= step; k++) {
      if (top + k < n) above += metric[top + k];
      if (bottom - k >= 0) below += metric[bottom - k];
    }
    if (canUp && (!canDown || above >= below)) {
      for (let k = 0; k < step && top < n - 1; k++) captured += metric[++top];
    } else if (canDown) {
      for (let k = 0; k < step && bottom > 0; k++) captured += metric[--bottom];
    } else {
      break;
    }
  }
  return { pocPos, vahPos: top, valPos: bottom, capturedMetric: captured, totalMetric: total };
}

export interface InitialBalance {
  high: number;
  low: number;
  width: number;
  periodsUsed: number;
}

/** Range of the first `count` periods (at least one); NaN without periods. */
export function initialBalance(
  periods: readonly Pick<Period, 'high' | 'low'>[],
  count: number,
): InitialBalance {
  const take = Math.min(periods.length, count >= 1 ? Math.floor(count) : 1);
  if (take === 0) return { high: NaN, low: NaN, width: NaN, periodsUsed: 0 };
  let high = -Infinity;
  let low = Infinity;
  for (let i = 0; i < take; i++) {
    if (periods[i].high > high) high = periods[i].high;
    if (periods[i].low < low) low = periods[i].low;
  }
  return { high, low, width: high - low, periodsUsed: take };
}
