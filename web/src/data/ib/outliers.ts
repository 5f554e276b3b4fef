// The live outlier screen: a print far from the last accepted close is held back until a
// second one near it confirms the jump, so one bad print neither draws nor sets off alerts.

import type { Bar } from '../../zevirov/types';
import { MAX_BAR_TICKS } from '../../zevirov/builder';

export interface OutlierState {
  /** Last accepted close. */
  ref: number | null;
  /** Close of a held-back far item. */
  far: number | null;
}

export interface ScreenItem {
  low: number;
  high: number;
  close: number;
  /** Already seen: it moves the reference but not the span. */
  old?: boolean;
}

export interface ScreenResult {
  lo: number;
  hi: number;
  lastC: number | null;
  prev: number | null;
  state: OutlierState;
  dropped: number;
}

// Prices divided by their tick are exact only up to binary noise (2050.2 / 0.1 is
// 20501.999999999996), so "on the tick grid" allows a sliver of a tick.
const GRID_TOLERANCE = 1e-6;

function onGrid(price: number, tickSize: number): boolean {
  const q = price / tickSize;
  return Number.isFinite(q) && Math.abs(q - Math.round(q)) <= GRID_TOLERANCE;
}

/** Ticks by which `ref` lies outside the item's low-high range (0 inside it). */
function ticksAway(ref: number, item: ScreenItem, tickSize: number): number {
  return Math.max(0, item.low - ref, ref - item.high) / tickSize;
}

export function screenPrices(
  items: readonly ScreenItem[],
  state: OutlierState,
  tickSize: number,
): ScreenResult {
  let { ref, far } = state;
  let lo = NaN;
  let hi = NaN;
  let lastC: number | null = null;
  let prev = ref;
  let dropped = 0;
  for (const item of items) {
    if (
      !Number.isFinite(item.close) ||
      (item.high - item.low) / tickSize > MAX_BAR_TICKS ||
      !onGrid(item.low, tickSize) ||
      !onGrid(item.high, tickSize)
    ) {
      dropped++;
      continue;
    }
    if (ref !== null && ticksAway(ref, item, tickSize) > MAX_BAR_TICKS) {
      if (far !== null && ticksAway(far, item, tickSize) <= MAX_BAR_TICKS) {
        prev = far;
        lo = NaN;
        hi = NaN;
      } else {
        far = item.close;
        dropped++;
        continue;
      }
    }
    if (!item.old) {
      if (!(item.low >= lo)) lo = item.low;
      if (!(item.high <= hi)) hi = item.high;
    }
    ref = item.close;
    far = null;
    lastC = item.close;
  }
  return { lo, hi, lastC, prev, state: { ref, far }, dropped };
}

/** The screen's state after the given bars, taken in time order from an empty state. */
export function outlierStateOf(bars: readonly Bar[], tickSize: number): OutlierState {
  const sorted = [...bars].sort((a, b) => a.time - b.time);
  return screenPrices(sorted, { ref: null, far: null }, tickSize).state;
}
