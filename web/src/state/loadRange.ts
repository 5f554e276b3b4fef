// Which loaded trading days a chart shows, by the user's load-range setting.
import { dayNumberOfKey, shiftDayKey, tradingDayKey, weekdayOfDayNumber } from '../zevirov/session';
import { isPlainObject } from './storage';

export type LoadRangeMode = 'all' | 'week' | 'month' | '2months' | 'custom';

export interface LoadRange {
  mode: LoadRangeMode;
  start?: string;
  end?: string;
}

const MODES: readonly string[] = ['all', 'week', 'month', '2months', 'custom'];
// The reference day rolls with the evening session open, not at the 16:00 close.
const REFERENCE_ROLL_MINUTE = 18 * 60;
const EARLIEST = '0000-01-01';

function pad(n: number, width: number): string {
  return String(n).padStart(width, '0');
}

function bounds(range: unknown, now: number): { lo: string; hi: string | null } | null {
  if (!isPlainObject(range) || typeof range.mode !== 'string' || !MODES.includes(range.mode)) return null;
  const mode = range.mode as LoadRangeMode;
  if (mode === 'all') return null;
  if (mode === 'custom') {
    const start = typeof range.start === 'string' && range.start !== '' ? range.start : EARLIEST;
    const end = typeof range.end === 'string' && range.end !== '' ? range.end : null;
    return { lo: start, hi: end };
  }
  const ref = tradingDayKey(now, REFERENCE_ROLL_MINUTE);
  if (mode === 'week') {
    const monday = (weekdayOfDayNumber(dayNumberOfKey(ref)) + 6) % 7;
    return { lo: shiftDayKey(ref, -monday), hi: null };
  }
  if (mode === 'month') return { lo: `${ref.slice(0, 8)}01`, hi: null };
  // Two calendar months back on the same day number; Date rolls an impossible date forward.
  const y = Number(ref.slice(0, 4));
  const m = Number(ref.slice(5, 7));
  const d = Number(ref.slice(8, 10));
  const t = new Date(Date.UTC(y, m - 3, d));
  return {
    lo: `${pad(t.getUTCFullYear(), 4)}-${pad(t.getUTCMonth() + 1, 2)}-${pad(t.getUTCDate(), 2)}`,
    hi: null,
  };
}

/** The sessions inside the load range; the list itself when the range filters nothing. */
export function filterByLoadRange<S extends { key: string }>(
  sessions: readonly S[],
  loadRange: unknown,
  now: number,
): readonly S[] {
  const b = bounds(loadRange, now);
  if (!b) return sessions;
  const { lo, hi } = b;
  return sessions.filter((s) => s.key >= lo && (hi === null || s.key <= hi));
}
