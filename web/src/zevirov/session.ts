// Trading days and the bars a profile set takes from them, the session presets and the
// profile-set colours. The clock rules themselves live in clock.ts.

import type { Bar, TradingDay, ZevirovConfig } from './types';
import { holidayOf } from './calendar';
import {
  DAY_MS,
  ROLL_MINUTE,
  dayLabel,
  dayNumberOfKey,
  keyOfDayNumber,
  localMinute,
  newYorkOffsetMs,
  newYorkSpan,
  NO_SPAN,
  weekdayOfDayNumber,
  windowHolds,
  zoneSpan,
  type OffsetSpan,
} from './clock';

export {
  cachedZoneOffsetMinutes,
  dayLabel,
  dayNumberOfKey,
  inSessionWindow,
  minuteOfDay,
  newYorkOffsetMinutes,
  newYorkOffsetMs,
  sessionWindowFilter,
  shiftDayKey,
  tradingDayKey,
  utcDayKey,
  wallClockMs,
  weekdayOfDayNumber,
  zoneOffsetMinutes,
} from './clock';

const MINUTE_MS = 60_000;
const DAY_MINUTES = 1440;

type SessionWindowConfig = Pick<
  Partial<ZevirovConfig>,
  'sessionStartMinuteUtc' | 'sessionEndMinuteUtc' | 'sessionZone'
>;

/**
 * Trading days rolling at `rollMinute` New York time: a day runs from the roll of the day before
 * to its own. Worked out once per run of instants with one day and one New York offset; the
 * run is [from, until), and an instant inside it needs two compares.
 */
export class TradingDayClock {
  from = Infinity;
  until = -Infinity;
  day = NaN;
  #ny: OffsetSpan = NO_SPAN;
  readonly #rollMs: number;

  constructor(rollMinute: number) {
    this.#rollMs = rollMinute * MINUTE_MS;
  }

  /** The trading day number of instant `t`. */
  dayOf(t: number): number {
    if (t >= this.from && t < this.until) return this.day;
    let ny = this.#ny;
    if (!(t >= ny.from && t < ny.until)) this.#ny = ny = newYorkSpan(t);
    const off = ny.offsetMs;
    const rollMs = this.#rollMs;
    const local = t + off;
    const n = Math.floor(local / DAY_MS);
    const day = local - n * DAY_MS >= rollMs ? n + 1 : n;
    this.day = day;
    this.from = Math.max((day - 1) * DAY_MS + rollMs - off, ny.from);
    this.until = Math.min(day * DAY_MS + rollMs - off, ny.until);
    return day;
  }
}

/** `TradingDayClock.dayOf` as a function of the instant. */
export function tradingDayNumbers(rollMinute: number): (t: number) => number {
  const clock = new TradingDayClock(rollMinute);
  return (t) => clock.dayOf(t);
}

/**
 * Groups bars into trading days sorted by key; bars keep their order within a day.
 * With a session window in `config`, bars outside it are left out, and in a window that
 * wraps midnight the after-midnight bars are keyed with the evening that opened them.
 */
export function groupSessions(
  bars: readonly Bar[],
  config: SessionWindowConfig = {},
  rollMinute?: number,
): TradingDay[] {
  const start = config.sessionStartMinuteUtc;
  const end = config.sessionEndMinuteUtc;
  const windowed = typeof start === 'number' && typeof end === 'number';
  const zone = config.sessionZone;
  const wraps = windowed && start > end;
  const groups = new Map<number, Bar[]>();
  // Bars of one day mostly come as one unbroken run: copy runs by slice, not bar by bar.
  let runDay = NaN;
  let runStart = 0;
  const flush = (runEnd: number) => {
    if (runEnd <= runStart) return;
    const group = groups.get(runDay);
    if (!group) groups.set(runDay, bars.slice(runStart, runEnd));
    else for (let j = runStart; j < runEnd; j++) group.push(bars[j]);
  };
  // The zone's offset and the trading day hold over spans; within them a bar needs two
  // compares.
  let zoneAt: OffsetSpan = NO_SPAN;
  const clock = rollMinute === undefined ? undefined : new TradingDayClock(rollMinute);
  let dayFrom = Infinity;
  let dayUntil = -Infinity;
  let day = NaN;
  let ordered = true;
  let lastTime = -Infinity;
  const count = bars.length;
  for (let i = 0; i < count; i++) {
    let t = bars[i].time;
    if (!(t >= lastTime)) ordered = false;
    lastTime = t;
    if (windowed) {
      let minute: number;
      if (zone) {
        if (!(t >= zoneAt.from && t < zoneAt.until)) zoneAt = zoneSpan(zone, t);
        minute = localMinute(t + zoneAt.offsetMs);
      } else {
        minute = localMinute(t);
      }
      if (!windowHolds(minute, start, end)) {
        flush(i);
        runStart = i + 1;
        continue;
      }
      if (wraps && minute < end) t -= DAY_MS;
    }
    if (!(t >= dayFrom && t < dayUntil)) {
      if (clock) {
        day = clock.dayOf(t);
        dayFrom = clock.from;
        dayUntil = clock.until;
      } else {
        day = Math.floor(t / DAY_MS);
        dayFrom = day * DAY_MS;
        dayUntil = dayFrom + DAY_MS;
      }
    }
    if (day !== runDay) {
      flush(i);
      runStart = i;
      runDay = day;
    }
    if (!windowed) {
      // The bars after it in time order and before the span's end join the same run as they are.
      let j = i + 1;
      for (; j < count; j++) {
        const u = bars[j].time;
        if (!(u >= lastTime && u < dayUntil)) break;
        lastTime = u;
      }
      i = j - 1;
    }
  }
  flush(count);
  const days = [...groups.keys()].sort((a, b) => a - b);
  return days.map((n) => {
    const key = keyOfDayNumber(n);
    const list = groups.get(n)!;
    if (ordered) timeOrdered.add(list);
    return new GroupedDay(key, dayLabel(key), list);
  });
}

/**
 * A trading day from `groupSessions`. What `sessionBars` works out from its bars is kept on
 * the day itself rather than in a table held weakly by the list: the engine's young-generation
 * collection keeps every value of such a table alive (and with it, through the cuts, the list),
 * so a year of day lists would outlive the days that dropped them.
 */
class GroupedDay implements TradingDay {
  key: string;
  label: string;
  bars: Bar[];
  readonly #list: Bar[];
  #pieces: Map<string, Cut> | undefined = undefined;

  constructor(key: string, label: string, bars: Bar[]) {
    this.key = key;
    this.label = label;
    this.bars = bars;
    this.#list = bars;
  }

  /** The pieces kept for `list` when it is still the grouped day's own list, made on first need. */
  static piecesOf(day: TradingDay, list: Bar[]): Map<string, Cut> | undefined {
    if (!(day instanceof GroupedDay) || day.#list !== list) return undefined;
    return (day.#pieces ??= new Map());
  }
}

/** Whether the day is a weekend or closure stub: only bars of the evening before its date. */
export function isClosedDayStub(day: TradingDay): boolean {
  if (!day.key || day.bars.length === 0) return false;
  const n = dayNumberOfKey(day.key);
  if (!Number.isFinite(n)) return false;
  const weekday = weekdayOfDayNumber(n);
  if (weekday !== 0 && weekday !== 6 && holidayOf(day.key)?.kind !== 'closed') return false;
  const midnight = n * DAY_MS;
  for (const bar of day.bars) {
    if (bar.time + newYorkOffsetMs(bar.time) >= midnight) return false;
  }
  return true;
}

// Shared, frozen answer for "no bars": callers may hold it as a cache key.
const NO_BARS = Object.freeze([]) as unknown as Bar[];

const PIECE_WINDOWS_LIMIT = 32;
const pieces = new WeakMap<Bar[], Map<string, Cut>>();

// Day lists that `groupSessions` made from bars in time order. New York's offset is −5 or
// −4 hours, so in such a list the bars whose local time can lie in [lo, hi) are found by
// bisection and only those are tested one by one.
const timeOrdered = new WeakSet<Bar[]>();
const NY_EARLIEST_OFFSET_MS = -300 * MINUTE_MS;
const NY_LATEST_OFFSET_MS = -240 * MINUTE_MS;

/** Position of the first bar at or after `time` in a time-ordered list, searched in [a, b). */
function firstAtOrAfter(list: readonly Bar[], time: number, a = 0, b = list.length): number {
  // Bars mostly come one a minute: the first probe goes where such bars would put `time`,
  // which saves most of the halving steps (each a read of a bar not in the cache).
  if (a < b) {
    const first = list[a].time;
    if (!(first < time)) return a;
    const guess = a + Math.ceil((time - first) / MINUTE_MS);
    a++;
    if (guess >= b) {
      if (list[b - 1].time < time) return b;
    } else if (guess >= a) {
      if (list[guess].time < time) a = guess + 1;
      else if (list[guess - 1].time < time) return guess;
      else b = guess;
    }
  }
  while (a < b) {
    const m = (a + b) >>> 1;
    if (list[m].time < time) a = m + 1;
    else b = m;
  }
  return a;
}

/** Minutes from minute of day `m` to the next time the day reaches `boundary` (1 to 1440). */
function minutesUntil(boundary: number, m: number): number {
  const d = (((boundary - m) % DAY_MINUTES) + DAY_MINUTES) % DAY_MINUTES;
  return d === 0 ? DAY_MINUTES : d;
}

/**
 * The bars of one day list a profile set takes: positions from..to of `source`, which is the
 * day list itself or, when the kept bars do not form one run, a list of just those bars.
 */
interface Cut {
  source: Bar[];
  from: number;
  to: number;
  /** The bars as a list of their own, made on first need. */
  list: Bar[] | undefined;
  /** Lists joined with this cut first, kept on the cut for the same reason as `GroupedDay`'s pieces. */
  joins: JoinMemo[] | undefined;
}

const NO_CUT: Cut = { source: NO_BARS, from: 0, to: 0, list: NO_BARS, joins: undefined };

function barsOfCut(cut: Cut): Bar[] {
  if (cut.list === undefined) {
    const whole = cut.from === 0 && cut.to === cut.source.length;
    cut.list = whole ? cut.source : cut.source.slice(cut.from, cut.to);
  }
  return cut.list;
}

/** Bars of `day` inside the window whose New York local time lies in [lo, hi). */
function piece(
  day: TradingDay,
  start: number,
  end: number,
  zone: string | undefined,
  lo: number,
  hi: number,
): Cut {
  const list = day.bars;
  const n = list.length;
  if (n === 0) return NO_CUT;
  const ordered = timeOrdered.has(list);
  // A time-ordered list that ends before the span or starts after it holds none of it (the
  // neighbour a "Full day" piece is looked for in, mostly): answered without a memo entry.
  if (
    ordered &&
    (list[n - 1].time < lo - NY_LATEST_OFFSET_MS || list[0].time >= hi - NY_EARLIEST_OFFSET_MS)
  ) {
    return NO_CUT;
  }
  const key = `${start}|${end}|${zone ?? ''}|${lo}|${hi}`;
  let memo = GroupedDay.piecesOf(day, list) ?? pieces.get(list);
  const hit = memo?.get(key);
  if (hit) return hit;
  let from = 0;
  let to = n;
  if (ordered) {
    from = firstAtOrAfter(list, lo - NY_LATEST_OFFSET_MS);
    to = firstAtOrAfter(list, hi - NY_EARLIEST_OFFSET_MS);
  }
  // The kept bars nearly always form one run: found first, then taken as one range.
  let first = -1;
  let last = -1;
  let broken = false;
  let ny: OffsetSpan = NO_SPAN;
  let inZone: OffsetSpan = NO_SPAN;
  // Until when the last answer of `keeps` holds: the next instant at which New York's
  // offset or the window's zone offset changes, the local time reaches lo or hi, or the
  // window's minute of day reaches its start, its end or midnight.
  let holdsUntil = -Infinity;
  const keeps = (t: number): boolean => {
    if (!(t >= ny.from && t < ny.until)) ny = newYorkSpan(t);
    const off = ny.offsetMs;
    const local = t + off;
    let until = ny.until;
    if (local < lo) until = Math.min(until, lo - off);
    else if (local < hi) until = Math.min(until, hi - off);
    if (!(local >= lo && local < hi)) {
      holdsUntil = until;
      return false;
    }
    let zoneOff = 0;
    if (zone) {
      if (!(t >= inZone.from && t < inZone.until)) inZone = zoneSpan(zone, t);
      zoneOff = inZone.offsetMs;
      until = Math.min(until, inZone.until);
    }
    const zoned = t + zoneOff;
    const m = localMinute(zoned);
    const minuteStart = Math.floor(zoned / MINUTE_MS) * MINUTE_MS - zoneOff;
    const step = Math.min(minutesUntil(start, m), minutesUntil(end, m), DAY_MINUTES - m);
    holdsUntil = Math.min(until, minuteStart + step * MINUTE_MS);
    return windowHolds(m, start, end);
  };
  // In a time-ordered list every bar before `holdsUntil` answers as the one that set it.
  for (let i = from; i < to;) {
    const t = list[i].time;
    const kept = keeps(t);
    let next = i + 1;
    if (ordered && holdsUntil > t) next = firstAtOrAfter(list, holdsUntil, next, to);
    if (kept) {
      if (first < 0) first = i;
      else if (last !== i - 1) broken = true;
      last = next - 1;
    }
    i = next;
  }
  let cut: Cut;
  if (first < 0) cut = NO_CUT;
  else if (!broken) cut = { source: list, from: first, to: last + 1, list: undefined, joins: undefined };
  else {
    const out: Bar[] = [];
    for (let i = first; i <= last; i++) if (keeps(list[i].time)) out.push(list[i]);
    cut = { source: out, from: 0, to: out.length, list: out, joins: undefined };
  }
  if (!memo) {
    memo = new Map();
    pieces.set(list, memo);
  } else if (memo.size >= PIECE_WINDOWS_LIMIT) {
    memo.clear();
  }
  memo.set(key, cut);
  return cut;
}

interface JoinMemo {
  rest: Cut[];
  joined: Bar[];
}
const JOINS_PER_HEAD = 8;
const JOIN_BY_SLOTS_LIMIT = 50_000;

/** The cuts' bars one after the other, in one list made once per set of cuts. */
function join(parts: Cut[]): Bar[] {
  const filled = parts.filter((p) => p.to > p.from);
  if (filled.length === 0) return NO_BARS;
  if (filled.length === 1) return barsOfCut(filled[0]);
  const [head, ...rest] = filled;
  let memo = head.joins;
  if (memo) {
    for (const m of memo) {
      if (m.rest.length === rest.length && m.rest.every((r, i) => r === rest[i])) return m.joined;
    }
  } else {
    memo = [];
    head.joins = memo;
  }
  // One list of exactly the joined length (a list grown bar by bar would keep up to half as
  // much again in room it never uses), filled straight from the cuts with no copies between;
  // a very long one is copied by ranges (the engine keeps a list made at such a length as a
  // dictionary).
  let total = 0;
  for (const p of filled) total += p.to - p.from;
  let joined: Bar[];
  if (total > JOIN_BY_SLOTS_LIMIT) {
    joined = head.source.slice(head.from, head.to).concat(...rest.map((p) => p.source.slice(p.from, p.to)));
  } else {
    joined = new Array<Bar>(total);
    let at = 0;
    for (const { source, from, to } of filled) for (let k = from; k < to; k++) joined[at++] = source[k];
  }
  if (memo.length >= JOINS_PER_HEAD) memo.shift();
  memo.push({ rest, joined });
  return joined;
}

/**
 * The bars a profile set with the window start..end (in `zone`) takes for the trading
 * day at `index`. Repeat calls with unchanged inputs answer the identical list.
 */
export function sessionBars(
  days: readonly TradingDay[],
  index: number,
  start?: number,
  end?: number,
  zone?: string,
  skipStubs = false,
): Bar[] {
  const day = days[index];
  if (!day) return NO_BARS;
  if (skipStubs && isClosedDayStub(day)) return NO_BARS;
  if (start === undefined || end === undefined || !day.key) return day.bars;
  const midnight = dayNumberOfKey(day.key) * DAY_MS;
  if (!Number.isFinite(midnight)) return day.bars;
  if (start > end && end > ROLL_MINUTE) {
    // A wrapping window that runs past the roll ("Full day"): its evening sits in this
    // day's group, its last hour after 16:00 in the next day's group.
    const lo = midnight - (DAY_MINUTES - start) * MINUTE_MS;
    const hi = midnight + end * MINUTE_MS;
    const parts: Cut[] = [];
    for (let j = index - 1; j <= index + 1; j++) {
      const d = days[j];
      if (d) parts.push(piece(d, start, end, zone, lo, hi));
    }
    return join(parts);
  }
  if (start >= end || end <= ROLL_MINUTE || (start <= 0 && end >= DAY_MINUTES)) return day.bars;
  // A window past 16:00 that does not wrap: its tail was filed under the next day.
  const lo = midnight;
  const hi = midnight + DAY_MS;
  const parts = [piece(day, start, end, zone, lo, hi)];
  const next = days[index + 1];
  if (next) parts.push(piece(next, start, end, zone, lo, hi));
  return join(parts);
}

export type SetColorId = 'red' | 'green' | 'blue' | 'purple' | 'pink' | 'yellow';

export type SessionPresetId = 'rth' | 'overnight' | 'european' | 'asian' | 'fullday' | 'custom';

export interface SessionPreset {
  id: SessionPresetId;
  name: string;
  fullLabel: string;
  timeframeLabel: string;
  /** New York minute of day. */
  sessionStart: number;
  /** New York minute of day. */
  sessionEnd: number;
  defaultColor: SetColorId;
}

export const SESSION_PRESETS: readonly SessionPreset[] = [
  {
    id: 'rth',
    name: 'RTH',
    fullLabel: 'US Regular Trading Hours (New York)',
    timeframeLabel: '9:30 AM – 4:00 PM ET',
    sessionStart: 570,
    sessionEnd: 960,
    defaultColor: 'red',
  },
  {
    id: 'overnight',
    name: 'Overnight',
    fullLabel: 'Globex / Overnight',
    timeframeLabel: '4:00 PM – 9:30 AM ET',
    sessionStart: 960,
    sessionEnd: 570,
    defaultColor: 'blue',
  },
  {
    id: 'european',
    name: 'European',
    fullLabel: 'European Session (London / Frankfurt)',
    timeframeLabel: '3:00 AM – 9:30 AM ET',
    sessionStart: 180,
    sessionEnd: 570,
    defaultColor: 'green',
  },
  {
    id: 'asian',
    name: 'Asian',
    fullLabel: 'Asian Session (Tokyo / Sydney / Hong Kong)',
    timeframeLabel: '6:00 PM – 3:00 AM ET',
    sessionStart: 1080,
    sessionEnd: 180,
    defaultColor: 'purple',
  },
  {
    id: 'fullday',
    name: 'Full day',
    fullLabel: 'Full day (Globex, all hours)',
    timeframeLabel: '6:00 PM – 5:00 PM ET',
    sessionStart: 1080,
    sessionEnd: 1020,
    defaultColor: 'pink',
  },
  {
    id: 'custom',
    name: 'Custom',
    fullLabel: 'Custom',
    timeframeLabel: 'Set your own hours',
    sessionStart: 570,
    sessionEnd: 960,
    defaultColor: 'yellow',
  },
];

export const DEFAULT_SESSION_PRESET_ID: SessionPresetId = 'rth';

export interface SetColor {
  id: SetColorId;
  label: string;
  /** Swatch colour. */
  accent: string;
  /** Volume-tier colours of the set. */
  high: string;
  mid: string;
  low: string;
}

export const SET_COLORS: readonly SetColor[] = [
  { id: 'red', label: 'Red', accent: '#ff0000', high: '#ff0000', mid: '#ff2ea8', low: '#f0f0f0' },
  { id: 'green', label: 'Green', accent: '#00c853', high: '#00c853', mid: '#63e6a0', low: '#f0f0f0' },
  { id: 'blue', label: 'Blue', accent: '#2f6fdf', high: '#2f6fdf', mid: '#7fb0ff', low: '#f0f0f0' },
  { id: 'purple', label: 'Purple', accent: '#9b5de5', high: '#9b5de5', mid: '#c4a2f0', low: '#f0f0f0' },
  { id: 'pink', label: 'Pink', accent: '#ff2ea8', high: '#ff2ea8', mid: '#ff9ad1', low: '#f0f0f0' },
  { id: 'yellow', label: 'Yellow', accent: '#e6a700', high: '#e6a700', mid: '#ffe982', low: '#f0f0f0' },
];
