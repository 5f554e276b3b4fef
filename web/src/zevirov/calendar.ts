// Exchange calendar: holidays and early closes, and what the page tells the user
// while the market is shut. Weekdays and minutes are New York wall-clock time.

import { dayNumberOfKey, newYorkOffsetMs, shiftDayKey, utcDayKey, weekdayOfDayNumber } from './clock';

export interface HolidayEntry {
  /** YYYY-MM-DD, a New York date. */
  date: string;
  name: string;
  /** "halt": early close that day; "closed": no trading that day. */
  kind: 'halt' | 'closed';
  /** New York minute of day of the early close; 780 (13:00) when absent. */
  haltMinEt?: number;
}

// Further years are appended here as the exchange publishes them.
export const holidayCalendar: readonly HolidayEntry[] = [
  { date: '2026-09-07', name: 'Labor Day', kind: 'halt', haltMinEt: 780 },
  { date: '2026-11-26', name: 'Thanksgiving', kind: 'halt', haltMinEt: 780 },
  { date: '2026-11-27', name: 'Thanksgiving Friday', kind: 'halt', haltMinEt: 795 },
  { date: '2026-12-24', name: 'Christmas Eve', kind: 'halt', haltMinEt: 795 },
  { date: '2026-12-25', name: 'Christmas Day', kind: 'closed' },
  { date: '2027-01-01', name: "New Year's Day", kind: 'closed' },
  { date: '2027-01-18', name: 'Martin Luther King Jr. Day', kind: 'halt', haltMinEt: 780 },
  { date: '2027-02-15', name: 'Presidents Day', kind: 'halt', haltMinEt: 780 },
  { date: '2027-03-26', name: 'Good Friday', kind: 'closed' },
  { date: '2027-05-31', name: 'Memorial Day', kind: 'halt', haltMinEt: 780 },
  { date: '2027-06-18', name: 'Juneteenth (observed)', kind: 'halt', haltMinEt: 780 },
  { date: '2027-07-05', name: 'Independence Day (observed)', kind: 'halt', haltMinEt: 780 },
  { date: '2027-09-06', name: 'Labor Day', kind: 'halt', haltMinEt: 780 },
  { date: '2027-11-25', name: 'Thanksgiving', kind: 'halt', haltMinEt: 780 },
  { date: '2027-11-26', name: 'Thanksgiving Friday', kind: 'halt', haltMinEt: 795 },
  { date: '2027-12-24', name: 'Christmas Day (observed)', kind: 'closed' },
];

const byDate = new Map(holidayCalendar.map((e) => [e.date, e]));

/** The calendar entry of a New York date, if it has one. */
export function holidayOf(key: string): HolidayEntry | undefined {
  return byDate.get(key);
}

export type MarketClosedReason = 'weekend' | 'holiday' | 'break';

export interface MarketClosedStatus {
  reason: MarketClosedReason;
  title: string;
  line: string;
  holiday?: HolidayEntry;
}

const WEEKEND_LINE =
  'Markets are closed for the weekend. No live data until Sunday 6:00 PM ET. Your stored days are shown.';
const BREAK_LINE =
  'Markets are on the daily break (5:00 to 6:00 PM ET). Live data returns when trading does.';
const HOLIDAY_LINE = 'Markets are closed for an exchange holiday. Your stored days are shown.';
const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];

const DEFAULT_HALT_MINUTE = 780;
const PAUSE_START = 1020;
const REOPEN_MINUTE = 1080;

function weekdayName(key: string): string {
  return WEEKDAYS[weekdayOfDayNumber(dayNumberOfKey(key))];
}

function holidayStatus(entry: HolidayEntry, today: string): MarketClosedStatus {
  let reopen = entry.date;
  for (let i = 0; i < 8; i++) {
    const weekday = weekdayOfDayNumber(dayNumberOfKey(reopen));
    if (weekday === 5 || weekday === 6) reopen = shiftDayKey(reopen, 7 - weekday);
    else if (holidayOf(shiftDayKey(reopen, 1))?.kind === 'closed') reopen = shiftDayKey(reopen, 1);
    else break;
  }
  const when = reopen === today ? 'tonight' : weekdayName(reopen);
  const sessionDay = weekdayName(shiftDayKey(reopen, 1));
  const halt = entry.kind === 'halt';
  const opening = halt ? `Futures closed early for ${entry.name}` : `Futures are closed for ${entry.name}`;
  return {
    reason: 'holiday',
    title: halt ? `Market closed early (${entry.name})` : `Market closed (${entry.name})`,
    line: `${opening}. Trading reopens ${when} at 6:00 PM ET, the start of ${sessionDay}'s session. Your stored days are shown.`,
    holiday: entry,
  };
}

/** Why the market is shut at `instant`, or null while it trades. */
export function marketClosedStatus(instant: number): MarketClosedStatus | null {
  const local = instant + newYorkOffsetMs(instant);
  const today = utcDayKey(local);
  const weekday = weekdayOfDayNumber(Math.floor(local / 86_400_000));
  const m = Math.floor((((local % 86_400_000) + 86_400_000) % 86_400_000) / 60_000);
  if (weekday === 6 || (weekday === 5 && m >= PAUSE_START) || (weekday === 0 && m < REOPEN_MINUTE)) {
    return { reason: 'weekend', title: 'Market closed (weekend)', line: WEEKEND_LINE };
  }
  const entry = holidayOf(today);
  if (
    entry &&
    m < REOPEN_MINUTE &&
    (entry.kind === 'closed' || m >= (entry.haltMinEt ?? DEFAULT_HALT_MINUTE))
  ) {
    return holidayStatus(entry, today);
  }
  if (m >= PAUSE_START) {
    const tomorrow = holidayOf(shiftDayKey(today, 1));
    if (tomorrow?.kind === 'closed') return holidayStatus(tomorrow, today);
    if (weekday >= 1 && weekday <= 4 && m < REOPEN_MINUTE) {
      return { reason: 'break', title: 'Market closed (daily pause)', line: BREAK_LINE };
    }
  }
  return null;
}

/** The user's line for a closed-market reason; a holiday is named when `instant` falls on one. */
export function closedMessage(reason: string, instant: number = Date.now()): string {
  if (reason === 'weekend') return WEEKEND_LINE;
  if (reason === 'break') return BREAK_LINE;
  const status = marketClosedStatus(instant);
  return status?.reason === 'holiday' ? status.line : HOLIDAY_LINE;
}
