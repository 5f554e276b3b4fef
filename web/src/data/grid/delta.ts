// The approximate volume delta of a bar (where the close sits in the bar's range, times its
// volume) and the accumulator that sums the one-minute deltas of a chart bar.

import type { Bar } from '../../zevirov/types';

export interface DeltaAccumulator {
  cum: number;
  hi: number;
  lo: number;
}

export function barDelta(bar: Bar): number {
  const range = bar.high - bar.low;
  if (!(range > 0)) return 0;
  return ((bar.close - bar.low - (bar.high - bar.close)) / range) * bar.volume;
}

export function newDeltaAccumulator(): DeltaAccumulator {
  return { cum: 0, hi: 0, lo: 0 };
}

export function addToDelta(acc: DeltaAccumulator, bar: Bar): void {
  acc.cum += barDelta(bar);
  if (acc.cum > acc.hi) acc.hi = acc.cum;
  if (acc.cum < acc.lo) acc.lo = acc.cum;
}
