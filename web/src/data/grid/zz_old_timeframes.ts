// A grid cell's timeframe: one-minute bars bucketed into N minutes, or daily, weekly and monthly
// bars from a daily series or from the intraday bars themselves, each bar with its delta bar.

import type { Bar, TradingDay } from '../../zevirov/types';
import type { DeltaBar } from '../../bar-chart/component/paneValues';
import {
  dayNumberOfKey,
  keyOfDayNumber,
  sessionWindowFilter,
  tradingDayKey,
  utcDayKey,
  weekdayOfDayNumber,
} from '../../zevirov/clock';
import type { SessionWindow } from '../sources';
import {
  addToDelta,
  deltaBar,
  newDeltaAccumulator,
  type DeltaAccumulator,
} from '../../bar-chart/indicators/formulas';
import { keepsRecords } from '../../bar-chart/indicators/runs';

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
  bars: Bar[];
  deltas: DeltaBar[];
  tf: string;
  label: string;
  windowed: boolean;
}

const MINUTE_MS = 60_000;
const DAILY_ROLL_MINUTE = 17 * 60;

interface Buckets {
  bars: Bar[];
  deltas: DeltaBar[];
  /** Bucket number of the first and last bar (NaN when empty). */
  first: number;
  last: number;
  /** The accumulators of the first and last bucket, to join a neighbour's bucket. */
  firstAcc: DeltaAccumulator;
  lastAcc: DeltaAccumulator;
}

// Delta bars here are written as plain records: a series keeps them as long as its bars, and
// records made at one literal are the ones V8 learns to place with long-lived data (a cold build
// then spends far less in the collector).
// Buckets are built per session and kept by session identity: a live minute changes only the
// newest session, so the others are reused. Neighbouring sessions that share a bucket (a 4-hour
// bucket across the 16:00 roll) are joined when the pieces are laid end to end.
const memo = new WeakMap<TradingDay, Map<string, Buckets>>();

function bucketSession(
  bars: readonly Bar[],
  minutes: number,
  keep: ((t: number) => boolean) | null,
): Buckets {
  const span = minutes * MINUTE_MS;
  const out: Bar[] = [];
  const deltas: DeltaBar[] = [];
  let key = NaN;
  let open = false;
  // The current bucket and its running delta (the accumulator of `addToDelta`) in locals, made
  // into records when the bucket closes.
  let bt = 0;
  let bo = 0;
  let bh = 0;
  let bl = 0;
  let bc = 0;
  let bv = 0;
  let cum = 0;
  let hi = 0;
  let lo = 0;
  let first = NaN;
  let firstAcc: DeltaAccumulator = newDeltaAccumulator();
  for (let i = 0; i < bars.length; i++) {
    const b = bars[i];
    const t = b.time;
    if (keep && !keep(t)) continue;
    const k = Math.floor(t / span);
    const h = b.high;
    const l = b.low;
    const c = b.close;
    const v = b.volume;
    if (!open || k !== key) {
      if (open) {
        out.push({ time: bt, open: bo, high: bh, low: bl, close: bc, volume: bv });
        if (out.length === 1) firstAcc = { cum, hi, lo };
        deltas.push({ open: 0, high: hi, low: lo, close: cum });
      } else {
        first = k;
        open = true;
      }
      cum = hi = lo = 0;
      key = k;
      bt = t;
      bo = b.open;
      bh = h;
      bl = l;
      bc = c;
      bv = v;
    } else {
      if (h > bh) bh = h;
      if (l < bl) bl = l;
      bc = c;
      bv += v;
    }
    const range = h - l;
    if (range > 0) cum += ((c - l - (h - c)) / range) * v;
    if (cum > hi) hi = cum;
    if (cum < lo) lo = cum;
  }
  let lastAcc = newDeltaAccumulator();
  if (open) {
    out.push({ time: bt, open: bo, high: bh, low: bl, close: bc, volume: bv });
    lastAcc = { cum, hi, lo };
    if (out.length === 1) firstAcc = lastAcc;
    deltas.push({ open: 0, high: lastAcc.hi, low: lastAcc.lo, close: lastAcc.cum });
  }
  return { bars: out, deltas, first, last: key, firstAcc, lastAcc };
}

function sessionBuckets(
  day: TradingDay,
  minutes: number,
  window: SessionWindow | undefined,
  keep: ((t: number) => boolean) | null,
): Buckets {
  const memoKey = window
    ? `${minutes}|${window.sessionStartMinuteUtc}|${window.sessionEndMinuteUtc}|${window.sessionZone}`
    : `${minutes}`;
  let perDay = memo.get(day);
  if (!perDay) memo.set(day, (perDay = new Map()));
  let b = perDay.get(memoKey);
  if (!b) perDay.set(memoKey, (b = bucketSession(day.bars, minutes, keep)));
  return b;
}

function joinBucket(
  into: Bar,
  intoAcc: DeltaAccumulator,
  next: Bar,
  nextAcc: DeltaAccumulator,
): DeltaAccumulator {
  if (next.high > into.high) into.high = next.high;
  if (next.low < into.low) into.low = next.low;
  into.close = next.close;
  into.volume += next.volume;
  return {
    cum: intoAcc.cum + nextAcc.cum,
    hi: Math.max(intoAcc.hi, intoAcc.cum + nextAcc.hi),
    lo: Math.min(intoAcc.lo, intoAcc.cum + nextAcc.lo),
  };
}

/** The series laid out so far, and the state after each session, to resume after a shared prefix. */
interface Assembly {
  sessions: readonly TradingDay[];
  bars: Bar[];
  deltas: DeltaBar[];
  /** Per session: the output length, its last bar and delta as they were, its last bucket. */
  ends: number[];
  lastBars: (Bar | null)[];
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

function intraday(result: IntradayResult, minutes: number, id: string): CellSeries {
  const w = result.window;
  const keep = w ? sessionWindowFilter(w.sessionStartMinuteUtc, w.sessionEndMinuteUtc, w.sessionZone) : null;
  const sessions = result.sessions;
  const key = w
    ? `${minutes}|${w.sessionStartMinuteUtc}|${w.sessionEndMinuteUtc}|${w.sessionZone}`
    : `${minutes}`;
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
    bars: [],
    deltas: [],
    ends: [],
    lastBars: [],
    lastDeltas: [],
    lastKeys: [],
    lastAccs: [],
    headSessions: 0,
    head: [],
    headDeltas: [],
  };
  let lastKey = NaN;
  let lastAcc: DeltaAccumulator | null = null;
  // The bars after the head, starting with the head's last bar as it was after session k − 1.
  const bars: Bar[] = [];
  const deltas: DeltaBar[] = [];
  if (prev && k > 0) {
    const end = prev.ends[k - 1];
    if (prev.headSessions === k) {
      a.head = prev.head;
      a.headDeltas = prev.headDeltas;
    } else if (end > 1) {
      a.head = prev.bars.slice(0, end - 1);
      a.headDeltas = prev.deltas.slice(0, end - 1);
    }
    a.headSessions = k;
    if (end > 0) {
      bars.push(prev.lastBars[k - 1]!);
      deltas.push(prev.lastDeltas[k - 1]!);
    }
    a.ends = prev.ends.slice(0, k);
    a.lastBars = prev.lastBars.slice(0, k);
    a.lastDeltas = prev.lastDeltas.slice(0, k);
    a.lastKeys = prev.lastKeys.slice(0, k);
    a.lastAccs = prev.lastAccs.slice(0, k);
    lastKey = prev.lastKeys[k - 1];
    lastAcc = prev.lastAccs[k - 1];
  }
  const base = a.head.length;
  for (let i = k; i < sessions.length; i++) {
    const b = sessionBuckets(sessions[i], minutes, w, keep);
    if (b.bars.length > 0) {
      let from = 0;
      if (lastAcc && b.first === lastKey) {
        // The shared bucket is a copy: the memoised pieces stay as they were built.
        const at = bars.length - 1;
        const joined = { ...bars[at] };
        lastAcc = joinBucket(joined, lastAcc, b.bars[0], b.firstAcc);
        bars[at] = joined;
        deltas[at] = { open: 0, high: lastAcc.hi, low: lastAcc.lo, close: lastAcc.cum };
        from = 1;
      }
      for (let j = from; j < b.bars.length; j++) {
        bars.push(b.bars[j]);
        deltas.push(b.deltas[j]);
      }
      if (from === 0 || b.bars.length > 1) {
        lastKey = b.last;
        lastAcc = b.lastAcc;
      }
    }
    a.ends.push(base + bars.length);
    a.lastBars.push(bars.length ? bars[bars.length - 1] : null);
    a.lastDeltas.push(deltas.length ? deltas[deltas.length - 1] : null);
    a.lastKeys.push(lastKey);
    a.lastAccs.push(lastAcc);
  }
  a.bars = base ? a.head.concat(bars) : bars;
  a.deltas = base ? a.headDeltas.concat(deltas) : deltas;
  // The head is the previous output's own records: a chart compares only what follows it.
  if (prev && base) {
    keepsRecords(a.bars, prev.bars, base);
    keepsRecords(a.deltas, prev.deltas, base);
  }
  perFirst.set(key, a);
  const n = sessions.length;
  return {
    bars: a.bars,
    deltas: a.deltas,
    tf: id,
    label: n === 1 ? sessions[0].label : `${n} days`,
    windowed: !!w,
  };
}

type Grouping = 'day' | 'week' | 'month';

/** The key date of a day under a grouping: the day, the Monday of its week, the 1st of its month. */
function keyDay(day: string, grouping: Grouping): string {
  if (grouping === 'day') return day;
  if (grouping === 'month') return `${day.slice(0, 8)}01`;
  const n = dayNumberOfKey(day);
  return keyOfDayNumber(n - ((weekdayOfDayNumber(n) + 6) % 7));
}

const noonOf = (day: string): number => dayNumberOfKey(day) * 86_400_000 + 12 * 3_600_000;

function aggregate(
  bars: readonly Bar[],
  dayOf: (t: number) => string,
  grouping: Grouping,
  keepTime: boolean,
) {
  const out: Bar[] = [];
  const deltas: DeltaBar[] = [];
  let key = '';
  let cur: Bar | null = null;
  let acc = newDeltaAccumulator();
  for (const b of bars) {
    const k = keyDay(dayOf(b.time), grouping);
    if (cur === null || k !== key) {
      if (cur !== null) deltas.push(deltaBar(acc));
      acc = newDeltaAccumulator();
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
    addToDelta(acc, b);
  }
  if (cur !== null) deltas.push(deltaBar(acc));
  return { bars: out, deltas };
}

const UNITS: Record<Grouping, string> = { day: 'days', week: 'weeks', month: 'months' };

/** The cell's bars for a timeframe id from the intraday result or, for D/W/M, the daily bars. */
export function seriesForTimeframe(
  result: IntradayResult | null | undefined,
  timeframeId: string,
  dailyBars?: readonly Bar[] | null,
): CellSeries {
  const t = timeframeOf(timeframeId);
  const empty: CellSeries = { bars: [], deltas: [], tf: t.id, label: '', windowed: false };
  if (t.kind === 'intraday') {
    if (!result || result.sessions.length === 0) return empty;
    return intraday(result, t.minutes!, t.id);
  }
  const grouping = t.kind as Grouping;
  if (dailyBars && dailyBars.length > 0) {
    const sorted = [...dailyBars].sort((a, b) => a.time - b.time);
    const { bars, deltas } = aggregate(sorted, utcDayKey, grouping, grouping === 'day');
    return { bars, deltas, tf: t.id, label: `${bars.length} ${UNITS[grouping]}`, windowed: false };
  }
  if (!result || result.sessions.length === 0) return empty;
  const w = result.window;
  const keep = w ? sessionWindowFilter(w.sessionStartMinuteUtc, w.sessionEndMinuteUtc, w.sessionZone) : null;
  const all: Bar[] = [];
  for (const day of result.sessions) for (const b of day.bars) if (!keep || keep(b.time)) all.push(b);
  const { bars, deltas } = aggregate(all, (time) => tradingDayKey(time, DAILY_ROLL_MINUTE), grouping, false);
  return { bars, deltas, tf: t.id, label: `${bars.length} ${UNITS[grouping]}`, windowed: false };
}
