// Which contract is the front month on a given day, and one continuous series out of
// the bars of successive contracts. Handover days follow fixed weekday rules on the UTC
// calendar (no exchange holidays), so a schedule is cheap enough to build on every call.

import type { Bar } from '../zevirov/types';
import {
  dayNumberOfKey,
  tradingDayKey,
  utcDayKey,
  weekdayOfDayNumber,
  zoneOffsetMinutes,
} from '../zevirov/session';
import { catalogRow, type RollFamily } from './catalog';

const DAY_MS = 86_400_000;
const MINUTE_MS = 60_000;

export interface RollSegment {
  /** Contract month YYYYMM. */
  contract: string;
  /** First and last day (inclusive) on which the contract is the front month. */
  fromDay: string;
  toDay: string;
}

export interface RollSchedule {
  root: string;
  rule: 'iqfeed-splice';
  ruleVersion: 1;
  segments: RollSegment[];
}

export interface RollBoundary {
  day: string;
  from: string;
  to: string;
}

export interface SpliceResult {
  bars: Bar[];
  boundaries: RollBoundary[];
}

const FAMILY_MONTHS: Readonly<Record<RollFamily, readonly number[]>> = {
  index: [3, 6, 9, 12],
  fx: [3, 6, 9, 12],
  treasury: [3, 6, 9, 12],
  'energy-cl': [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12],
  'energy-ng': [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12],
  'metal-gold': [2, 4, 6, 8, 12],
  'metal-mar5': [3, 5, 7, 9, 12],
};

const COVERED =
  'Covered today: the index quarterlies (ES, NQ, RTY, YM and micros), FX (6E, 6B, 6J), rates (ZB, ZN, ZF, ZT), metals (GC, MGC, SI, HG), and energy (CL, MCL, NG).';

/** Day number (days since 1970-01-01) of a UTC calendar date; month may run past 1..12. */
function dayNumber(year: number, month: number, day: number): number {
  return Date.UTC(year, month - 1, day) / DAY_MS;
}

function isWeekday(n: number): boolean {
  const w = weekdayOfDayNumber(n);
  return w !== 0 && w !== 6;
}

/** The day reached after stepping back over `count` weekdays from `day` (not counting `day`). */
function weekdaysBefore(day: number, count: number): number {
  let d = day;
  for (let passed = 0; passed < count;) if (isWeekday(--d)) passed++;
  return d;
}

function firstWeekdayOf(year: number, month: number): number {
  let d = dayNumber(year, month, 1);
  while (!isWeekday(d)) d++;
  return d;
}

/** The third `weekday` (0 = Sunday) of the month. */
function thirdOf(year: number, month: number, weekday: number): number {
  const first = dayNumber(year, month, 1);
  return first + ((weekday - weekdayOfDayNumber(first) + 7) % 7) + 14;
}

/** Day number of the handover into the contract of `month`/`year` under the family's rule. */
function handoverDay(family: RollFamily, year: number, month: number): number {
  switch (family) {
    case 'index':
      // The Monday before the third Friday.
      return thirdOf(year, month, 5) - 4;
    case 'fx':
      return weekdaysBefore(weekdaysBefore(thirdOf(year, month, 3), 2), 3);
    case 'treasury':
      return weekdaysBefore(firstWeekdayOf(year, month), 2);
    case 'energy-cl': {
      let d = dayNumber(year, month - 1, 25);
      while (!isWeekday(d)) d--;
      return weekdaysBefore(weekdaysBefore(d, 3), 3);
    }
    case 'energy-ng':
      return weekdaysBefore(weekdaysBefore(dayNumber(year, month, 1), 3), 3);
    case 'metal-gold':
    case 'metal-mar5':
      return weekdaysBefore(firstWeekdayOf(year, month), 3);
  }
}

/** Day of the month of the index handover (the Monday before the third Friday). */
export function indexHandoverDayOfMonth(year: number, month: number): number {
  return handoverDay('index', year, month) - dayNumber(year, month, 1) + 1;
}

/** The front-month segments of `root` that touch [fromDay, toDay], clamped to it. Throws a message. */
export function rollSchedule(root: string, fromDay: string, toDay: string): RollSchedule {
  const row = catalogRow(root);
  if (!row) throw new Error(`Unknown contract root '${root}'.`);
  const family = row.rollFamily;
  if (!family) throw new Error(`'${root}' has no confirmed roll schedule yet. ${COVERED}`);
  if (fromDay > toDay) throw new Error(`Bad day range: ${fromDay} .. ${toDay}.`);
  const lo = dayNumberOfKey(fromDay);
  const hi = dayNumberOfKey(toDay);
  const segments: RollSegment[] = [];
  if (Number.isFinite(lo) && Number.isFinite(hi)) {
    const firstYear = Number(fromDay.slice(0, 4)) - 1;
    const lastYear = Number(toDay.slice(0, 4)) + 1;
    let previousHandover = NaN;
    for (let year = firstYear; year <= lastYear; year++) {
      for (const month of FAMILY_MONTHS[family]) {
        const handover = handoverDay(family, year, month);
        const from = previousHandover;
        previousHandover = handover;
        if (!Number.isFinite(from)) continue;
        const to = handover - 1;
        if (to < lo || from > hi) continue;
        segments.push({
          contract: `${year}${String(month).padStart(2, '0')}`,
          fromDay: utcDayKey(Math.max(from, lo) * DAY_MS),
          toDay: utcDayKey(Math.min(to, hi) * DAY_MS),
        });
      }
    }
  }
  return { root, rule: 'iqfeed-splice', ruleVersion: 1, segments };
}

/** The page's trading day: the New York date, rolling at 16:00. */
export const tradingDayOf = (time: number): string => tradingDayKey(time, 960);

/**
 * One series from each segment's contract bars, with a boundary where each later
 * contract takes over. `barsByContractMonth` is keyed by YYYYMM.
 */
export function spliceRollBars(
  schedule: RollSchedule,
  barsByContractMonth: Readonly<Record<string, readonly Bar[]>> | ReadonlyMap<string, readonly Bar[]>,
  dayOf: (time: number) => string = tradingDayOf,
): SpliceResult {
  const barsOf = (contract: string): readonly Bar[] | undefined =>
    barsByContractMonth instanceof Map
      ? barsByContractMonth.get(contract)
      : Object.hasOwn(barsByContractMonth, contract)
        ? (barsByContractMonth as Readonly<Record<string, readonly Bar[]>>)[contract]
        : undefined;
  const bars: Bar[] = [];
  const boundaries: RollBoundary[] = [];
  schedule.segments.forEach((segment, i) => {
    if (i > 0)
      boundaries.push({
        day: segment.fromDay,
        from: schedule.segments[i - 1].contract,
        to: segment.contract,
      });
    const own = barsOf(segment.contract) ?? [];
    const kept = own.filter((b) => {
      const day = dayOf(b.time);
      return day >= segment.fromDay && day <= segment.toDay;
    });
    kept.sort((a, b) => a.time - b.time);
    for (const b of kept) bars.push(b);
  });
  return { bars, boundaries };
}

/** The instant a trading day begins: 16:00 New York on the calendar day before it. */
export function tradingDayStart(day: string): number {
  const n = dayNumberOfKey(day);
  if (!Number.isFinite(n)) return NaN;
  const wall = (n - 1) * DAY_MS + 16 * 60 * MINUTE_MS;
  const first = zoneOffsetMinutes('America/New_York', wall, -300);
  const shifted = wall - first * MINUTE_MS;
  const second = zoneOffsetMinutes('America/New_York', shifted, -300);
  return wall - second * MINUTE_MS;
}
