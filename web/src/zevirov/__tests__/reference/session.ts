// Frozen reference copy of the profile engine (commit be3b30e); only the result comparison uses it. Do not edit.
// Clock time for the page: zone offsets, minutes of day, session windows that may
// wrap midnight, New York trading days and the bars a profile set takes from them.
// Every instant is UTC epoch milliseconds; every trading-day key is a New York date.

import type { Bar, TradingDay, ZevirovConfig } from './types';
import { holidayOf } from './calendar';

const MINUTE_MS = 60_000;
const DAY_MINUTES = 1440;
const BUCKET_MS = 1_800_000;

const formatters = new Map<string, Intl.DateTimeFormat | null>();

function formatterFor(zone: string): Intl.DateTimeFormat | null {
  let f = formatters.get(zone);
  if (f === undefined) {
    try {
      f = new Intl.DateTimeFormat('en-US', {
        timeZone: zone,
        hour12: false,
        year: 'numeric',
        month: '2-digit',
        day: '2-digit',
        hour: '2-digit',
        minute: '2-digit',
        second: '2-digit',
      });
    } catch {
      // An unknown zone throws here; remember that so we never retry it per bar.
      f = null;
    }
    formatters.set(zone, f);
  }
  return f;
}

/**
 * Reads formatted date parts as a UTC wall-clock time in milliseconds, or NaN when a
 * field is missing. Some engines report midnight as hour "24" on a 24-hour clock.
 */
export function wallClockMs(parts: readonly Intl.DateTimeFormatPart[]): number {
  let year = NaN;
  let month = NaN;
  let day = NaN;
  let hour = NaN;
  let minute = NaN;
  let second = 0;
  for (const p of parts) {
    switch (p.type) {
      case 'year':
        year = Number(p.value);
        break;
      case 'month':
        month = Number(p.value);
        break;
      case 'day':
        day = Number(p.value);
        break;
      case 'hour':
        hour = Number(p.value) % 24;
        break;
      case 'minute':
        minute = Number(p.value);
        break;
      case 'second':
        second = Number(p.value);
        break;
    }
  }
  return Date.UTC(year, month - 1, day, hour, minute, second);
}

/** The zone's offset from UTC in whole minutes at `instant` (New York in winter: −300). */
export function zoneOffsetMinutes(zone: string, instant: number, fallback = 0): number {
  const f = formatterFor(zone);
  if (!f || !Number.isFinite(instant)) return fallback;
  try {
    const wall = wallClockMs(f.formatToParts(instant));
    if (!Number.isFinite(wall)) return fallback;
    return Math.round((wall - instant) / MINUTE_MS);
  } catch {
    return fallback;
  }
}

// Offsets change only on the hour, so one answer per zone and half hour is exact.
// Keyed zone first, then bucket, so that a lookup per bar builds no key string.
const zoneCache = new Map<string, Map<number, number>>();
const ZONE_CACHE_LIMIT = 50_000;
let zoneCacheSize = 0;

/** `zoneOffsetMinutes` remembered per zone and 30-minute bucket; failures answer 0. */
// Bars arrive in time order, so consecutive lookups nearly always hit the same zone and bucket.
let lastZone: string | undefined;
let lastBucket = NaN;
let lastOffset = 0;

export function cachedZoneOffsetMinutes(zone: string, instant: number): number {
  const bucket = Math.floor(instant / BUCKET_MS);
  if (bucket === lastBucket && zone === lastZone) return lastOffset;
  const v = cachedZoneBucket(zone, bucket, instant);
  lastZone = zone;
  lastBucket = bucket;
  lastOffset = v;
  return v;
}

function cachedZoneBucket(zone: string, bucket: number, instant: number): number {
  let buckets = zoneCache.get(zone);
  let v = buckets?.get(bucket);
  if (v === undefined) {
    v = zoneOffsetMinutes(zone, instant, 0);
    if (zoneCacheSize >= ZONE_CACHE_LIMIT) {
      zoneCache.clear();
      zoneCacheSize = 0;
      buckets = undefined;
    }
    if (!buckets) {
      buckets = new Map();
      zoneCache.set(zone, buckets);
    }
    buckets.set(bucket, v);
    zoneCacheSize++;
  }
  return v;
}

function mod(n: number, m: number): number {
  // `%` keeps the sign of a negative dividend; minutes of day must not.
  return ((n % m) + m) % m;
}

/** Minute of day 0..1439 of `instant` in `zone`, or in UTC without a zone. */
export function minuteOfDay(instant: number, zone?: string): number {
  const utc = mod(Math.floor(instant / MINUTE_MS), DAY_MINUTES);
  if (!zone) return utc;
  return mod(utc + cachedZoneOffsetMinutes(zone, instant), DAY_MINUTES);
}

function windowHolds(minute: number, start: number, end: number): boolean {
  if (start < end) return minute >= start && minute < end;
  if (start > end) return minute >= start || minute < end;
  return false;
}

/** Whether `instant` falls in the session window start..end (wrapping midnight when start > end). */
export function inSessionWindow(instant: number, start: number, end: number, zone?: string): boolean {
  if (start === end) return false;
  return windowHolds(minuteOfDay(instant, zone), start, end);
}

/** The same test as `inSessionWindow`, fixed to one window, for filtering many instants. */
export function sessionWindowFilter(start: number, end: number, zone?: string): (instant: number) => boolean {
  if (start === end) return () => false;
  return (instant) => windowHolds(minuteOfDay(instant, zone), start, end);
}

const NEW_YORK = 'America/New_York';
const NY_FALLBACK_MINUTES = -300;
const NY_CACHE_LIMIT = 200_000;
const nyMinutes = new Map<number, number>();
const nyMs = new Map<number, number>();

/** New York's offset from UTC in minutes at `instant`; −300 when it cannot be determined. */
export function newYorkOffsetMinutes(instant: number): number {
  const bucket = Math.floor(instant / BUCKET_MS);
  let v = nyMinutes.get(bucket);
  if (v === undefined) {
    v = zoneOffsetMinutes(NEW_YORK, instant, NY_FALLBACK_MINUTES);
    if (nyMinutes.size >= NY_CACHE_LIMIT) nyMinutes.clear();
    nyMinutes.set(bucket, v);
  }
  return v;
}

/** `newYorkOffsetMinutes` in milliseconds: add it to an instant to get New York local time. */
export function newYorkOffsetMs(instant: number): number {
  const bucket = Math.floor(instant / BUCKET_MS);
  let v = nyMs.get(bucket);
  if (v === undefined) {
    v = newYorkOffsetMinutes(instant) * MINUTE_MS;
    if (nyMs.size >= NY_CACHE_LIMIT) nyMs.clear();
    nyMs.set(bucket, v);
  }
  return v;
}

// Day keys by day number (days since 1970-01-01). A chart spans a few hundred days,
// so the strings are built once and shared instead of formatted per bar.
const DAY_MS = 86_400_000;
const ROLL_MINUTE = 960;
const dayKeys = new Map<number, string>();

function keyOfDayNumber(n: number): string {
  let k = dayKeys.get(n);
  if (k === undefined) {
    k = new Date(n * DAY_MS).toISOString().slice(0, 10);
    if (dayKeys.size >= 100_000) dayKeys.clear();
    dayKeys.set(n, k);
  }
  return k;
}

/** Day number of a YYYY-MM-DD key, or NaN when it is not one. */
export function dayNumberOfKey(key: string): number {
  if (key.length !== 10 || key[4] !== '-' || key[7] !== '-') return NaN;
  const y = Number(key.slice(0, 4));
  const m = Number(key.slice(5, 7));
  const d = Number(key.slice(8, 10));
  if (!Number.isInteger(y) || !Number.isInteger(m) || !Number.isInteger(d)) return NaN;
  return Date.UTC(y, m - 1, d) / DAY_MS;
}

/** Weekday of a day number, 0 = Sunday. */
export function weekdayOfDayNumber(n: number): number {
  return mod(n + 4, 7);
}

/** The key of the day after (or before, for negative `days`) `key`. */
export function shiftDayKey(key: string, days: number): string {
  return keyOfDayNumber(dayNumberOfKey(key) + days);
}

/** The YYYY-MM-DD key of the instant's UTC date. */
export function utcDayKey(instant: number): string {
  return keyOfDayNumber(Math.floor(instant / DAY_MS));
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** "Mar 5" for 2026-03-05. */
export function dayLabel(key: string): string {
  const month = MONTHS[Number(key.slice(5, 7)) - 1] ?? key.slice(5, 7);
  return `${month} ${Number(key.slice(8, 10))}`;
}

function rolledDayNumber(local: number, rollMinute: number): number {
  const n = Math.floor(local / DAY_MS);
  const minute = Math.floor((local - n * DAY_MS) / MINUTE_MS);
  return minute >= rollMinute ? n + 1 : n;
}

function tradingDayNumber(instant: number, rollMinute?: number): number {
  if (rollMinute === undefined) return Math.floor(instant / DAY_MS);
  return rolledDayNumber(instant + newYorkOffsetMs(instant), rollMinute);
}

/**
 * The trading day of `instant`: the New York date, moved on a day from `rollMinute`
 * (the page rolls at 960, 16:00 New York time). Without a roll minute, the UTC date.
 */
export function tradingDayKey(instant: number, rollMinute?: number): string {
  return keyOfDayNumber(tradingDayNumber(instant, rollMinute));
}

type SessionWindowConfig = Pick<
  Partial<ZevirovConfig>,
  'sessionStartMinuteUtc' | 'sessionEndMinuteUtc' | 'sessionZone'
>;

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
  let bucket = NaN;
  let offsetMs = 0;
  for (let i = 0; i < bars.length; i++) {
    let t = bars[i].time;
    if (windowed) {
      const minute = minuteOfDay(t, zone);
      if (!windowHolds(minute, start, end)) {
        flush(i);
        runStart = i + 1;
        continue;
      }
      if (wraps && minute < end) t -= DAY_MS;
    }
    let day: number;
    if (rollMinute === undefined) {
      day = Math.floor(t / DAY_MS);
    } else {
      // Bars arrive in time order, so the offset of the previous half hour usually holds.
      const b = Math.floor(t / BUCKET_MS);
      if (b !== bucket) {
        bucket = b;
        offsetMs = newYorkOffsetMs(t);
      }
      day = rolledDayNumber(t + offsetMs, rollMinute);
    }
    if (day !== runDay) {
      flush(i);
      runStart = i;
      runDay = day;
    }
  }
  flush(bars.length);
  const days = [...groups.keys()].sort((a, b) => a - b);
  return days.map((n) => {
    const key = keyOfDayNumber(n);
    return { key, label: dayLabel(key), bars: groups.get(n)! };
  });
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
const pieces = new WeakMap<Bar[], Map<string, Bar[]>>();

/** Bars of `list` inside the window whose New York local time lies in [lo, hi). */
function piece(
  list: Bar[],
  start: number,
  end: number,
  zone: string | undefined,
  lo: number,
  hi: number,
): Bar[] {
  if (list.length === 0) return NO_BARS;
  const key = `${start}|${end}|${zone ?? ''}|${lo}|${hi}`;
  let memo = pieces.get(list);
  const hit = memo?.get(key);
  if (hit) return hit;
  let out: Bar[] | null = null;
  for (let i = 0; i < list.length; i++) {
    const bar = list[i];
    const local = bar.time + newYorkOffsetMs(bar.time);
    const keep = local >= lo && local < hi && windowHolds(minuteOfDay(bar.time, zone), start, end);
    if (keep) {
      if (out) out.push(bar);
    } else if (!out) {
      out = list.slice(0, i);
    }
  }
  // Every bar kept: the list itself, so its identity carries through to the profile cache.
  const result = out === null ? list : out.length === 0 ? NO_BARS : out;
  if (!memo) {
    memo = new Map();
    pieces.set(list, memo);
  } else if (memo.size >= PIECE_WINDOWS_LIMIT) {
    memo.clear();
  }
  memo.set(key, result);
  return result;
}

interface JoinMemo {
  rest: Bar[][];
  joined: Bar[];
}
const JOINS_PER_HEAD = 8;
const joins = new WeakMap<Bar[], JoinMemo[]>();

function join(parts: Bar[][]): Bar[] {
  const filled = parts.filter((p) => p.length > 0);
  if (filled.length === 0) return NO_BARS;
  if (filled.length === 1) return filled[0];
  const [head, ...rest] = filled;
  let memo = joins.get(head);
  if (memo) {
    for (const m of memo) {
      if (m.rest.length === rest.length && m.rest.every((r, i) => r === rest[i])) return m.joined;
    }
  } else {
    memo = [];
    joins.set(head, memo);
  }
  const joined = head.concat(...rest);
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
    const parts: Bar[][] = [];
    for (let j = index - 1; j <= index + 1; j++) {
      const d = days[j];
      if (d) parts.push(piece(d.bars, start, end, zone, lo, hi));
    }
    return join(parts);
  }
  if (start >= end || end <= ROLL_MINUTE || (start <= 0 && end >= DAY_MINUTES)) return day.bars;
  // A window past 16:00 that does not wrap: its tail was filed under the next day.
  const lo = midnight;
  const hi = midnight + DAY_MS;
  const parts = [piece(day.bars, start, end, zone, lo, hi)];
  const next = days[index + 1];
  if (next) parts.push(piece(next.bars, start, end, zone, lo, hi));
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
