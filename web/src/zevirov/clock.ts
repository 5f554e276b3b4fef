// Clock time: zone offsets, minutes of day, session windows that may wrap midnight, day
// keys and New York trading days. Every instant is UTC epoch milliseconds; every
// trading-day key is a New York date. Nothing here knows about bars or the calendar.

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

export function mod(n: number, m: number): number {
  // `%` keeps the sign of a negative dividend; minutes of day must not.
  return ((n % m) + m) % m;
}

/** Minute of day 0..1439 of `instant` in `zone`, or in UTC without a zone. */
export function minuteOfDay(instant: number, zone?: string): number {
  const utc = mod(Math.floor(instant / MINUTE_MS), DAY_MINUTES);
  if (!zone) return utc;
  return mod(utc + cachedZoneOffsetMinutes(zone, instant), DAY_MINUTES);
}

export function windowHolds(minute: number, start: number, end: number): boolean {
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

/**
 * A stretch of time over which a zone's offset stays the same: [from, until). Offsets change
 * a few times a year, on the hour, so a pass over time-ordered bars asks for one stretch per
 * change (or per two days) instead of an offset per bar.
 */
export interface OffsetSpan {
  from: number;
  until: number;
  offsetMs: number;
}

/** A span no instant lies in, to start a pass with. */
export const NO_SPAN: Readonly<OffsetSpan> = Object.freeze({ from: Infinity, until: -Infinity, offsetMs: 0 });

/** Half hours looked ahead for the next change; no zone changes twice within two days. */
const SPAN_BUCKETS = 96;

function spanFrom(instant: number, offsetOfBucket: (bucket: number) => number): OffsetSpan {
  const k = Math.floor(instant / BUCKET_MS);
  const o = offsetOfBucket(k);
  let same = k;
  let other = k + SPAN_BUCKETS;
  if (offsetOfBucket(other) === o) {
    same = other;
    other = same + 1;
  } else {
    // The first half hour with another offset: bisect between one with it and one without.
    while (other - same > 1) {
      const m = same + Math.floor((other - same) / 2);
      if (offsetOfBucket(m) === o) same = m;
      else other = m;
    }
  }
  return { from: k * BUCKET_MS, until: other * BUCKET_MS, offsetMs: o * MINUTE_MS };
}

/** The span of `zone`'s offset (cached, 0 for an unknown zone) around `instant`. */
export function zoneSpan(zone: string, instant: number): OffsetSpan {
  return spanFrom(instant, (k) => cachedZoneBucket(zone, k, k * BUCKET_MS));
}

/** The span of New York's offset (−300 minutes when it cannot be determined) around `instant`. */
export function newYorkSpan(instant: number): OffsetSpan {
  return spanFrom(instant, (k) => newYorkOffsetMinutes(k * BUCKET_MS));
}

/** Minute of day 0..1439 of a local time in milliseconds. */
export function localMinute(local: number): number {
  const m = Math.floor(local / MINUTE_MS) % DAY_MINUTES;
  return m < 0 ? m + DAY_MINUTES : m;
}

// Day keys by day number (days since 1970-01-01). A chart spans a few hundred days,
// so the strings are built once and shared instead of formatted per bar.
export const DAY_MS = 86_400_000;
export const ROLL_MINUTE = 960;
const dayKeys = new Map<number, string>();

export function keyOfDayNumber(n: number): string {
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

export function rolledDayNumber(local: number, rollMinute: number): number {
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
