// The trading day that battle plans belong to: weekends and full closures roll forward.
import { holidayOf } from '../zevirov/calendar';
import { dayNumberOfKey, shiftDayKey, tradingDayKey, weekdayOfDayNumber } from '../zevirov/session';

const ROLL_MINUTE = 16 * 60;

export function planDayOf(instant: number): string {
  let key = tradingDayKey(instant, ROLL_MINUTE);
  for (let i = 0; i < 7; i++) {
    const wd = weekdayOfDayNumber(dayNumberOfKey(key));
    if (wd !== 0 && wd !== 6 && holidayOf(key)?.kind !== 'closed') break;
    key = shiftDayKey(key, 1);
  }
  return key;
}
