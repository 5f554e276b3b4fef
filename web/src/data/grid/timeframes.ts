// A grid cell's timeframe: one-minute bars bucketed into N minutes, or daily, weekly and monthly
// bars from a daily series or from the intraday bars themselves, each bar with its delta bar.

import type { Bar, TradingDay } from '../../zevirov/types';
import type { BarColumns } from '../../bar-chart/types';
import type { DeltaBar } from '../../bar-chart/component/paneValues';
import {
  DAY_MS,
  dayNumberOfKey,
  keyOfDayNumber,
  sessionWindowFilter,
  weekdayOfDayNumber,
} from '../../zevirov/clock';
import { tradingDayNumbers } from '../../zevirov/session';
import type { SessionWindow } from '../sources';
import { deltaBarsOf, DeltaColumnsBuilder, type DeltaAccumulator } from '../../bar-chart/indicators/formulas';
import { keepsRecords } from '../../bar-chart/indicators/runs';
import {
  columnsOf,
  copyColumns,
  emptyColumns,
  recordsOf,
  seedColumns,
  type BarsInput,
} from '../../bar-chart/columns';

export type TimeframeKind = 'intraday' | 'day' | 'week' | 'month';

export interface Timeframe {
  id: string;
  label: string;
  kind: TimeframeKind;
  minutes?: number;
}

const tf = (id: string, label: string, kind: TimeframeKind, minutes?: number): Timeframe =>
  Object.freeze(minutes === undefined ? { id, label, kind } : { id, label, kind, minutes });

export const TIMEFRAMES: readonly Timeframe[] = Object.freeze([
  tf('1m', '1m', 'intraday', 1),
  tf('2m', '2m', 'intraday', 2),
  tf('5m', '5m', 'intraday', 5),
  tf('15m', '15m', 'intraday', 15),
  tf('30m', '30m', 'intraday', 30),
  tf('1h', '1h', 'intraday', 60),
  tf('2h', '2h', 'intraday', 120),
  tf('4h', '4h', 'intraday', 240),
  tf('1D', 'D', 'day'),
  tf('1W', 'W', 'week'),
  tf('1M', 'M', 'month'),
]);

export const DEFAULT_TIMEFRAME = '5m';

/** The timeframe of an id; an unknown id reads as "5m". */
export function timeframeOf(id: string | null | undefined): Timeframe {
  return TIMEFRAMES.find((t) => t.id === id) ?? TIMEFRAMES.find((t) => t.id === DEFAULT_TIMEFRAME)!;
}

/** What a hub or a CSV load hands a cell. */
export interface IntradayResult {
  name: string;
  sessions: readonly TradingDay[];
  warnings: readonly string[];
  window?: SessionWindow;
}

export interface CellSeries {
  /**
   * The bars as records. A series laid out whole makes them on first read (one pass, the same
   * records on every later read); its charts read `columns` instead (see `chartBarsOf`).
   */
  readonly bars: Bar[];
  /**
   * The same bars as columns, never written again (a series that shares the previous one's
   * records makes them from its records when first read).
   */
  readonly columns: BarColumns;
  deltas: DeltaBar[];
  tf: string;
  label: string;
  windowed: boolean;
}

const MINUTE_MS = 60_000;
const DAILY_ROLL_MINUTE = 17 * 60;

// A session's minute bars as one buffer of seven columns (time, open, high, low, close, volume,
// and each minute's step of the running delta), made once per bar list: the result's builder
// makes them for new sessions as it builds, and every timeframe buckets from them instead of
// reading the scattered records again.
interface MinuteColumns {
  n: number;
  /** The seven columns, each `stride` rows long (at least `n`). */
  data: Float64Array;
  stride: number;
  time: Float64Array;
  open: Float64Array;
  high: Float64Array;
  low: Float64Array;
  close: Float64Array;
  volume: Float64Array;
  /** What the minute adds to the running delta (`addToDelta`'s step; 0 for a bar without range). */
  step: Float64Array;
  /** Whether the times are finite and never go back. */
  ordered: boolean;
  /** The minutes a session window keeps, per window, made on first use. */
  kept?: Map<string, MinuteColumns>;
}

const minuteMemo = new WeakMap<readonly Bar[], MinuteColumns>();

const MINUTE_FIELDS = 7;

/** The columns over `data` (columns of `stride` rows), filled. */
function columnsOver(n: number, data: Float64Array, ordered: boolean, stride = n): MinuteColumns {
  return {
    n,
    data,
    stride,
    time: data.subarray(0, n),
    open: data.subarray(stride, stride + n),
    high: data.subarray(2 * stride, 2 * stride + n),
    low: data.subarray(3 * stride, 3 * stride + n),
    close: data.subarray(4 * stride, 4 * stride + n),
    volume: data.subarray(5 * stride, 5 * stride + n),
    step: data.subarray(6 * stride, 6 * stride + n),
    ordered,
  };
}

/**
 * Fills rows `from`..`n` − 1 of `data` (seven columns of `stride` rows) from `bars`; answers
 * whether the times stay finite and in order, on from `ordered` and the time `last` before them.
 */
function fillMinutes(
  bars: readonly Bar[],
  n: number,
  data: Float64Array,
  from: number,
  ordered: boolean,
  last: number,
  stride = n,
): boolean {
  for (let i = from; i < n; i++) {
    const b = bars[i];
    const t = b.time;
    const h = b.high;
    const l = b.low;
    const cl = b.close;
    const v = b.volume;
    ordered = ordered && t >= last && Number.isFinite(t);
    last = t;
    data[i] = t;
    data[stride + i] = b.open;
    data[2 * stride + i] = h;
    data[3 * stride + i] = l;
    data[4 * stride + i] = cl;
    data[5 * stride + i] = v;
    const range = h - l;
    data[6 * stride + i] = range > 0 ? ((cl - l - (h - cl)) / range) * v : 0;
  }
  return ordered;
}

function minuteColumns(bars: readonly Bar[]): MinuteColumns {
  const n = bars.length;
  const have = minuteMemo.get(bars);
  if (have && have.n === n) return have;
  const data = new Float64Array(MINUTE_FIELDS * n);
  const c = columnsOver(n, data, fillMinutes(bars, n, data, 0, true, -Infinity));
  minuteMemo.set(bars, c);
  return c;
}

// Rows of room a session's columns get once a live minute rebuilt it: the minutes of the next
// hours are written into the same buffer.
const LIVE_ROOM = 240;

/**
 * Makes the minute columns of `bars`, whose first `kept` records are those of `before` (a session
 * after a live minute) from the columns of `before` where they were made: only the minutes after
 * the kept records are read. Columns with room left are taken over, the kept rows where they are;
 * `before` then forgets them (they are made again from its records should anything ask).
 */
export function holdMinuteColumnsAfter(bars: readonly Bar[], before: readonly Bar[], kept: number): void {
  const prev = minuteMemo.get(before);
  const have = minuteMemo.get(bars);
  if (have && have.n === bars.length) return;
  const n = bars.length;
  if (!prev || prev.n !== before.length || before === bars || !(kept > 0 && kept <= prev.n && kept <= n)) {
    minuteColumns(bars);
    return;
  }
  let { data, stride } = prev;
  if (stride >= n) minuteMemo.delete(before);
  else {
    stride = n + LIVE_ROOM;
    data = new Float64Array(MINUTE_FIELDS * stride);
    for (let f = 0; f < MINUTE_FIELDS; f++)
      data.set(prev.data.subarray(f * prev.stride, f * prev.stride + kept), f * stride);
  }
  // Whether the kept rows are in order: those of columns in order are, others are looked at again.
  let ordered = prev.ordered;
  if (!ordered) {
    ordered = true;
    for (let i = 0; ordered && i < kept; i++)
      ordered = Number.isFinite(data[i]) && (i === 0 || data[i] >= data[i - 1]);
  }
  ordered = fillMinutes(bars, n, data, kept, ordered, data[kept - 1], stride);
  minuteMemo.set(bars, columnsOver(n, data, ordered, stride));
}

/**
 * The minutes of `c` a session window keeps, in their order: the window is tested once per
 * minute and session, and every timeframe of that window buckets the kept minutes.
 */
function keptColumns(c: MinuteColumns, keep: (t: number) => boolean, windowKey: string): MinuteColumns {
  const have = c.kept?.get(windowKey);
  if (have) return have;
  const { n, data, stride } = c;
  const at = new Int32Array(n);
  let kept = 0;
  for (let i = 0; i < n; i++) if (keep(data[i])) at[kept++] = i;
  let out = c;
  if (kept < n) {
    const d = new Float64Array(MINUTE_FIELDS * kept);
    for (let f = 0; f < MINUTE_FIELDS; f++)
      for (let j = 0; j < kept; j++) d[f * kept + j] = data[f * stride + at[j]];
    // Minutes left out of minutes in order leave them in order; others may now be.
    let ordered = c.ordered;
    if (!ordered) {
      ordered = true;
      for (let j = 0; ordered && j < kept; j++)
        ordered = Number.isFinite(d[j]) && (j === 0 || d[j] >= d[j - 1]);
    }
    out = columnsOver(kept, d, ordered);
  }
  (c.kept ??= new Map()).set(windowKey, out);
  return out;
}

/**
 * Makes the minute columns of a result's sessions that have none yet (after a live minute, only
 * the rebuilt sessions'), so that the first timeframe built from the result finds them ready.
 */
export function holdMinuteColumns(result: IntradayResult | null): void {
  if (result) for (const day of result.sessions) minuteColumns(day.bars);
}

// The series is laid out as columns of this many fields: the bar's six, then its delta bar's
// high, low and close (the running delta's peak, trough and total).
const FIELDS = 9;

/** A build's output: one buffer of `FIELDS` columns of `m` rows, and a view of each column. */
interface Layout {
  m: number;
  cols: Float64Array;
  time: Float64Array;
  open: Float64Array;
  high: Float64Array;
  low: Float64Array;
  close: Float64Array;
  volume: Float64Array;
  deltaHigh: Float64Array;
  deltaLow: Float64Array;
  deltaClose: Float64Array;
}

function layout(m: number): Layout {
  const cols = new Float64Array(FIELDS * m);
  const col = (f: number) => cols.subarray(f * m, (f + 1) * m);
  return {
    m,
    cols,
    time: col(0),
    open: col(1),
    high: col(2),
    low: col(3),
    close: col(4),
    volume: col(5),
    deltaHigh: col(6),
    deltaLow: col(7),
    deltaClose: col(8),
  };
}

/** How many buckets a session adds after a bar of bucket `lastKey` (NaN: none), and its last bucket. */
function countBuckets(s: MinuteColumns, span: number, lastKey: number): number {
  const { n, time } = s;
  let count = 0;
  let key = lastKey;
  for (let i = 0; i < n; i++) {
    const k = Math.floor(time[i] / span);
    if (i === 0 ? k !== lastKey : k !== key) count++;
    key = k;
  }
  counted.last = key;
  return count;
}
const counted = { last: NaN };

/**
 * Writes one bucket at `at` of the columns `c` (`m` rows), or joins it to the bar there: the
 * extremes, the last close and the summed volume, and the second running delta continued from
 * the first one's total.
 */
function putBucket(
  c: Float64Array,
  m: number,
  at: number,
  join: boolean,
  t: number,
  o: number,
  h: number,
  l: number,
  cl: number,
  v: number,
  hi: number,
  lo: number,
  cum: number,
): void {
  if (join) {
    if (h > c[2 * m + at]) c[2 * m + at] = h;
    if (l < c[3 * m + at]) c[3 * m + at] = l;
    c[4 * m + at] = cl;
    c[5 * m + at] += v;
    const before = c[8 * m + at];
    c[6 * m + at] = Math.max(c[6 * m + at], before + hi);
    c[7 * m + at] = Math.min(c[7 * m + at], before + lo);
    c[8 * m + at] = before + cum;
    return;
  }
  c[at] = t;
  c[m + at] = o;
  c[2 * m + at] = h;
  c[3 * m + at] = l;
  c[4 * m + at] = cl;
  c[5 * m + at] = v;
  c[6 * m + at] = hi;
  c[7 * m + at] = lo;
  c[8 * m + at] = cum;
}

// Scratch cells the bucket loop picks its running extremes from: a comparison turned into an
// index costs a store and a load, where a branch on prices that move at random is often
// mispredicted.
const pick = new Float64Array(8);

/**
 * Buckets one session's minutes into the layout `o` from row `w`; a first bucket equal to
 * `lastKey` joins the bar before. A bucket is the run of minutes from its first one that stay
 * within its start and end (the same test as their bucket number being equal; the number is
 * worked out again only where the quick test fails). In a session whose times never go back,
 * the run ends at the first minute past the end, looked for a bucket's length of minutes ahead.
 * Answers the rows filled (−1 when the buckets do not fit); `counted.last` is the last bucket
 * after it.
 */
function bucketInto(s: MinuteColumns, span: number, o: Layout, w: number, lastKey: number): number {
  const { n, time, open, high, low, close, volume, step, ordered } = s;
  const { m, time: oT, open: oO, high: oH, low: oL, close: oC, volume: oV } = o;
  const { deltaHigh: oDH, deltaLow: oDL, deltaClose: oDC } = o;
  const x = pick;
  const ahead = Math.max(1, Math.floor(span / MINUTE_MS));
  let key = lastKey;
  let i = 0;
  while (i < n) {
    const bt = time[i];
    const k = Math.floor(bt / span);
    const from = k * span;
    const to = from + span;
    let j: number;
    if (ordered) {
      j = i + ahead < n ? i + ahead : n;
      // The bucket's first minute is inside it, so the look back stops there at the latest.
      if (time[j - 1] < to) {
        while (j < n && time[j] < to) j++;
      } else {
        while (time[j - 1] >= to) j--;
      }
    } else {
      j = i + 1;
      while (j < n) {
        const t = time[j];
        if (!(t >= from && t < to) && Math.floor(t / span) !== k) break;
        j++;
      }
    }
    let bh = high[i];
    let bl = low[i];
    let bv = volume[i];
    // The bucket's running delta (the accumulator of `addToDelta`) from its first minute's step.
    let cum = 0;
    cum += step[i];
    let hi = cum > 0 ? cum : 0;
    let lo = cum < 0 ? cum : 0;
    for (let q = i + 1; q < j; q++) {
      const h = high[q];
      const l = low[q];
      x[0] = bh;
      x[1] = h;
      bh = x[+(h > bh)];
      x[2] = bl;
      x[3] = l;
      bl = x[2 + +(l < bl)];
      bv += volume[q];
      cum += step[q];
      x[4] = hi;
      x[5] = cum;
      hi = x[4 + +(cum > hi)];
      x[6] = lo;
      x[7] = cum;
      lo = x[6 + +(cum < lo)];
    }
    const bc = close[j - 1];
    if (i === 0 && k === lastKey) {
      putBucket(o.cols, m, w - 1, true, bt, open[i], bh, bl, bc, bv, hi, lo, cum);
    } else {
      if (w >= m) return -1;
      oT[w] = from;
      oO[w] = open[i];
      oH[w] = bh;
      oL[w] = bl;
      oC[w] = bc;
      oV[w] = bv;
      oDH[w] = hi;
      oDL[w] = lo;
      oDC[w] = cum;
      w++;
    }
    key = k;
    i = j;
  }
  counted.last = key;
  return w;
}

/** The series laid out so far, and the state after each session, to resume after a shared prefix. */
interface Assembly {
  sessions: readonly TradingDay[];
  /** The bar columns, or null until first read when the records were made first. */
  columns: BarColumns | null;
  /** The bar records, or null until first read (`barsOf`), made then from the columns. */
  bars: Bar[] | null;
  /** The delta bars, or null until first read (`deltasOf`), made then by `makeDeltas`. */
  deltas: DeltaBar[] | null;
  makeDeltas: (() => DeltaBar[]) | null;
  /**
   * Per session: the output length, its last bar and delta as they were (the bar as its own
   * record, or as the row of the output's records that holds it), its last bucket.
   */
  ends: number[];
  lastBars: (Bar | number | null)[];
  lastDeltas: (DeltaBar | null)[];
  lastKeys: number[];
  lastAccs: (DeltaAccumulator | null)[];
  /**
   * The output of the first `headSessions` sessions without its last bar (which a following
   * session may join), kept apart from the arrays handed out: a live minute copies it once into
   * the new arrays instead of copying the previous output and growing it bar by bar.
   */
  headSessions: number;
  head: Bar[];
  headDeltas: DeltaBar[];
}

// The newest assembly per first session and timeframe: a live minute replaces only the last
// session, so the sessions before it are laid out once and copied, not walked again.
const assemblies = new WeakMap<TradingDay, Map<string, Assembly>>();

const barAt = (c: Float64Array, m: number, j: number): Bar => ({
  time: c[j],
  open: c[m + j],
  high: c[2 * m + j],
  low: c[3 * m + j],
  close: c[4 * m + j],
  volume: c[5 * m + j],
});
// Delta bars here are written as plain records: a series keeps them as long as its bars, and
// records made at one literal are the ones V8 learns to place with long-lived data (a cold build
// then spends far less in the collector).
const deltaAt = (c: Float64Array, m: number, j: number): DeltaBar => ({
  open: 0,
  high: c[6 * m + j],
  low: c[7 * m + j],
  close: c[8 * m + j],
});

/** An assembly's bar records, made on first read (the same records on every later read). */
function barsOf(a: Assembly): Bar[] {
  return (a.bars ??= recordsOf(a.columns!));
}

/** An assembly's bar columns, copied from its records when first read if it had none. */
function columnsOfAssembly(a: Assembly): BarColumns {
  if (!a.columns) a.columns = copyColumns(a.bars!);
  return a.columns;
}

// What a chart takes a series as: its columns and its records on demand when it was laid out
// whole, its records when they were made to share the previous series' records.
const chartBars = new WeakMap<CellSeries, BarsInput>();

/** The bars of a series in the form a chart reads them best (the same object for one series). */
export function chartBarsOf(series: CellSeries): BarsInput {
  return chartBars.get(series) ?? series.bars;
}

/** An assembly's delta bars, made on first read (the same records on every later read). */
function deltasOf(a: Assembly): DeltaBar[] {
  if (!a.deltas) {
    a.deltas = a.makeDeltas!();
    a.makeDeltas = null;
  }
  return a.deltas;
}

function intraday(result: IntradayResult, minutes: number, id: string): CellSeries {
  const w = result.window;
  const keep = w ? sessionWindowFilter(w.sessionStartMinuteUtc, w.sessionEndMinuteUtc, w.sessionZone) : null;
  const sessions = result.sessions;
  const windowKey = w ? `${w.sessionStartMinuteUtc}|${w.sessionEndMinuteUtc}|${w.sessionZone}` : '';
  const key = w ? `${minutes}|${windowKey}` : `${minutes}`;
  let perFirst = assemblies.get(sessions[0]);
  if (!perFirst) assemblies.set(sessions[0], (perFirst = new Map()));
  const prev = perFirst.get(key);
  let k = 0;
  if (prev) {
    const n = Math.min(prev.sessions.length, sessions.length);
    while (k < n && prev.sessions[k] === sessions[k]) k++;
  }
  const a: Assembly = {
    sessions,
    columns: null,
    bars: null,
    deltas: null,
    makeDeltas: null,
    ends: [],
    lastBars: [],
    lastDeltas: [],
    lastKeys: [],
    lastAccs: [],
    headSessions: 0,
    head: [],
    headDeltas: [],
  };
  // A series built on the previous one shares its records (made now if they were not); one laid
  // out whole makes its own when first read.
  const prevBars = prev && k > 0 ? barsOf(prev) : null;
  // The bars after the head start with the head's last bar as it was after session k − 1.
  let carryBar: Bar | null = null;
  let carryDelta: DeltaBar | null = null;
  let base = 0;
  let lastKey = NaN;
  if (prev && k > 0) {
    const end = prev.ends[k - 1];
    base = Math.max(0, end - 1);
    if (prev.headSessions === k) {
      a.head = prev.head;
      a.headDeltas = prev.headDeltas;
    } else if (end > 1) {
      a.head = prevBars!.slice(0, base);
      a.headDeltas = deltasOf(prev).slice(0, base);
    }
    a.headSessions = k;
    if (end > 0) {
      const last = prev.lastBars[k - 1];
      carryBar = typeof last === 'number' ? prevBars![last] : last;
      carryDelta = prev.lastDeltas[k - 1];
    }
    a.ends = prev.ends.slice(0, k);
    a.lastBars = prev.lastBars.slice(0, k);
    a.lastDeltas = prev.lastDeltas.slice(0, k);
    a.lastKeys = prev.lastKeys.slice(0, k);
    a.lastAccs = prev.lastAccs.slice(0, k);
    lastKey = prev.lastKeys[k - 1];
  }
  const count = sessions.length - k;

  // The bars laid out as columns, the carried one first (a session's first bucket joins the bar
  // before when both are the same bucket); each session's last bar is noted as it was before a
  // later session joined it. Rows are reserved from each session's first and last bucket (its
  // minutes in time order open at most one bucket per step between them); should a session's
  // minutes not be in order, the buckets are counted first and laid out again.
  const span = minutes * MINUTE_MS;
  const srcs: MinuteColumns[] = [];
  let m = carryBar ? 1 : 0;
  for (let i = 0; i < count; i++) {
    const all = minuteColumns(sessions[k + i].bars);
    const s = keep ? keptColumns(all, keep, windowKey) : all;
    srcs.push(s);
    const { n, time } = s;
    if (n === 0) continue;
    const steps = Math.floor(time[n - 1] / span) - Math.floor(time[0] / span) + 1;
    m += steps >= 1 && steps < n ? steps : n;
  }
  const carryKey = lastKey;
  const notes = new Float64Array(FIELDS * count);
  let out = layout(0);
  let cols = out.cols;
  let filled = 0;
  for (let pass = 0; pass < 2; pass++) {
    if (pass === 1) {
      m = carryBar ? 1 : 0;
      for (let i = 0, at = carryBar ? carryKey : NaN; i < count; i++) {
        m += countBuckets(srcs[i], span, at);
        at = counted.last;
      }
      a.ends.length = a.lastKeys.length = k;
    }
    out = layout(m);
    cols = out.cols;
    filled = 0;
    lastKey = carryKey;
    if (carryBar && carryDelta) {
      putBucket(
        cols,
        m,
        0,
        false,
        carryBar.time,
        carryBar.open,
        carryBar.high,
        carryBar.low,
        carryBar.close,
        carryBar.volume,
        carryDelta.high,
        carryDelta.low,
        carryDelta.close,
      );
      filled = 1;
    } else lastKey = NaN;
    for (let i = 0; i < count && filled >= 0; i++) {
      filled = bucketInto(srcs[i], span, out, filled, lastKey);
      lastKey = counted.last;
      a.ends.push(base + filled);
      a.lastKeys.push(lastKey);
      if (filled > 0) for (let f = 0; f < FIELDS; f++) notes[f * count + i] = cols[f * m + filled - 1];
    }
    if (filled >= 0) break;
  }
  // `m` is the columns' stride from here, `rows` the bars laid out.
  const rows = filled;
  // Whether a session joined the carried bar.
  let carryJoined = false;
  if (carryBar && carryDelta)
    carryJoined =
      cols[2 * m] !== carryBar.high ||
      cols[3 * m] !== carryBar.low ||
      cols[4 * m] !== carryBar.close ||
      cols[5 * m] !== carryBar.volume ||
      cols[6 * m] !== carryDelta.high ||
      cols[7 * m] !== carryDelta.low ||
      cols[8 * m] !== carryDelta.close;

  // The records: the carried bar is the previous output's own unless a session joined it. The
  // delta bars at the sessions' ends are made now (a later build starts from them), the others
  // once something reads the delta bars: most charts never do. A series laid out whole makes its
  // bar records when first read, too: its charts read the columns.
  const keepCarry = !!(carryBar && carryDelta && !carryJoined);
  const madeDeltas = new Map<number, DeltaBar>();
  if (keepCarry) madeDeltas.set(0, carryDelta!);
  const deltaRow = (j: number): DeltaBar => {
    let d = madeDeltas.get(j);
    if (!d) madeDeltas.set(j, (d = deltaAt(cols, m, j)));
    return d;
  };
  for (let i = 0; i < count; i++) {
    const at = a.ends[k + i] - base - 1;
    if (at < 0) {
      a.lastBars.push(null);
      a.lastDeltas.push(null);
      a.lastAccs.push(null);
      continue;
    }
    let same = true;
    for (let f = 0; same && f < FIELDS; f++) same = notes[f * count + i] === cols[f * m + at];
    a.lastBars.push(same ? base + at : barAt(notes, count, i));
    a.lastDeltas.push(same ? deltaRow(at) : deltaAt(notes, count, i));
    a.lastAccs.push({ cum: notes[8 * count + i], hi: notes[6 * count + i], lo: notes[7 * count + i] });
  }
  const tailDeltas = (): DeltaBar[] => {
    const out: DeltaBar[] = [];
    for (let j = 0; j < rows; j++) out.push(madeDeltas.get(j) ?? deltaAt(cols, m, j));
    return out;
  };

  if (prevBars) {
    const bars: Bar[] = [];
    for (let j = 0; j < rows; j++) bars.push(j === 0 && keepCarry ? carryBar! : barAt(cols, m, j));
    a.bars = base ? a.head.concat(bars) : bars;
    keepsRecords(a.bars, prevBars, base);
  }
  if (prev && base) {
    // The head is the previous output's own records: a chart compares only what follows it. They
    // are made when first read, as for a series laid out whole (most charts never read them).
    const prevDeltas = prev.deltas;
    const headDeltas = a.headDeltas;
    a.makeDeltas = () => {
      const deltas = headDeltas.concat(tailDeltas());
      if (prevDeltas) keepsRecords(deltas, prevDeltas, base);
      return deltas;
    };
  } else {
    a.makeDeltas = tailDeltas;
    // Laid out whole: the chart and its indicators read these columns (never written again)
    // instead of the records.
    a.columns = {
      length: rows,
      time: cols.subarray(0, rows),
      open: cols.subarray(m, m + rows),
      high: cols.subarray(2 * m, 2 * m + rows),
      low: cols.subarray(3 * m, 3 * m + rows),
      close: cols.subarray(4 * m, 4 * m + rows),
      volume: cols.subarray(5 * m, 5 * m + rows),
    };
    if (a.bars) seedColumns(a.bars, a.columns, undefined, true);
  }
  perFirst.set(key, a);
  const n = sessions.length;
  const series: CellSeries = {
    get bars() {
      return barsOf(a);
    },
    get columns() {
      return columnsOfAssembly(a);
    },
    get deltas() {
      return deltasOf(a);
    },
    tf: id,
    label: n === 1 ? sessions[0].label : `${n} days`,
    windowed: !!w,
  };
  if (!a.bars) {
    const columns = a.columns!;
    chartBars.set(series, { columns, records: () => barsOf(a), madeRecords: () => a.bars });
  }
  return series;
}

type Grouping = 'day' | 'week' | 'month';

/**
 * The key day (a day number) of a day under a grouping: the day, the Monday of its week, the 1st
 * of its month; none (NaN) for a day that is not one.
 */
function keyDay(n: number, grouping: Grouping): number {
  if (!Number.isFinite(n)) return NaN;
  if (grouping === 'day') return n;
  if (grouping === 'month') return dayNumberOfKey(`${keyOfDayNumber(n).slice(0, 8)}01`);
  return n - ((weekdayOfDayNumber(n) + 6) % 7);
}

const noonOf = (day: number): number => day * DAY_MS + 12 * 3_600_000;

const utcDayNumber = (t: number): number => Math.floor(t / DAY_MS);

function aggregate(
  bars: readonly Bar[],
  dayOf: (t: number) => number,
  grouping: Grouping,
  keepTime: boolean,
) {
  const out: Bar[] = [];
  const deltas = new DeltaColumnsBuilder();
  let key = NaN;
  let cur: Bar | null = null;
  // The key day of the last day seen: consecutive bars mostly share their day.
  let lastDay = NaN;
  let lastKey = NaN;
  for (const b of bars) {
    const day = dayOf(b.time);
    if (day !== lastDay) {
      lastDay = day;
      lastKey = keyDay(day, grouping);
    }
    const k = lastKey;
    if (cur === null || k !== key) {
      if (cur !== null) deltas.push();
      key = k;
      cur = {
        time: keepTime ? b.time : noonOf(k),
        open: b.open,
        high: b.high,
        low: b.low,
        close: b.close,
        volume: b.volume,
      };
      out.push(cur);
    } else {
      if (b.high > cur.high) cur.high = b.high;
      if (b.low < cur.low) cur.low = b.low;
      cur.close = b.close;
      cur.volume += b.volume;
    }
    deltas.add(b);
  }
  if (cur !== null) deltas.push();
  return { bars: out, deltas: deltaBarsOf(deltas.columns()) };
}

const UNITS: Record<Grouping, string> = { day: 'days', week: 'weeks', month: 'months' };

function groupedSeries(
  { bars, deltas }: { bars: Bar[]; deltas: DeltaBar[] },
  grouping: Grouping,
  tf: string,
): CellSeries {
  return {
    bars,
    columns: columnsOf(bars),
    deltas,
    tf,
    label: `${bars.length} ${UNITS[grouping]}`,
    windowed: false,
  };
}

/** The cell's bars for a timeframe id from the intraday result or, for D/W/M, the daily bars. */
export function seriesForTimeframe(
  result: IntradayResult | null | undefined,
  timeframeId: string,
  dailyBars?: readonly Bar[] | null,
): CellSeries {
  const t = timeframeOf(timeframeId);
  const empty: CellSeries = {
    bars: [],
    columns: emptyColumns(0),
    deltas: [],
    tf: t.id,
    label: '',
    windowed: false,
  };
  if (t.kind === 'intraday') {
    if (!result || result.sessions.length === 0) return empty;
    return intraday(result, t.minutes!, t.id);
  }
  const grouping = t.kind as Grouping;
  if (dailyBars && dailyBars.length > 0) {
    const sorted = [...dailyBars].sort((a, b) => a.time - b.time);
    return groupedSeries(aggregate(sorted, utcDayNumber, grouping, grouping === 'day'), grouping, t.id);
  }
  if (!result || result.sessions.length === 0) return empty;
  const w = result.window;
  const keep = w ? sessionWindowFilter(w.sessionStartMinuteUtc, w.sessionEndMinuteUtc, w.sessionZone) : null;
  const all: Bar[] = [];
  for (const day of result.sessions) for (const b of day.bars) if (!keep || keep(b.time)) all.push(b);
  return groupedSeries(aggregate(all, tradingDayNumbers(DAILY_ROLL_MINUTE), grouping, false), grouping, t.id);
}
