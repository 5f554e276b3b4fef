// Point of control, value area and initial balance over a profile's rows and periods.

import type { Level, Period } from './types';

type MetricLevel = Pick<Level, 'tickIndex' | 'tpoCount' | 'volume'>;

function metricOf(level: MetricLevel, byVolume: boolean): number {
  return byVolume ? level.volume : level.tpoCount;
}

/**
 * Position of the point of control: the largest metric ("volume", else TPO count);
 * ties go to the row nearest the middle of the range, then to the lower row. −1 for no rows.
 */
export function findPoc(levels: readonly MetricLevel[], metric: string): number {
  const n = levels.length;
  if (n === 0) return -1;
  const byVolume = metric === 'volume';
  const middle = (levels[0].tickIndex + levels[n - 1].tickIndex) / 2;
  let best = 0;
  let bestValue = metricOf(levels[0], byVolume);
  let bestDist = Math.abs(levels[0].tickIndex - middle);
  for (let i = 1; i < n; i++) {
    const value = metricOf(levels[i], byVolume);
    const dist = Math.abs(levels[i].tickIndex - middle);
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
  const n = levels.length;
  const pocPos = findPoc(levels, metric);
  if (pocPos < 0) {
    return {
      pocPos: -1,
      vahPos: -1,
      valPos: -1,
      poc: NaN,
      vah: NaN,
      val: NaN,
      capturedMetric: 0,
      totalMetric: 0,
    };
  }
  const byVolume = metric === 'volume';
  const step = expansion === 'pair' ? 2 : 1;
  let total = 0;
  for (let i = 0; i < n; i++) total += metricOf(levels[i], byVolume);
  const target = total * percent;
  let top = pocPos;
  let bottom = pocPos;
  let captured = metricOf(levels[pocPos], byVolume);
  while (captured < target && (top < n - 1 || bottom > 0)) {
    const canUp = top < n - 1;
    const canDown = bottom > 0;
    let above = 0;
    let below = 0;
    for (let k = 1; k <= step; k++) {
      if (top + k < n) above += metricOf(levels[top + k], byVolume);
      if (bottom - k >= 0) below += metricOf(levels[bottom - k], byVolume);
    }
    if (canUp && (!canDown || above >= below)) {
      for (let k = 0; k < step && top < n - 1; k++) captured += metricOf(levels[++top], byVolume);
    } else if (canDown) {
      for (let k = 0; k < step && bottom > 0; k++) captured += metricOf(levels[--bottom], byVolume);
    } else {
      break;
    }
  }
  return {
    pocPos,
    vahPos: top,
    valPos: bottom,
    poc: levels[pocPos].price,
    vah: levels[top].price,
    val: levels[bottom].price,
    capturedMetric: captured,
    totalMetric: total,
  };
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
