// Minutes of day are stored in New York time; every time the user reads or types is shown in the
// chosen display zone. The conversion shifts by the two zones' current offsets.
import { zoneOffsetMinutes } from '../zevirov/session';
import { timeZoneEntry } from './constants';

const DAY_MINUTES = 1440;
const NEW_YORK = 'America/New_York';
const NEW_YORK_FALLBACK = -300;
const NO_OFFSET = Number.NaN;

const mod = (n: number, m: number) => ((n % m) + m) % m;
const two = (n: number) => String(n).padStart(2, '0');

/** The computer's offset east of UTC at `now`, in minutes. */
function localOffset(now: number): number {
  return -new Date(now).getTimezoneOffset();
}

/** The display zone's current offset east of UTC in minutes. */
export function displayOffsetMinutes(timezone: string, now: number = Date.now()): number {
  const entry = timeZoneEntry(timezone);
  if (!entry || entry.id === 'local') return localOffset(now);
  if (entry.zone === null) return entry.fallbackOffset;
  const off = zoneOffsetMinutes(entry.zone, now, NO_OFFSET);
  return Number.isNaN(off) ? entry.fallbackOffset : off;
}

/** Minutes to add to a New York minute of day to show it in the display zone. */
export function displayDelta(timezone: string, now: number = Date.now()): number {
  const ny = zoneOffsetMinutes(NEW_YORK, now, NO_OFFSET);
  return displayOffsetMinutes(timezone, now) - (Number.isNaN(ny) ? NEW_YORK_FALLBACK : ny);
}

/** "HH:MM" of a stored New York minute of day in the display zone. */
export function minuteToDisplay(minute: number, timezone: string, now: number = Date.now()): string {
  const m = mod(Math.round(minute) + displayDelta(timezone, now), DAY_MINUTES);
  return `${two(Math.floor(m / 60))}:${two(m % 60)}`;
}

/** The New York minute of day of an "HH:MM" typed in the display zone; missing parts read as 0. */
export function displayToMinute(text: string, timezone: string, now: number = Date.now()): number {
  const [h, mi] = text.split(':');
  const hours = Number.parseInt(h ?? '', 10);
  const minutes = Number.parseInt(mi ?? '', 10);
  const total = (Number.isFinite(hours) ? hours : 0) * 60 + (Number.isFinite(minutes) ? minutes : 0);
  return mod(total - displayDelta(timezone, now), DAY_MINUTES);
}

export interface HoverZone {
  zone: string;
  offsetMin: number;
  abbr: string;
}

function systemZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
}

function localAbbr(now: number): string {
  try {
    const part = new Intl.DateTimeFormat('en-US', { timeZoneName: 'short' })
      .formatToParts(now)
      .find((p) => p.type === 'timeZoneName');
    return part?.value || 'LOCAL';
  } catch {
    return 'LOCAL';
  }
}

/** The zone record the hover cards label their times with. */
export function hoverZoneOf(timezone: string, now: number = Date.now()): HoverZone {
  const entry = timeZoneEntry(timezone) ?? timeZoneEntry('local')!;
  const offsetMin = displayOffsetMinutes(entry.id, now);
  if (entry.id === 'local') return { zone: systemZone(), offsetMin, abbr: localAbbr(now) };
  return { zone: entry.zone ?? 'UTC', offsetMin, abbr: entry.abbr };
}
