// Bar screening: the session window, bad prices and absurd ranges, time order, and far
// jumps from the running reference. Everything after works on the bars kept here.

import { localMinute, NO_SPAN, zoneSpan, type OffsetSpan } from './clock';
import { rowOfPrice } from './ticks';
import type { Bar } from './types';

export const MAX_BAR_TICKS = 10_000;
/** A session never holds more rows than this: bars that would stretch it further are bad data. */
export const MAX_SESSION_ROWS = 20_000;
/** Tick indexes below this in size are worked out far more finely than a tick. */
const FINE_TICKS = 2 ** 40;
/** Bars whose mid prices seed the outlier reference. */
const MEDIAN_SEED_BARS = 30;
const MINUTE_MS = 60_000;
const DAY_MINUTES = 1440;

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

/** A bar's volume as profiles count it: one that is not a number, infinite or negative counts as 0. */
export function usableVolume(volume: number): number {
  return volume >= 0 && volume < Infinity ? volume : 0;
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
// `columns` says whether the screen's columns hold the kept bars (sorting moves bars away).
export const screened = { low: Infinity, high: -Infinity, columns: false };

/**
 * Where a screen leaves the numbers of the kept bars, in kept order, so that the passes after
 * it read typed arrays instead of the bar records: the tick indexes of each low and high, the
 * bar's time, high and low, its typical price (high + low + close) / 3 and its usable volume.
 */
export class BarColumns {
  tickLow = new Float64Array(0);
  tickHigh = new Float64Array(0);
  time = new Float64Array(0);
  high = new Float64Array(0);
  low = new Float64Array(0);
  typical = new Float64Array(0);
  volume = new Float64Array(0);

  /** Room for `n` bars. */
  reserve(n: number): void {
    if (this.time.length >= n) return;
    const size = n + 64;
    this.tickLow = new Float64Array(size);
    this.tickHigh = new Float64Array(size);
    this.time = new Float64Array(size);
    this.high = new Float64Array(size);
    this.low = new Float64Array(size);
    this.typical = new Float64Array(size);
    this.volume = new Float64Array(size);
  }

  /** Bar `b` into position `w`, its tick indexes `lo` and `hi` already worked out. */
  put(w: number, b: Bar, lo: number, hi: number): void {
    this.tickLow[w] = lo + 0;
    this.tickHigh[w] = hi + 0;
    this.time[w] = b.time;
    this.high[w] = b.high;
    this.low[w] = b.low;
    this.typical[w] = (b.high + b.low + b.close) / 3;
    this.volume[w] = usableVolume(b.volume);
  }

  /** Position `from`'s numbers into position `to`. */
  move(from: number, to: number): void {
    this.tickLow[to] = this.tickLow[from];
    this.tickHigh[to] = this.tickHigh[from];
    this.time[to] = this.time[from];
    this.high[to] = this.high[from];
    this.low[to] = this.low[from];
    this.typical[to] = this.typical[from];
    this.volume[to] = this.volume[from];
  }

  /** Every bar of `bars` into its position, as a screen would have put it. */
  fill(bars: readonly Bar[], tickSize: number): void {
    this.reserve(bars.length);
    for (let i = 0; i < bars.length; i++) {
      const b = bars[i];
      this.put(i, b, Math.round(b.low / tickSize), Math.round(b.high / tickSize));
    }
  }
}

// Where a screen asked for no columns writes them all the same, so that its loop has one shape.
const spareColumns = new BarColumns();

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

/** Minutes from minute of day `m` to the next time the day reaches `boundary` (1 to 1440). */
function minutesUntil(boundary: number, m: number): number {
  const d = (((boundary - m) % DAY_MINUTES) + DAY_MINUTES) % DAY_MINUTES;
  return d === 0 ? DAY_MINUTES : d;
}

/**
 * Whether a bar lies in the session window, and the stretch of time over which that holds:
 * from `from` until `at`, the next start or end of the window (or of the zone's offset span).
 */
class WindowFlip {
  from = Infinity;
  at = -Infinity;
  inside = false;
  span: OffsetSpan = NO_SPAN;
}

const windowFlip = new WindowFlip();

/** The window test `inSessionWindow` makes for time `t`, with the stretch it holds over, into `flip`. */
function windowAt(t: number, start: number, end: number, zone: string | undefined, flip: WindowFlip): void {
  let off = 0;
  if (zone) {
    if (!(t >= flip.span.from && t < flip.span.until)) flip.span = zoneSpan(zone, t);
    off = flip.span.offsetMs;
  }
  const local = t + off;
  const m = localMinute(local);
  flip.inside = start !== end && (start > end ? m >= start || m < end : m >= start && m < end);
  const minuteStart = Math.floor(local / MINUTE_MS) * MINUTE_MS - off;
  let from = minuteStart;
  let at = minuteStart + Math.min(minutesUntil(start, m), minutesUntil(end, m)) * MINUTE_MS;
  if (zone) {
    from = Math.max(from, flip.span.from);
    at = Math.min(at, flip.span.until);
  }
  flip.from = from;
  flip.at = at;
}

/**
 * Every bar's time, low, high, close (in the typical-price column) and volume into the
 * columns at its own position. Whether some field is not a number.
 */
function readFields(bars: readonly Bar[], cols: BarColumns): boolean {
  const cTime = cols.time;
  const cLow = cols.low;
  const cHigh = cols.high;
  const cTypical = cols.typical;
  const cVolume = cols.volume;
  let raw = false;
  for (let i = 0; i < bars.length; i++) {
    const b = bars[i];
    const time = b.time;
    const barLow = b.low;
    const barHigh = b.high;
    const close = b.close;
    const volume = b.volume;
    if (
      typeof time !== 'number' ||
      typeof barLow !== 'number' ||
      typeof barHigh !== 'number' ||
      typeof close !== 'number' ||
      typeof volume !== 'number'
    ) {
      raw = true;
    }
    cTime[i] = time;
    cLow[i] = barLow;
    cHigh[i] = barHigh;
    cTypical[i] = close;
    cVolume[i] = volume;
  }
  return raw;
}

// The usual session passes every screen in order; it is then used as given, and a
// copy is made only from the first bar that is left out. The window test is the one
// `inSessionWindow` makes, written out here so that it is worked out once per stretch
// of bars on the same side of the window's edges rather than once per bar.
/** What `keepBars` leaves besides the copy: bars in the window, whether in time order, extremes. */
class ScreenPass {
  considered = 0;
  sorted = true;
  low = Infinity;
  high = -Infinity;
}

const screenPass = new ScreenPass();

/**
 * The screen's pass over the columns: the kept bars' numbers moved down to their kept
 * positions, the rest counted. A copy of the kept bars from the first bar left out, if any.
 */
function keepBars(
  bars: readonly Bar[],
  tickSize: number,
  window: ScreenWindow | undefined,
  cols: BarColumns,
  raw: boolean,
  pass: ScreenPass,
): Bar[] | undefined {
  const tickOk = tickSize > 0;
  let w = 0;
  let copy: Bar[] | undefined;
  let considered = 0;
  let sorted = true;
  let lastTime = -Infinity;
  const windowed = window !== undefined;
  const start = windowed ? window.start : 0;
  const end = windowed ? window.end : 0;
  const zone = windowed ? window.zone : undefined;
  // Whether the bar lies in the window holds over a stretch of time: bars inside it compare only.
  const flip = windowFlip;
  flip.span = NO_SPAN;
  // The stretch in locals, which the loop keeps in registers.
  let flipFrom = Infinity;
  let flipAt = -Infinity;
  let inside = false;
  let low = Infinity;
  let high = -Infinity;
  const cTickLow = cols.tickLow;
  const cTickHigh = cols.tickHigh;
  const cTime = cols.time;
  const cHigh = cols.high;
  const cLow = cols.low;
  const cTypical = cols.typical;
  const cVolume = cols.volume;
  const count = bars.length;
  for (let i = 0; i < count; i++) {
    const t = raw ? bars[i].time : cTime[i];
    let counted = true;
    if (windowed) {
      if (!(t >= flipFrom && t < flipAt)) {
        windowAt(t, start, end, zone, flip);
        flipFrom = flip.from;
        flipAt = flip.at;
        inside = flip.inside;
      }
      counted = inside;
    }
    if (counted) considered++;
    const barLow = raw ? bars[i].low : cLow[i];
    const barHigh = raw ? bars[i].high : cHigh[i];
    // `isSaneBar`, written out so that the tick indexes it works out are kept.
    const lo = Math.round(barLow / tickSize);
    const hi = Math.round(barHigh / tickSize);
    const sane =
      tickOk &&
      Number.isFinite(t) &&
      !(barHigh < barLow) &&
      // Rounded ends well inside the limit (at prices where rounding errs far below a
      // tick) are safe integers and leave the range inside it too, with no division.
      ((hi - lo < MAX_BAR_TICKS - 2 && lo > -FINE_TICKS && hi < FINE_TICKS) ||
        (Number.isSafeInteger(lo) &&
          Number.isSafeInteger(hi) &&
          !((barHigh - barLow) / tickSize > MAX_BAR_TICKS)));
    if (!counted || !sane) {
      if (copy === undefined) copy = bars.slice(0, i);
      continue;
    }
    // The bar's numbers into the columns, as `BarColumns.put` writes them (its time, high and
    // low are there already while no bar before it was left out).
    cTickLow[w] = lo + 0;
    cTickHigh[w] = hi + 0;
    if (w !== i) {
      cTime[w] = t;
      cHigh[w] = barHigh;
      cLow[w] = barLow;
    }
    cTypical[w] = (barHigh + barLow + (raw ? bars[i].close : cTypical[i])) / 3;
    const volume = raw ? bars[i].volume : cVolume[i];
    cVolume[w] = volume >= 0 && volume < Infinity ? volume : 0;
    w++;
    if (t < lastTime) sorted = false;
    lastTime = t;
    if (barLow < low) low = barLow;
    if (barHigh > high) high = barHigh;
    if (copy !== undefined) copy.push(bars[i]);
  }
  pass.considered = considered;
  pass.sorted = sorted;
  pass.low = low;
  pass.high = high;
  return copy;
}

export function screenBars(
  bars: readonly Bar[],
  tickSize: number,
  window: ScreenWindow | undefined,
  ticksPerLevel: number,
  columns?: BarColumns,
): FilteredBars {
  const cols = columns ?? spareColumns;
  cols.reserve(bars.length);
  // First every bar's fields into the columns at its own position, in a loop that does
  // nothing else, so that the reads of bars not yet in the cache overlap; the close waits in
  // the typical-price column. The screen below then reads only the columns and moves each
  // kept bar's numbers down to its kept position. A field that is not a number (which the
  // columns would turn into one) makes the screen read the bars' own fields instead.
  const raw = readFields(bars, cols);
  const pass = screenPass;
  const copy = keepBars(bars, tickSize, window, cols, raw, pass);
  const { considered, sorted, low, high } = pass;
  let list: readonly Bar[] = copy ?? bars;
  if (!sorted) list = (copy ?? bars.slice()).sort(byTime);
  const n = list.length;

  const seed = Math.min(MEDIAN_SEED_BARS, n);
  screened.low = low;
  screened.high = high;
  // Sorting moves bars away from their columns.
  screened.columns = sorted && columns !== undefined;
  if (seed === 0) return { kept: list, dropped: considered };
  // No bar is further from another than the whole range: a range within the jump and row
  // limits leaves the walk below nothing to drop.
  if (
    (high - low) / tickSize <= MAX_BAR_TICKS &&
    rowOfPrice(high, tickSize, ticksPerLevel) - rowOfPrice(low, tickSize, ticksPerLevel) < MAX_SESSION_ROWS
  ) {
    return { kept: list, dropped: considered - n };
  }
  return dropFarJumps(list, considered, seed, tickSize, ticksPerLevel, columns);
}

/**
 * The walk from the median mid price of the first `seed` bars: bars that jump more than
 * 10,000 ticks from the last kept bar, or would stretch the session past its row limit, go.
 */
function dropFarJumps(
  list: readonly Bar[],
  considered: number,
  seed: number,
  tickSize: number,
  ticksPerLevel: number,
  columns: BarColumns | undefined,
): FilteredBars {
  const n = list.length;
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
    // Overlapping the reference (the usual case) is a gap of 0, with no division.
    const apart = Math.max(0, b.low - refHigh, refLow - b.high);
    if (apart === 0 || apart / tickSize <= MAX_BAR_TICKS) {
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
      if (out !== undefined) {
        if (screened.columns && columns !== undefined) columns.move(i, out.length);
        out.push(b);
      }
      refLow = b.low;
      refHigh = b.high;
    } else if (out === undefined) {
      out = list.slice(0, i);
    }
  }
  const kept = out ?? list;
  if (out !== undefined) {
    let low = Infinity;
    let high = -Infinity;
    for (let i = 0; i < kept.length; i++) {
      if (kept[i].low < low) low = kept[i].low;
      if (kept[i].high > high) high = kept[i].high;
    }
    screened.low = low;
    screened.high = high;
  }
  return { kept, dropped: considered - kept.length };
}
