// Bar screening: the session window, bad prices and absurd ranges, time order, and far
// jumps from the running reference. Everything after works on the bars kept here.

import { cachedZoneOffsetMinutes } from './clock';
import { rowOfPrice } from './ticks';
import type { Bar } from './types';

export const MAX_BAR_TICKS = 10_000;
/** A session never holds more rows than this: bars that would stretch it further are bad data. */
export const MAX_SESSION_ROWS = 20_000;
/** Bars whose mid prices seed the outlier reference. */
const MEDIAN_SEED_BARS = 30;
const MINUTE_MS = 60_000;
const DAY_MINUTES = 1440;
/** Zone offsets change only on the hour; one answer per half hour is exact. */
const ZONE_BUCKET_MS = 1_800_000;

// Screening bars

/**
 * Whether a bar has a finite time, finite and representable prices, a high not below its
 * low and a range of at most 10,000 ticks. An inverted bar would give a period no rows; a
 * bar at no time, no period.
 */
export function isSaneBar(bar: Bar, tickSize: number): boolean {
  if (!(tickSize > 0) || !Number.isFinite(bar.time)) return false;
  const lo = Math.round(bar.low / tickSize);
  const hi = Math.round(bar.high / tickSize);
  if (!Number.isSafeInteger(lo) || !Number.isSafeInteger(hi) || bar.high < bar.low) return false;
  return !((bar.high - bar.low) / tickSize > MAX_BAR_TICKS);
}

/** Ticks of empty price between two ranges; 0 when they touch or overlap, NaN for bad prices. */
export function barGapTicks(
  a: Pick<Bar, 'low' | 'high'>,
  b: Pick<Bar, 'low' | 'high'>,
  tickSize: number,
): number {
  return Math.max(0, a.low - b.high, b.low - a.high) / tickSize;
}

export interface FilteredBars {
  /** Bars that passed, sorted by time (the input list itself when every bar passed in order). */
  kept: readonly Bar[];
  /** How many bars the range and outlier screens removed. */
  dropped: number;
}

const medianScratch = new Float64Array(MEDIAN_SEED_BARS);
// Lowest low and highest high of the bars the last screen kept: the builder's rows
// follow from them (a row is a monotonic function of the price) without a pass of its own.
export const screened = { low: Infinity, high: -Infinity };

function byTime(a: Bar, b: Bar): number {
  return a.time - b.time;
}

/**
 * Drops bars with bad prices or absurd ranges, sorts the rest by time, then drops
 * bars that jump more than 10,000 ticks from the last kept bar (seeded with the
 * median mid price of the first 30), so a stray print cannot stretch a profile.
 */
export function filterOutlierBars(bars: readonly Bar[], tickSize: number): FilteredBars {
  return screenBars(bars, tickSize, undefined, 1);
}

/** A session window for `screenBars`: start and end minute of day in `zone` (UTC without one). */
export interface ScreenWindow {
  start: number;
  end: number;
  zone: string | undefined;
}

/**
 * A whole minute count taken into 0..1439. The usual count (a minute of day plus a
 * zone offset) is at most a day off, which a compare and a subtraction put right.
 */
function dayMinute(m: number): number {
  if (m >= 0 && m < DAY_MINUTES) return m;
  if (m >= DAY_MINUTES && m < 2 * DAY_MINUTES) return m - DAY_MINUTES;
  if (m < 0 && m >= -DAY_MINUTES) return m + DAY_MINUTES;
  return ((m % DAY_MINUTES) + DAY_MINUTES) % DAY_MINUTES;
}

// The usual session passes every screen in order; it is then used as given, and a
// copy is made only from the first bar that is left out. The window test is the one
// `inSessionWindow` makes, written out here: the zone offset is asked once per half
// hour (it only changes on the hour) instead of once per bar.
export function screenBars(
  bars: readonly Bar[],
  tickSize: number,
  window: ScreenWindow | undefined,
  ticksPerLevel: number,
): FilteredBars {
  let copy: Bar[] | undefined;
  let considered = 0;
  let sorted = true;
  let lastTime = -Infinity;
  const windowed = window !== undefined;
  const start = windowed ? window.start : 0;
  const end = windowed ? window.end : 0;
  const zone = windowed ? window.zone : undefined;
  const wraps = start > end;
  const empty = start === end;
  let bucket = NaN;
  let offset = 0;
  let low = Infinity;
  let high = -Infinity;
  for (let i = 0; i < bars.length; i++) {
    const b = bars[i];
    let counted = true;
    if (windowed) {
      const t = b.time;
      const utcMinute = Math.floor(t / MINUTE_MS);
      let minute = utcMinute - Math.floor(utcMinute / DAY_MINUTES) * DAY_MINUTES;
      if (zone) {
        const k = Math.floor(t / ZONE_BUCKET_MS);
        if (k !== bucket) {
          bucket = k;
          offset = cachedZoneOffsetMinutes(zone, t);
        }
        minute = dayMinute(minute + offset);
      }
      counted = !empty && (wraps ? minute >= start || minute < end : minute >= start && minute < end);
    }
    if (counted) considered++;
    if (!counted || !isSaneBar(b, tickSize)) {
      if (copy === undefined) copy = bars.slice(0, i);
      continue;
    }
    if (b.time < lastTime) sorted = false;
    lastTime = b.time;
    if (b.low < low) low = b.low;
    if (b.high > high) high = b.high;
    if (copy !== undefined) copy.push(b);
  }
  let list: readonly Bar[] = copy ?? bars;
  if (!sorted) list = (copy ?? bars.slice()).sort(byTime);
  const n = list.length;

  const seed = Math.min(MEDIAN_SEED_BARS, n);
  screened.low = low;
  screened.high = high;
  if (seed === 0) return { kept: list, dropped: considered };
  const mids = medianScratch.subarray(0, seed);
  for (let i = 0; i < seed; i++) mids[i] = (list[i].high + list[i].low) / 2;
  mids.sort();
  const median = seed % 2 === 1 ? mids[(seed - 1) / 2] : (mids[seed / 2 - 1] + mids[seed / 2]) / 2;
  let refLow = median;
  let refHigh = median;
  let out: Bar[] | undefined;
  // Extremes of the bars kept so far, as prices and as rows.
  let keptLow = Infinity;
  let keptHigh = -Infinity;
  let rowLow = 0;
  let rowHigh = 0;
  for (let i = 0; i < n; i++) {
    const b = list[i];
    const gap = Math.max(0, b.low - refHigh, refLow - b.high) / tickSize;
    if (gap <= MAX_BAR_TICKS) {
      if (b.low < keptLow || b.high > keptHigh) {
        const lo = b.low < keptLow ? rowOfPrice(b.low, tickSize, ticksPerLevel) : rowLow;
        const hi = b.high > keptHigh ? rowOfPrice(b.high, tickSize, ticksPerLevel) : rowHigh;
        if (hi - lo >= MAX_SESSION_ROWS) {
          // Refused like a far jump: dropped, counted, and the reference stays.
          if (out === undefined) out = list.slice(0, i);
          continue;
        }
        if (b.low < keptLow) keptLow = b.low;
        if (b.high > keptHigh) keptHigh = b.high;
        rowLow = lo;
        rowHigh = hi;
      }
      if (out !== undefined) out.push(b);
      refLow = b.low;
      refHigh = b.high;
    } else if (out === undefined) {
      out = list.slice(0, i);
    }
  }
  const kept = out ?? list;
  if (out !== undefined) {
    low = Infinity;
    high = -Infinity;
    for (let i = 0; i < kept.length; i++) {
      if (kept[i].low < low) low = kept[i].low;
      if (kept[i].high > high) high = kept[i].high;
    }
    screened.low = low;
    screened.high = high;
  }
  return { kept, dropped: considered - kept.length };
}
