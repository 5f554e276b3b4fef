// The page's route from a year of one-minute bars to its "Full day" profiles: trading days
// (16:00 New York roll), each day's session bars, one cached profile per day.
import { weekdayBars } from './weekdayBars.ts';
import { cachedZevirov } from '../src/zevirov/builder.ts';
import { groupSessions, sessionBars } from '../src/zevirov/session.ts';
import type { Bar, TradingDay, Zevirov, ZevirovConfig } from '../src/zevirov/types.ts';

export const NEW_YORK = 'America/New_York';
export const FULL_DAY: Partial<ZevirovConfig> = {
  tickSize: 0.25,
  pricePrecision: 2,
  periodMinutes: 30,
  sessionStartMinuteUtc: 1080,
  sessionEndMinuteUtc: 1020,
  sessionZone: NEW_YORK,
};

/** 250 weekdays of 23-hour sessions from Monday 2026-01-05. */
export function yearOfBars(): Bar[] {
  return weekdayBars(250, 23 * 60, 7);
}

/** Each day's "Full day" bars, in day order (days without bars left out). */
export function fullDayLists(days: readonly TradingDay[]): Bar[][] {
  const out: Bar[][] = [];
  for (let i = 0; i < days.length; i++) {
    const bars = sessionBars(days, i, 1080, 1020, NEW_YORK, true);
    if (bars.length > 0) out.push(bars);
  }
  return out;
}

/** The whole route; returns the profiles so that nothing is optimised away. */
export function pagePath(bars: readonly Bar[]): Zevirov[] {
  const days = groupSessions(bars, {}, 960);
  return fullDayLists(days).map((list) => cachedZevirov(list, FULL_DAY, 'Full day'));
}
