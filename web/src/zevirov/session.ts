// Clock time for the page: zone offsets, minutes of day, session windows that may
// wrap midnight, New York trading days and the bars a profile set takes from them.
// Every instant is UTC epoch milliseconds; every trading-day key is a New York date.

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
const zoneCache = new Map<string, number>();
const ZONE_CACHE_LIMIT = 50_000;

/** `zoneOffsetMinutes` remembered per zone and 30-minute bucket; failures answer 0. */
export function cachedZoneOffsetMinutes(zone: string, instant: number): number {
  const key = `${zone}|${Math.floor(instant / BUCKET_MS)}`;
  let v = zoneCache.get(key);
  if (v === undefined) {
    v = zoneOffsetMinutes(zone, instant, 0);
    if (zoneCache.size >= ZONE_CACHE_LIMIT) zoneCache.clear();
    zoneCache.set(key, v);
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
