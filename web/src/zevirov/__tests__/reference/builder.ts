// Frozen reference copy of the profile engine (commit be3b30e); only the result comparison uses it. Do not edit.
// The profile builder: one-minute bars (optionally with volume at price) in, one
// market profile out. Everything a chart, a read or a statistic shows about a
// session's profile comes from here.
//
// The hot path is two light passes over the bars into per-row typed arrays reused
// across builds; objects are only made for what the result holds.

import { cachedZoneOffsetMinutes, minuteOfDay } from './session';
import { WeakMemo } from './memo';
import { priceOfRow, rowOfPrice, rowOfTickIndex, ticksPerRow } from './ticks';
import type { Bar, Level, Period, PeriodVolume, VapCell, VolumeNode, Zevirov, ZevirovConfig } from './types';

/** A→X then a→x: 48 period letters. */
export const DEFAULT_TPO_CHARACTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXabcdefghijklmnopqrstuvwx';
/** The alphabet `periodLabel` falls back to when none is given. */
export const FALLBACK_TPO_CHARACTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';

export const DEFAULT_ZEVIROV_CONFIG: Readonly<ZevirovConfig> = Object.freeze({
  tickSize: 0.25,
  pricePrecision: 2,
  periodMinutes: 30,
  valueAreaPercent: 0.7,
  valueAreaMetric: 'tpo',
  valueAreaExpansion: 'pair',
  initialBalancePeriods: 2,
  ticksPerLevel: 1,
  tpoCharacters: DEFAULT_TPO_CHARACTERS,
});

/** Beyond this many ticks of range (or of jump from the running reference) a bar is bad data. */
export const MAX_BAR_TICKS = 10_000;
/** Bars whose mid prices seed the outlier reference. */
const MEDIAN_SEED_BARS = 30;
const MINUTE_MS = 60_000;
const DAY_MINUTES = 1440;
/** Zone offsets change only on the hour; one answer per half hour is exact. */
const ZONE_BUCKET_MS = 1_800_000;

/** Defaults with the caller's keys on top; keys given as `undefined` keep their default. */
export function resolveZevirovConfig(config?: Partial<ZevirovConfig>): ZevirovConfig {
  const out: ZevirovConfig = { ...DEFAULT_ZEVIROV_CONFIG };
  if (config) {
    const into = out as unknown as Record<string, unknown>;
    for (const k in config) {
      const v = (config as Record<string, unknown>)[k];
      if (v !== undefined) into[k] = v;
    }
  }
  return out;
}

function hasWindow(cfg: ZevirovConfig): boolean {
  return cfg.sessionStartMinuteUtc != null && cfg.sessionEndMinuteUtc != null;
}

// ---------------------------------------------------------------------------
// Screening bars

/**
 * Whether a bar has finite, representable prices, a high not below its low and a
 * range of at most 10,000 ticks. An inverted bar would give a period no rows.
 */
export function isSaneBar(bar: Bar, tickSize: number): boolean {
  if (!(tickSize > 0)) return false;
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
let screenedLow = Infinity;
let screenedHigh = -Infinity;

function byTime(a: Bar, b: Bar): number {
  return a.time - b.time;
}

/**
 * Drops bars with bad prices or absurd ranges, sorts the rest by time, then drops
 * bars that jump more than 10,000 ticks from the last kept bar (seeded with the
 * median mid price of the first 30), so a stray print cannot stretch a profile.
 */
export function filterOutlierBars(bars: readonly Bar[], tickSize: number): FilteredBars {
  return screenBars(bars, tickSize, undefined);
}

/** A session window for `screenBars`: start and end minute of day in `zone` (UTC without one). */
interface ScreenWindow {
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
function screenBars(bars: readonly Bar[], tickSize: number, window: ScreenWindow | undefined): FilteredBars {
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
  screenedLow = low;
  screenedHigh = high;
  if (seed === 0) return { kept: list, dropped: considered };
  const mids = medianScratch.subarray(0, seed);
  for (let i = 0; i < seed; i++) mids[i] = (list[i].high + list[i].low) / 2;
  mids.sort();
  const median = seed % 2 === 1 ? mids[(seed - 1) / 2] : (mids[seed / 2 - 1] + mids[seed / 2]) / 2;
  let refLow = median;
  let refHigh = median;
  let out: Bar[] | undefined;
  for (let i = 0; i < n; i++) {
    const b = list[i];
    const gap = Math.max(0, b.low - refHigh, refLow - b.high) / tickSize;
    if (gap <= MAX_BAR_TICKS) {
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
    screenedLow = low;
    screenedHigh = high;
  }
  return { kept, dropped: considered - kept.length };
}

// ---------------------------------------------------------------------------
// VWAP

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

// ---------------------------------------------------------------------------
// Labels

/**
 * Label of period `n` (0-based from the first period with bars): one letter while the
 * alphabet lasts, then two (alphabet[⌊n/len⌋−1] + alphabet[n mod len]), and so on.
 */
export function periodLabel(n: number, alphabet?: string): string {
  const abc = alphabet ? alphabet : FALLBACK_TPO_CHARACTERS;
  const len = abc.length;
  let k = Math.floor(n);
  if (!(k >= 0)) return '';
  if (k < len) return abc[k];
  let s = '';
  while (k >= 0) {
    s = abc[k % len] + s;
    k = Math.floor(k / len) - 1;
  }
  return s;
}

// ---------------------------------------------------------------------------
// POC, value area, nodes, IB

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

let smoothScratch = new Float64Array(0);

export interface VolumeNodeOptions {
  /** Rows either side a peak or trough must beat. */
  window?: number;
  hvnFactor?: number;
  lvnFactor?: number;
}

/**
 * Marks high- and low-volume nodes: local peaks of the 3-row smoothed volume at or
 * above hvnFactor × mean, local troughs at or below lvnFactor × mean. Returns `levels`.
 */
export function markVolumeNodes<L extends { volume: number; node: VolumeNode }>(
  levels: L[],
  options: VolumeNodeOptions = {},
): L[] {
  const n = levels.length;
  if (n === 0) return levels;
  const window = options.window ?? 2;
  const hvnFactor = options.hvnFactor ?? 1.25;
  const lvnFactor = options.lvnFactor ?? 0.6;
  let sum = 0;
  for (let i = 0; i < n; i++) sum += levels[i].volume;
  const mean = sum / n;
  if (!(mean > 0)) return levels;
  if (smoothScratch.length < n) smoothScratch = new Float64Array(grown(n));
  const smoothed = smoothScratch;
  for (let i = 0; i < n; i++) {
    let s = levels[i].volume;
    let c = 1;
    if (i > 0) {
      s += levels[i - 1].volume;
      c++;
    }
    if (i < n - 1) {
      s += levels[i + 1].volume;
      c++;
    }
    smoothed[i] = s / c;
  }
  for (let i = 0; i < n; i++) {
    const here = smoothed[i];
    let peak = true;
    let trough = true;
    const from = Math.max(0, i - window);
    const to = Math.min(n - 1, i + window);
    for (let j = from; j <= to; j++) {
      if (j === i) continue;
      if (smoothed[j] > here) peak = false;
      if (smoothed[j] < here) trough = false;
    }
    levels[i].node =
      peak && here >= hvnFactor * mean ? 'hvn' : trough && here <= lvnFactor * mean ? 'lvn' : 'normal';
  }
  return levels;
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

export interface PocMigration {
  current: number;
  trail: { letter: string; price: number }[];
}

/**
 * The developing POC after each period (TPO count, ties to the middle of the range
 * seen so far, then the lower row), as the trail of periods whose POC differed
 * from where it ended.
 */
export function pocMigration(profile: Pick<Zevirov, 'levels' | 'periods' | 'tpoc'>): PocMigration {
  const { levels, periods } = profile;
  if (levels.length === 0 || periods.length === 0) return { current: profile.tpoc, trail: [] };
  const positionOf = new Map<string, number>();
  for (let i = 0; i < periods.length; i++) {
    if (!positionOf.has(periods[i].letter)) positionOf.set(periods[i].letter, i);
  }
  // Rows of each period, as flat lists of level positions.
  const rowsOf: number[][] = periods.map(() => []);
  for (let li = 0; li < levels.length; li++) {
    for (const letter of levels[li].letters) {
      const pi = positionOf.get(letter);
      if (pi !== undefined) rowsOf[pi].push(li);
    }
  }
  const counts = new Float64Array(levels.length);
  let lowTick = Infinity;
  let highTick = -Infinity;
  const developing: number[] = [];
  for (let pi = 0; pi < periods.length; pi++) {
    for (const li of rowsOf[pi]) {
      counts[li]++;
      const t = levels[li].tickIndex;
      if (t < lowTick) lowTick = t;
      if (t > highTick) highTick = t;
    }
    const middle = (lowTick + highTick) / 2;
    let best = -1;
    let bestCount = 0;
    let bestDist = Infinity;
    for (let li = 0; li < levels.length; li++) {
      const c = counts[li];
      if (c === 0) continue;
      const dist = Math.abs(levels[li].tickIndex - middle);
      if (c > bestCount || (c === bestCount && dist < bestDist)) {
        best = li;
        bestCount = c;
        bestDist = dist;
      }
    }
    developing.push(best >= 0 ? levels[best].price : NaN);
  }
  const last = developing[developing.length - 1];
  const current = Number.isFinite(profile.tpoc) ? profile.tpoc : last;
  const trail: { letter: string; price: number }[] = [];
  for (let pi = 0; pi < periods.length - 1; pi++) {
    const price = developing[pi];
    if (Math.abs(price - current) >= 1e-9) trail.push({ letter: periods[pi].letter, price });
  }
  return { current, trail };
}

// ---------------------------------------------------------------------------
// Building

/** Spans of more rows than this go through the segment map instead of one dense block. */
const DENSE_ROW_LIMIT = 1 << 18;
/** Rows either side of the bars' range a first try makes room for, for stray cells. */
const CELL_MARGIN_ROWS = 64;
/** Rows beyond this go through the segment map too, which keeps them as plain doubles. */
const INT32_ROWS = 2 ** 30;

/** Per-row scratch, grown on demand and reused by every build. */
class Scratch {
  capacity = 0;
  volume = new Float64Array(0);
  bv = new Float64Array(0);
  av = new Float64Array(0);
  periodVolume = new Float64Array(0);
  periodMark = new Int32Array(0);
  touched = new Uint8Array(0);
  levelOf = new Int32Array(0);
  count = new Int32Array(0);
  cells: (readonly VapCell[] | null | undefined)[] = [];
  /** Bars of the build whose cells have been asked for so far. */
  asked = 0;
  lowAfter = new Float64Array(0);
  highAfter = new Float64Array(0);
  /** Row volumes of every period of the profile being built, back to back. */
  rowValues = new Float64Array(0);
  // Plain lists of doubles that only ever grow, so copies of them (`slice`) come out
  // as compact lists of doubles of exactly the length asked for.
  flat: number[] = [0.5];
  ups: number[] = [0.5];
  downs: number[] = [0.5];

  prepare(slots: number): void {
    if (slots > this.capacity) {
      let cap = Math.max(64, this.capacity);
      while (cap < slots) cap *= 2;
      this.capacity = cap;
      this.volume = new Float64Array(cap);
      this.bv = new Float64Array(cap);
      this.av = new Float64Array(cap);
      this.periodVolume = new Float64Array(cap);
      this.periodMark = new Int32Array(cap);
      this.touched = new Uint8Array(cap);
      this.levelOf = new Int32Array(cap);
      this.count = new Int32Array(cap + 1);
    } else {
      this.volume.fill(0, 0, slots);
      this.bv.fill(0, 0, slots);
      this.av.fill(0, 0, slots);
      this.periodVolume.fill(0, 0, slots);
      this.periodMark.fill(0, 0, slots);
      this.touched.fill(0, 0, slots);
    }
  }

  values(n: number): void {
    if (this.rowValues.length < n) {
      const next = new Float64Array(grown(n));
      next.set(this.rowValues);
      this.rowValues = next;
    }
  }

  suffix(n: number): void {
    if (this.lowAfter.length < n) {
      this.lowAfter = new Float64Array(grown(n));
      this.highAfter = new Float64Array(grown(n));
    }
  }
}

function grown(n: number): number {
  return Math.max(64, 2 ** Math.ceil(Math.log2(n)));
}

const shared = new Scratch();
let sharedBusy = false;

/**
 * Maps rows to dense slots. Normally one block from the lowest to the highest row;
 * for far-flung rows, the sorted union of the intervals actually used, so memory
 * follows the rows that exist rather than the distance between them.
 */
class RowSlots {
  /** One block: consecutive slots are consecutive rows. */
  readonly dense: boolean;
  /** Lowest row of the dense block (an int32, so row arithmetic stays in small integers). */
  private readonly base: number;
  private readonly lo: Float64Array;
  private readonly start: Int32Array;
  readonly size: number;

  private constructor(isDense: boolean, base: number, lo: Float64Array, start: Int32Array, size: number) {
    this.dense = isDense;
    this.base = base | 0;
    this.lo = lo;
    this.start = start;
    this.size = size;
  }

  static dense(minRow: number, maxRow: number): RowSlots {
    return new RowSlots(true, minRow, new Float64Array(0), new Int32Array(0), maxRow - minRow + 1);
  }

  /** From [lo, hi] pairs (flat), in any order. */
  static sparse(pairs: number[]): RowSlots {
    const count = pairs.length / 2;
    const order = Array.from({ length: count }, (_, i) => i).sort((a, b) => pairs[2 * a] - pairs[2 * b]);
    const lo: number[] = [];
    const start: number[] = [];
    let size = 0;
    let curLo = NaN;
    let curHi = NaN;
    for (const i of order) {
      const a = pairs[2 * i];
      const b = pairs[2 * i + 1];
      if (lo.length > 0 && a <= curHi + 1) {
        if (b > curHi) curHi = b;
        continue;
      }
      if (lo.length > 0) size += curHi - curLo + 1;
      lo.push(a);
      start.push(size);
      curLo = a;
      curHi = b;
    }
    size += curHi - curLo + 1;
    return new RowSlots(false, 0, Float64Array.from(lo), Int32Array.from(start), size);
  }

  // Slots stay small integers (| 0) so typed-array indexing stays on the fast path.
  slotOf(row: number): number {
    if (this.dense) return (row - this.base) | 0;
    const lo = this.lo;
    let a = 0;
    let b = lo.length - 1;
    while (a < b) {
      const m = (a + b + 1) >> 1;
      if (lo[m] <= row) a = m;
      else b = m - 1;
    }
    return (this.start[a] + (row - lo[a])) | 0;
  }

  /** Slot of a cell's row, or −1 when the row is not a safe integer or a dense block does not reach it. */
  cellSlot(row: number): number {
    if (!this.dense) return cellRowOk(row) ? this.slotOf(row) : -1;
    const d = row - this.base;
    return d >= 0 && d < this.size ? d | 0 : -1;
  }

  rowOf(slot: number): number {
    if (this.dense) return (slot + this.base) | 0;
    const start = this.start;
    let a = 0;
    let b = start.length - 1;
    while (a < b) {
      const m = (a + b + 1) >> 1;
      if (start[m] <= slot) a = m;
      else b = m - 1;
    }
    return this.lo[a] + (slot - start[a]);
  }
}

const EMPTY_VALUES = new Float64Array(0);

/**
 * A period's row volumes over one block of consecutive rows (NaN where the period
 * put nothing): far cheaper to make than a Map, and read the same way. Iteration,
 * which the hot paths do not need, goes through a Map made on first use.
 */
class RowVolumes implements ReadonlyMap<number, number> {
  readonly size: number;
  private readonly firstRow: number;
  /** Where this period's rows start in the profile's shared block, and how many there are. */
  private readonly offset: number;
  private readonly length: number;
  private volumes: Float64Array = EMPTY_VALUES;
  private map: Map<number, number> | undefined;

  constructor(firstRow: number, offset: number, length: number, size: number) {
    this.firstRow = firstRow;
    this.offset = offset;
    this.length = length;
    this.size = size;
  }

  /** The block of row volumes, once the whole profile has filled it. */
  attach(volumes: Float64Array): void {
    this.volumes = volumes;
  }

  get(row: number): number | undefined {
    const i = row - this.firstRow;
    if (!(i >= 0 && i < this.length)) return undefined;
    const v = this.volumes[this.offset + i];
    return v === v ? v : undefined;
  }

  has(row: number): boolean {
    return this.get(row) !== undefined;
  }

  private asMap(): Map<number, number> {
    if (this.map === undefined) {
      const map = new Map<number, number>();
      for (let i = 0; i < this.length; i++) {
        const v = this.volumes[this.offset + i];
        if (v === v) map.set(this.firstRow + i, v);
      }
      this.map = map;
    }
    return this.map;
  }

  forEach(
    fn: (value: number, key: number, map: ReadonlyMap<number, number>) => void,
    thisArg?: unknown,
  ): void {
    this.asMap().forEach((v, k) => fn.call(thisArg, v, k, this));
  }

  entries(): MapIterator<[number, number]> {
    return this.asMap().entries();
  }

  keys(): MapIterator<number> {
    return this.asMap().keys();
  }

  values(): MapIterator<number> {
    return this.asMap().values();
  }

  [Symbol.iterator](): MapIterator<[number, number]> {
    return this.asMap()[Symbol.iterator]();
  }
}

function emptyZevirov(config: ZevirovConfig, droppedBars: number): Zevirov {
  return {
    levels: [],
    periods: [],
    periodVolumes: [],
    poc: NaN,
    vah: NaN,
    val: NaN,
    tpoc: NaN,
    vpoc: NaN,
    rangeHigh: NaN,
    rangeLow: NaN,
    open: NaN,
    close: NaN,
    vwap: NaN,
    vwapSums: { pv: 0, v: 0 },
    droppedBars,
    ibHigh: NaN,
    ibLow: NaN,
    totalTpo: 0,
    totalVolume: 0,
    valueAreaTpo: 0,
    valueAreaVolume: 0,
    hasSide: false,
    config,
  };
}

function cellRowOk(row: number): boolean {
  return Number.isSafeInteger(row);
}

/** Start of the session at or before `time`, or `time` itself without a session window. */
function periodAnchor(time: number, cfg: ZevirovConfig): number {
  if (!hasWindow(cfg)) return time;
  const raw = minuteOfDay(time, cfg.sessionZone) - (cfg.sessionStartMinuteUtc as number);
  const back = ((raw % DAY_MINUTES) + DAY_MINUTES) % DAY_MINUTES;
  return time - back * MINUTE_MS;
}

/** Builds the market profile of one session's bars (any order). */
export function buildZevirov(bars: readonly Bar[], config?: Partial<ZevirovConfig>): Zevirov {
  const cfg = resolveZevirovConfig(config);
  const tick = cfg.tickSize;
  const tpl = ticksPerRow(cfg.ticksPerLevel);

  const window: ScreenWindow | undefined = hasWindow(cfg)
    ? {
        start: cfg.sessionStartMinuteUtc as number,
        end: cfg.sessionEndMinuteUtc as number,
        zone: cfg.sessionZone,
      }
    : undefined;
  const { kept, dropped } = screenBars(bars, tick, window);
  const n = kept.length;
  if (n === 0) return emptyZevirov(cfg, dropped);
  const low = screenedLow;
  const high = screenedHigh;

  // A VapSource may itself build profiles; only one build at a time uses the shared scratch.
  const s = sharedBusy ? new Scratch() : shared;
  const ownsShared = s === shared;
  if (ownsShared) sharedBusy = true;
  s.asked = 0;
  try {
    return (
      build(kept, dropped, cfg, tick, tpl, s, low, high, false) ??
      (build(kept, dropped, cfg, tick, tpl, s, low, high, true) as Zevirov)
    );
  } finally {
    // Let go of the cells but keep the list's room for the next build.
    s.cells.fill(undefined, 0, s.asked);
    s.asked = 0;
    if (ownsShared) sharedBusy = false;
  }
}

/**
 * One build. Cells nearly always sit inside their bar's range, so the first try
 * sizes the rows from the bars plus a margin instead of reading every cell twice;
 * a cell beyond it answers null, and the second try (`exact`) measures the cells.
 */
function build(
  kept: readonly Bar[],
  dropped: number,
  cfg: ZevirovConfig,
  tick: number,
  tpl: number,
  s: Scratch,
  low: number,
  high: number,
  exact: boolean,
): Zevirov | null {
  const n = kept.length;
  const vap = cfg.vap;
  const periodMs = cfg.periodMinutes * MINUTE_MS;
  const anchor = periodAnchor(kept[0].time, cfg);

  // The span of rows: the bars' from the screen's extremes; the first try asks for
  // each bar's cells as it comes to it, the second (after a stray cell) asks for the
  // cells not yet asked for and measures them all first. Each bar is asked once.
  let minRow = rowOfPrice(low, tick, tpl);
  let maxRow = rowOfPrice(high, tick, tpl);
  let minP = Infinity;
  let maxP = -Infinity;
  const cellsOf = s.cells;
  if (vap && exact) {
    for (let i = s.asked; i < n; i++) cellsOf[i] = vap.at(kept[i].time);
    s.asked = n;
    for (let i = 0; i < n; i++) {
      const cells = cellsOf[i];
      if (!cells) continue;
      for (let j = 0; j < cells.length; j++) {
        const p = cells[j].p;
        if (p < minP) minP = p;
        if (p > maxP) maxP = p;
      }
    }
    if (minP <= maxP) {
      minRow = Math.min(minRow, rowOfTickIndex(minP, tpl));
      maxRow = Math.max(maxRow, rowOfTickIndex(maxP, tpl));
    }
  } else if (vap) {
    minRow -= CELL_MARGIN_ROWS;
    maxRow += CELL_MARGIN_ROWS;
  }
  const slots =
    maxRow - minRow < DENSE_ROW_LIMIT && minRow > -INT32_ROWS && maxRow < INT32_ROWS
      ? RowSlots.dense(minRow, maxRow)
      : exact
        ? sparseSlots(kept, cellsOf, vap !== undefined, anchor, periodMs, tick, tpl)
        : null;
  if (slots === null) return null;
  s.prepare(slots.size);
  const volume = s.volume;
  const bvs = s.bv;
  const avs = s.av;
  const pVolume = s.periodVolume;
  const pMark = s.periodMark;
  const touched = s.touched;

  const periods: Period[] = [];
  const periodVolumes: PeriodVolume[] = [];
  const rowVolumes: RowVolumes[] = [];
  let valueCount = 0;
  const hullLo: number[] = [];
  const hullHi: number[] = [];
  const alphabet = cfg.tpoCharacters;
  let firstNumber = NaN;

  let hasSide = false;
  let pvSum = 0;
  let vSum = 0;
  let rangeHigh = -Infinity;
  let rangeLow = Infinity;

  // Pass 2, period by period (bars are time-sorted, so each period is one run).
  // Volume goes to the period's scratch row first and on to the row totals when
  // the period closes, which is also when its rows get their `byTick` entries.
  let i = 0;
  while (i < n) {
    const number = Math.floor((kept[i].time - anchor) / periodMs);
    const nextStart = anchor + (number + 1) * periodMs;
    if (periods.length === 0) firstNumber = number;
    const stamp = periods.length + 1;
    const from = i;
    let pHigh = -Infinity;
    let pLow = Infinity;
    let pVol = 0;
    let minSlot = slots.size;
    let maxSlot = -1;
    for (; i < n; i++) {
      const b = kept[i];
      if (b.time >= nextStart && i > from) break;
      if (b.high > pHigh) pHigh = b.high;
      if (b.low < pLow) pLow = b.low;
      pVol += b.volume;
      let cells: readonly VapCell[] | null | undefined;
      if (vap) {
        if (exact) {
          cells = cellsOf[i];
        } else {
          cells = cellsOf[i] = vap.at(b.time);
          s.asked = i + 1;
        }
      }
      if (cells && cells.length > 0) {
        for (let j = 0; j < cells.length; j++) {
          const c = cells[j];
          const p = c.p;
          const v = c.v;
          const r = tpl === 1 ? Math.round(p) : Math.round(p / tpl);
          if (c.bv + c.av > 0) hasSide = true;
          const k = slots.cellSlot(r);
          if (k < 0) {
            // Off the rows: a stray cell the first try has no room for, or no row at all.
            if (cellRowOk(r)) return null;
            if (v >= 0 && v < Infinity && Number.isFinite(p * tick)) {
              pvSum += p * tick * v;
              vSum += v;
            }
            continue;
          }
          pVolume[k] += v;
          pMark[k] = stamp;
          bvs[k] += c.bv;
          avs[k] += c.av;
          if (k < minSlot) minSlot = k;
          if (k > maxSlot) maxSlot = k;
          // A cell on a row has a finite price; only its volume needs checking.
          if (v >= 0 && v < Infinity) {
            pvSum += p * tick * v;
            vSum += v;
          }
        }
      } else {
        const lo = rowOfPrice(b.low, tick, tpl);
        const count = rowOfPrice(b.high, tick, tpl) - lo + 1;
        const share = b.volume / count;
        const k0 = slots.slotOf(lo);
        const k1 = k0 + count;
        for (let k = k0; k < k1; k++) {
          pVolume[k] += share;
          pMark[k] = stamp;
        }
        if (k0 < minSlot) minSlot = k0;
        if (k1 - 1 > maxSlot) maxSlot = k1 - 1;
        const typical = (b.high + b.low + b.close) / 3;
        const v = b.volume;
        if (v >= 0 && v < Infinity && Number.isFinite(typical)) {
          pvSum += typical * v;
          vSum += v;
        }
      }
    }
    const to = i;
    if (pHigh > rangeHigh) rangeHigh = pHigh;
    if (pLow < rangeLow) rangeLow = pLow;

    // Every row of the period's range gets its letter, traded by a bar or not.
    const lo = slots.slotOf(rowOfPrice(pLow, tick, tpl));
    const hi = slots.slotOf(rowOfPrice(pHigh, tick, tpl));
    touched.fill(1, lo, hi + 1);
    hullLo.push(lo);
    hullHi.push(hi);

    // The period's values go to scratch first, so that each list the profile keeps
    // is made once at its final length.
    const flat = s.flat;
    let nSorted = 0;
    let byTick: ReadonlyMap<number, number>;
    if (slots.dense) {
      const span = maxSlot >= minSlot ? maxSlot - minSlot + 1 : 0;
      s.values(valueCount + span);
      const vals = s.rowValues;
      let at = valueCount;
      for (let k = minSlot; k <= maxSlot; k++, at++) {
        if (pMark[k] !== stamp) {
          vals[at] = NaN;
          continue;
        }
        const pv = pVolume[k];
        pVolume[k] = 0;
        volume[k] += pv;
        touched[k] = 1;
        vals[at] = pv;
        flat[nSorted++] = pv;
      }
      const rv = new RowVolumes(slots.rowOf(minSlot), valueCount, span, nSorted);
      rowVolumes.push(rv);
      valueCount += span;
      byTick = rv;
    } else {
      const map = new Map<number, number>();
      for (let k = minSlot; k <= maxSlot; k++) {
        if (pMark[k] !== stamp) continue;
        const pv = pVolume[k];
        pVolume[k] = 0;
        volume[k] += pv;
        touched[k] = 1;
        map.set(slots.rowOf(k), pv);
        flat[nSorted++] = pv;
      }
      byTick = map;
    }
    const sorted = sortedCopy(flat, nSorted);
    const letter = periodLabel(number - firstNumber, alphabet);
    periodVolumes.push({ letter, byTick, sorted });
    periods.push({
      index: periods.length,
      letter,
      startTime: kept[from].time,
      endTime: kept[to - 1].time + MINUTE_MS,
      high: pHigh,
      low: pLow,
      volume: pVol,
      order: periodOrder(kept, from, to, s),
    });
  }

  // One block holds the row volumes of every period of the profile.
  if (rowVolumes.length > 0) {
    const all = s.rowValues.slice(0, valueCount);
    for (let p = 0; p < rowVolumes.length; p++) rowVolumes[p].attach(all);
  }

  // Levels, ascending by row. TPO counts come first (as +1/−1 at the ends of each
  // period's rows), so that every letter list is made at its final length.
  const levels: Level[] = [];
  const levelOf = s.levelOf;
  const count = s.count;
  const size = slots.size;
  count.fill(0, 0, size + 1);
  for (let p = 0; p < hullLo.length; p++) {
    count[hullLo[p]]++;
    count[hullHi[p] + 1]--;
  }
  let running = 0;
  for (let k = 0; k < size; k++) {
    running += count[k];
    count[k] = running;
  }
  for (let k = 0; k < size; k++) {
    if (touched[k] === 0) continue;
    const row = slots.rowOf(k);
    const tpo = count[k];
    levelOf[k] = levels.length;
    count[k] = 0; // from here on: letters written so far
    levels.push({
      price: priceOfRow(row, tick, tpl),
      tickIndex: row,
      tpoCount: tpo,
      letters: tpo === 0 ? [] : new Array<string>(tpo),
      volume: volume[k],
      bv: bvs[k],
      av: avs[k],
      inValueArea: false,
      node: 'normal',
    });
  }
  for (let p = 0; p < periods.length; p++) {
    const letter = periods[p].letter;
    const last = hullHi[p];
    for (let k = hullLo[p]; k <= last; k++) levels[levelOf[k]].letters[count[k]++] = letter;
  }
  let totalTpo = 0;
  let totalVolume = 0;
  for (let l = 0; l < levels.length; l++) {
    totalTpo += levels[l].tpoCount;
    totalVolume += levels[l].volume;
  }

  markVolumeNodes(levels);
  const va = computeValueArea(levels, cfg.valueAreaPercent, cfg.valueAreaMetric, cfg.valueAreaExpansion);
  let valueAreaTpo = 0;
  let valueAreaVolume = 0;
  for (let l = va.valPos; l <= va.vahPos; l++) {
    levels[l].inValueArea = true;
    valueAreaTpo += levels[l].tpoCount;
    valueAreaVolume += levels[l].volume;
  }
  const ib = initialBalance(periods, cfg.initialBalancePeriods);
  const tpocPos = findPoc(levels, 'tpo');
  const vpocPos = findPoc(levels, 'volume');
  const pv = pvSum;
  const v = vSum;

  return {
    levels,
    periods,
    periodVolumes,
    poc: va.poc,
    vah: va.vah,
    val: va.val,
    tpoc: levels[tpocPos].price,
    vpoc: levels[vpocPos].price,
    rangeHigh,
    rangeLow,
    open: kept[0].open,
    close: kept[n - 1].close,
    vwap: v === 0 ? NaN : pv / v,
    vwapSums: { pv, v },
    droppedBars: dropped,
    ibHigh: ib.high,
    ibLow: ib.low,
    totalTpo,
    totalVolume,
    valueAreaTpo,
    valueAreaVolume,
    hasSide,
    config: cfg,
  };
}

function ascending(a: number, b: number): number {
  return a - b;
}

let sortScratch = new Float64Array(64);

/**
 * The first `n` values of `scratch`, ascending, as a list of their own. A period
 * holds few rows, where insertion (done in the scratch) beats any sort call; more go
 * through a typed array's numeric sort. A row volume is never −0 (sums start at +0),
 * so that sort orders them as the comparison sort would, save for NaN, which it puts
 * last: a period holding a NaN keeps the comparison sort.
 */
function sortedCopy(scratch: number[], n: number): number[] {
  if (n > 32) {
    if (sortScratch.length < n) sortScratch = new Float64Array(grown(n));
    const numeric = sortScratch.subarray(0, n);
    for (let i = 0; i < n; i++) {
      const x = scratch[i];
      if (x !== x) return scratch.slice(0, n).sort(ascending);
      numeric[i] = x;
    }
    numeric.sort();
    for (let i = 0; i < n; i++) scratch[i] = numeric[i];
    return scratch.slice(0, n);
  }
  for (let i = 1; i < n; i++) {
    const x = scratch[i];
    let j = i - 1;
    while (j >= 0 && scratch[j] > x) {
      scratch[j + 1] = scratch[j];
      j--;
    }
    scratch[j + 1] = x;
  }
  return scratch.slice(0, n);
}

/** New highs and lows of a period in bar order, each with how far price came back after it. */
function periodOrder(kept: readonly Bar[], from: number, to: number, s: Scratch): Period['order'] {
  const count = to - from;
  s.suffix(count);
  // After position j: lowest low and highest high of the later bars of the period.
  const lowAfter = s.lowAfter;
  const highAfter = s.highAfter;
  lowAfter[count - 1] = Infinity;
  highAfter[count - 1] = -Infinity;
  for (let j = count - 2; j >= 0; j--) {
    const next = kept[from + j + 1];
    lowAfter[j] = Math.min(lowAfter[j + 1], next.low);
    highAfter[j] = Math.max(highAfter[j + 1], next.high);
  }
  // Triples go to scratch and are copied out once, at their final length.
  const ups = s.ups;
  const downs = s.downs;
  let nUps = 0;
  let nDowns = 0;
  let high = -Infinity;
  let low = Infinity;
  for (let j = 0; j < count; j++) {
    const b = kept[from + j];
    if (b.high > high) {
      high = b.high;
      ups[nUps++] = b.high;
      ups[nUps++] = lowAfter[j];
      ups[nUps++] = j;
    }
    if (b.low < low) {
      low = b.low;
      downs[nDowns++] = b.low;
      downs[nDowns++] = highAfter[j];
      downs[nDowns++] = j;
    }
  }
  return { ups: ups.slice(0, nUps), downs: downs.slice(0, nDowns) };
}

/** Slots over the rows periods and cells really use, for sessions spread too far for one block. */
function sparseSlots(
  kept: readonly Bar[],
  cellsOf: (readonly VapCell[] | null | undefined)[],
  withCells: boolean,
  anchor: number,
  periodMs: number,
  tick: number,
  tpl: number,
): RowSlots {
  const pairs: number[] = [];
  let i = 0;
  while (i < kept.length) {
    const number = Math.floor((kept[i].time - anchor) / periodMs);
    const nextStart = anchor + (number + 1) * periodMs;
    let lo = rowOfPrice(kept[i].low, tick, tpl);
    let hi = rowOfPrice(kept[i].high, tick, tpl);
    for (i++; i < kept.length && !(kept[i].time >= nextStart); i++) {
      lo = Math.min(lo, rowOfPrice(kept[i].low, tick, tpl));
      hi = Math.max(hi, rowOfPrice(kept[i].high, tick, tpl));
    }
    pairs.push(lo, hi);
  }
  if (withCells) {
    for (let b = 0; b < kept.length; b++) {
      const cells = cellsOf[b];
      if (!cells) continue;
      for (let j = 0; j < cells.length; j++) {
        const r = rowOfTickIndex(cells[j].p, tpl);
        if (cellRowOk(r)) pairs.push(r, r);
      }
    }
  }
  return RowSlots.sparse(pairs);
}

// ---------------------------------------------------------------------------
// Cache

const profileMemo = new WeakMemo<readonly Bar[], string, Zevirov>();

/** Everything besides the bars that a profile depends on, in key order. */
const KEY_VALUES = 14;

function gatherKeyValues(
  config: Partial<ZevirovConfig> | undefined,
  label: string | undefined,
  out: unknown[],
): void {
  const d = DEFAULT_ZEVIROV_CONFIG;
  const c = config ?? d;
  out[0] = label;
  out[1] = c.tickSize === undefined ? d.tickSize : c.tickSize;
  out[2] = c.pricePrecision === undefined ? d.pricePrecision : c.pricePrecision;
  out[3] = c.periodMinutes === undefined ? d.periodMinutes : c.periodMinutes;
  out[4] = c.valueAreaPercent === undefined ? d.valueAreaPercent : c.valueAreaPercent;
  out[5] = c.valueAreaMetric === undefined ? d.valueAreaMetric : c.valueAreaMetric;
  out[6] = c.valueAreaExpansion === undefined ? d.valueAreaExpansion : c.valueAreaExpansion;
  out[7] = c.initialBalancePeriods === undefined ? d.initialBalancePeriods : c.initialBalancePeriods;
  out[8] = c.ticksPerLevel === undefined ? d.ticksPerLevel : c.ticksPerLevel;
  out[9] = c.tpoCharacters === undefined ? d.tpoCharacters : c.tpoCharacters;
  out[10] = c.sessionStartMinuteUtc;
  out[11] = c.sessionEndMinuteUtc;
  out[12] = c.sessionZone;
  out[13] = c.vap?.key;
}

function keyPart(value: unknown): string {
  if (typeof value === 'number') return `n${value}`;
  if (typeof value === 'string') return `s${value.length}:${value}`;
  return 'u';
}

/** An unambiguous text of the key values: numbers tagged, texts length-prefixed. */
function encodeKey(values: readonly unknown[]): string {
  let key = values[0] === undefined ? 'u' : `${(values[0] as string).length}:${values[0] as string}`;
  for (let i = 1; i < KEY_VALUES; i++) key += '|' + keyPart(values[i]);
  return key;
}

// Encoding a key means formatting numbers, which costs more than the cached lookup
// itself; the texts of the last few distinct value sets are kept and reused.
const RECENT_KEYS = 8;
const recentValues: unknown[][] = [];
const recentKeys: string[] = [];
const keyScratch: unknown[] = new Array(KEY_VALUES).fill(undefined);

function sameValues(a: readonly unknown[], b: readonly unknown[]): boolean {
  for (let i = 0; i < KEY_VALUES; i++) if (!Object.is(a[i], b[i])) return false;
  return true;
}

function cacheKeyOf(config: Partial<ZevirovConfig> | undefined, label: string | undefined): string {
  gatherKeyValues(config, label, keyScratch);
  for (let i = 0; i < recentValues.length; i++) {
    if (sameValues(recentValues[i], keyScratch)) return recentKeys[i];
  }
  const key = encodeKey(keyScratch);
  if (recentValues.length >= RECENT_KEYS) {
    recentValues.pop();
    recentKeys.pop();
  }
  recentValues.unshift(keyScratch.slice());
  recentKeys.unshift(key);
  return key;
}

/**
 * `buildZevirov`, remembered per bar list (held weakly) and configuration; the same
 * list with the same values answers the identical profile object.
 */
export function cachedZevirov(
  bars: readonly Bar[],
  config?: Partial<ZevirovConfig>,
  label?: string,
): Zevirov {
  return profileMemo.get(bars, cacheKeyOf(config, label), () => {
    const profile = buildZevirov(bars, config);
    if (label !== undefined) profile.label = label;
    return profile;
  });
}
