// Per-day summaries of stored series, coverage and the per-root tally of stored tick days.

import type { Bar } from '../../zevirov/types';
import { holidayOf } from '../../zevirov/calendar';
import { dayNumberOfKey, shiftDayKey, weekdayOfDayNumber } from '../../zevirov/session';
import { tradingDayOf } from '../rolls';
import { datedCodeOf } from '../symbols';
import type { DaySummary, StoredDays } from './historyCache';

function summarize(
  contract: string,
  tf: string,
  bars: Iterable<Bar>,
  keep?: ReadonlySet<string>,
): DaySummary[] {
  const byDay = new Map<string, DaySummary>();
  for (const b of bars) {
    const day = tradingDayOf(b.time);
    if (keep && !keep.has(day)) continue;
    const s = byDay.get(day);
    if (!s) {
      byDay.set(day, {
        contract,
        tf,
        day,
        barCount: 1,
        volume: b.volume,
        firstT: b.time,
        lastT: b.time,
        complete: false,
      });
      continue;
    }
    s.barCount++;
    s.volume += b.volume;
    if (b.time < s.firstT) s.firstT = b.time;
    if (b.time > s.lastT) s.lastT = b.time;
  }
  return [...byDay.values()].sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0));
}

/** One summary per trading day of `bars` (16:00 New York roll), not yet complete, ascending by day. */
export function daySummariesOf(contract: string, tf: string, bars: readonly Bar[]): DaySummary[] {
  return summarize(contract, tf, bars);
}

/** Summaries of the bars of a time-keyed map, for the given trading days only. */
export function summariesForDays(
  barsByTime: ReadonlyMap<number, Bar>,
  contract: string,
  tf: string,
  days: ReadonlySet<string>,
): DaySummary[] {
  return summarize(contract, tf, barsByTime.values(), days);
}

/** The trading days the bars fall on. */
export function tradingDaysOf(bars: readonly Bar[]): Set<string> {
  const days = new Set<string>();
  for (const b of bars) days.add(tradingDayOf(b.time));
  return days;
}

/** Adds the bars whose time the map lacks; answers how many it added. */
export function addMissingBars(barsByTime: Map<number, Bar>, bars: readonly Bar[]): number {
  let added = 0;
  for (const b of bars) {
    if (barsByTime.has(b.time)) continue;
    barsByTime.set(b.time, b);
    added++;
  }
  return added;
}

export interface Coverage {
  /** Days that hold bars. */
  days: number;
  /** Trading days missing between the first and last stored day. */
  gaps: string[];
  firstDay: string | null;
  lastDay: string | null;
}

/**
 * Stored days and the weekdays missing between them; today's trading day and full
 * market closures are not gaps.
 */
export function coverageOf(
  entries: readonly Pick<DaySummary, 'day' | 'barCount'>[],
  todayKey: string,
): Coverage {
  const stored = new Set<string>();
  for (const e of entries) if (e.barCount > 0) stored.add(e.day);
  if (stored.size === 0) return { days: 0, gaps: [], firstDay: null, lastDay: null };
  const sorted = [...stored].sort();
  const firstDay = sorted[0];
  const lastDay = sorted[sorted.length - 1];
  const gaps: string[] = [];
  const last = dayNumberOfKey(lastDay);
  for (let n = dayNumberOfKey(firstDay) + 1, day = shiftDayKey(firstDay, 1); n < last; n++) {
    const weekday = weekdayOfDayNumber(n);
    if (
      weekday !== 0 &&
      weekday !== 6 &&
      !stored.has(day) &&
      day !== todayKey &&
      holidayOf(day)?.kind !== 'closed'
    ) {
      gaps.push(day);
    }
    day = shiftDayKey(day, 1);
  }
  return { days: sorted.length, gaps, firstDay, lastDay };
}

/**
 * Days, other than today's and empty ones, whose bar count and last bar time are as
 * previously recorded; the IB flush marks exactly these complete.
 */
export function unchangedDays(
  previousByDay: ReadonlyMap<string, Pick<DaySummary, 'barCount' | 'lastT'>>,
  summaries: readonly DaySummary[],
  todayKey: string,
): string[] {
  const days: string[] = [];
  for (const s of summaries) {
    if (s.day === todayKey || s.barCount <= 0) continue;
    const before = previousByDay.get(s.day);
    if (before && before.barCount === s.barCount && before.lastT === s.lastT) days.push(s.day);
  }
  return days;
}

export interface RootContractDays {
  /** Dated code, e.g. "ESU6". */
  code: string;
  /** YYYYMM. */
  contractMonth: string;
  days: number;
}

export interface RootSummary {
  root: string;
  days: number;
  /** Newest contract month first. */
  contracts: RootContractDays[];
  firstDay: string | null;
  lastDay: string | null;
}

const DATED_SERIES = /^([A-Z0-9]+):(\d{4}(?:0[1-9]|1[0-2]))$/;

/** Stored days per root across its dated contracts; most days first, then by root. */
export function rootSummaries(entries: readonly StoredDays[]): RootSummary[] {
  const byRoot = new Map<string, RootSummary>();
  for (const e of entries) {
    const m = DATED_SERIES.exec(e.contract);
    if (!m || !(e.days > 0)) continue;
    const [, root, contractMonth] = m;
    let s = byRoot.get(root);
    if (!s) byRoot.set(root, (s = { root, days: 0, contracts: [], firstDay: null, lastDay: null }));
    s.days += e.days;
    if (e.firstDay !== null && (s.firstDay === null || e.firstDay < s.firstDay)) s.firstDay = e.firstDay;
    if (e.lastDay !== null && (s.lastDay === null || e.lastDay > s.lastDay)) s.lastDay = e.lastDay;
    s.contracts.push({ code: datedCodeOf(root, contractMonth), contractMonth, days: e.days });
  }
  const list = [...byRoot.values()];
  for (const s of list) s.contracts.sort((a, b) => (a.contractMonth < b.contractMonth ? 1 : -1));
  return list.sort((a, b) => b.days - a.days || (a.root < b.root ? -1 : a.root > b.root ? 1 : 0));
}

/** "ES: 12 days (ESU6)", or "ES: 30 days (ESU6 12, ESM6 18)" across several contracts. */
export function rootSummaryLine(summary: RootSummary): string {
  const count = `${summary.days} ${summary.days === 1 ? 'day' : 'days'}`;
  const detail =
    summary.contracts.length === 1
      ? summary.contracts[0].code
      : summary.contracts.map((c) => `${c.code} ${c.days}`).join(', ');
  return `${summary.root}: ${count} (${detail})`;
}
