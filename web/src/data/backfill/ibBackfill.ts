// The IB back-fill: first the gaps inside the chart's stored history, then a walk backwards
// through the contracts of the roll schedule, one trading day per request, spaced to respect
// IB's pacing, until the target, five empty answers in a row or the schedule's end.

import type { Bar } from '../../zevirov/types';
import type { HistoryCache } from '../history/historyCache';
import { coverageOf, daySummariesOf, tradingDaysOf } from '../history/summaries';
import { BARS_TF, type DaySeen } from '../ib/cache';
import { rollSchedule, tradingDayOf, type RollSegment } from '../rolls';

export const IB_SPACING_MS = 12_000;
export const EMPTY_WINDOWS_END = 5;
const DAY_MS = 86_400_000;
const CONNECTING_WAIT_MS = 2000;
export const BACKFILL_UNAVAILABLE = 'Local history is unavailable, so a backfill cannot run.';

export interface IbWalkContract {
  symbol: string;
  exchange: string;
  contractMonth: string;
}

export interface IbBackfillDeps {
  cache: HistoryCache | null;
  /** The chart's cache contract. */
  contract: IbWalkContract | null;
  inShell: boolean;
  nowMs(): number;
  sleep(ms: number): Promise<void>;
  /** The chart's IB health ("connecting" while IB reconnects). */
  health(): string;
  /** One day of one-minute bars ending at `endMs`; rejects with IB's text. */
  barsRange(contract: IbWalkContract, endMs: number): Promise<Bar[]>;
  shouldStop(): boolean;
  setText(text: string): void;
  /** The chart's per-day summaries; updated as days arrive. */
  chartSummaries: Map<string, DaySeen>;
  /** New bars of the chart's own contract (the chart adds the ones its map lacks). */
  addChartBars(bars: readonly Bar[]): void;
  /** Between requests (test-only setting; 12000 ms shipped). */
  spacingMs?: number;
}

export type WalkEnd = 'target' | 'exhausted' | 'schedule-end' | null;

export interface IbBackfillResult {
  ok: boolean;
  text: string;
  daysAdded: number;
  gapsFilled: number;
  barsAdded: number;
  done: WalkEnd;
}

interface WalkSegment extends RollSegment {
  entryCursorMs: number;
  key: string;
  /** Days of this contract that hold bars. */
  days: Set<string>;
}

const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));
const noData = (e: unknown) => errorText(e).toLowerCase().includes('hmds query returned no data');
const closeOf = (day: string): number => {
  const [y, m, d] = day.split('-').map(Number);
  return Date.UTC(y, m - 1, d, 21);
};

function localDate(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** "about <m> min to load" at one request per 12 s and 7 calendar days per 5 trading days. */
export function ibLoadEstimate(days: number): string {
  return `about ${Math.max(1, Math.round((((days * 7) / 5) * IB_SPACING_MS) / 60_000))} min to load`;
}

export async function ibBackfill(target: number, d: IbBackfillDeps): Promise<IbBackfillResult> {
  const result: IbBackfillResult = {
    ok: false,
    text: BACKFILL_UNAVAILABLE,
    daysAdded: 0,
    gapsFilled: 0,
    barsAdded: 0,
    done: null,
  };
  const { cache, contract } = d;
  if (!cache || !contract || !d.inShell) return result;
  const spacing = d.spacingMs ?? IB_SPACING_MS;
  d.setText('Backfill starting...');
  const now = d.nowMs();
  const today = tradingDayOf(now);
  const root = contract.symbol;
  const chartKey = `${root}:${contract.contractMonth}`;
  let schedule: RollSegment[];
  try {
    schedule = rollSchedule(root, tradingDayOf(now - (2 * target + 30) * DAY_MS), today)
      .segments.slice()
      .reverse();
  } catch {
    schedule = [];
  }
  const segments: WalkSegment[] = [];
  if (schedule.length === 0) {
    segments.push({
      contract: contract.contractMonth,
      fromDay: '0000-01-01',
      toDay: today,
      entryCursorMs: now,
      key: chartKey,
      days: new Set(),
    });
  }
  for (const s of schedule) {
    const key = `${root}:${s.contract}`;
    const end = s.toDay >= today ? now : closeOf(s.toDay);
    const days = new Set<string>();
    let earliest = Infinity;
    for (const sum of await cache.getDaySummaries(key, BARS_TF)) {
      if (sum.barCount <= 0) continue;
      days.add(sum.day);
      if (sum.day >= s.fromDay && sum.day <= s.toDay && sum.firstT < earliest) earliest = sum.firstT;
    }
    const entry = Number.isFinite(earliest) ? Math.min(earliest - 1, end) : end;
    segments.push({ ...s, entryCursorMs: entry, key, days });
  }
  if (schedule.length === 0) {
    for (const sum of await cache.getDaySummaries(chartKey, BARS_TF))
      if (sum.barCount > 0) segments[0].days.add(sum.day);
  }
  const daysOfKey = new Map(segments.map((s) => [s.key, s.days]));
  // The chart's own days count as stored even before its flush reaches the summaries.
  const chartDays = daysOfKey.get(chartKey) ?? new Set<string>();
  daysOfKey.set(chartKey, chartDays);
  for (const [day, s] of d.chartSummaries) if (s.barCount > 0) chartDays.add(day);

  // Stores one answer; answers the trading days that gained their first bars.
  const store = async (c: IbWalkContract, bars: Bar[]): Promise<string[]> => {
    const key = `${c.symbol}:${c.contractMonth}`;
    await cache.upsertBars(key, BARS_TF, bars);
    let first = Infinity;
    let last = -Infinity;
    for (const b of bars) {
      if (b.time < first) first = b.time;
      if (b.time > last) last = b.time;
    }
    const touched = tradingDaysOf(bars);
    const stored = await cache.getBars(key, BARS_TF, first - 36 * 3_600_000, last);
    const summaries = daySummariesOf(key, BARS_TF, stored)
      .filter((s) => touched.has(s.day))
      .map((s) => ({ ...s, complete: s.day < today }));
    await cache.upsertDaySummaries(summaries);
    const seen = daysOfKey.get(key) ?? new Set<string>();
    daysOfKey.set(key, seen);
    const fresh: string[] = [];
    for (const s of summaries) {
      if (s.barCount > 0 && !seen.has(s.day)) fresh.push(s.day);
      if (s.barCount > 0) seen.add(s.day);
    }
    if (key === chartKey) {
      d.addChartBars(bars);
      for (const s of summaries) d.chartSummaries.set(s.day, { barCount: s.barCount, lastT: s.lastT });
    }
    result.barsAdded += bars.length;
    return fresh;
  };

  // One request; no data is an empty answer, anything else ends the back-fill.
  const ask = async (c: IbWalkContract, endMs: number): Promise<Bar[]> => {
    try {
      return await d.barsRange(c, endMs);
    } catch (e) {
      if (noData(e)) return [];
      throw e;
    }
  };

  const repaired = () =>
    result.gapsFilled > 0 ? ` Repaired ${result.gapsFilled} gap(s) inside your history.` : '';
  try {
    // Gap repair, newest first.
    const gaps = coverageOf(
      [...d.chartSummaries].map(([day, s]) => ({ day, barCount: s.barCount })),
      today,
    ).gaps.reverse();
    for (let i = 0; i < gaps.length && !d.shouldStop(); i++) {
      if (d.health() === 'connecting') {
        await d.sleep(CONNECTING_WAIT_MS);
        if (d.shouldStop()) break;
      }
      d.setText(`Repairing gaps: ${result.gapsFilled} of ${gaps.length} filled · ${gaps[i]}`);
      const bars = await ask(contract, closeOf(gaps[i]));
      if (bars.length) await store(contract, bars);
      if ((d.chartSummaries.get(gaps[i])?.barCount ?? 0) > 0) result.gapsFilled++;
      if (i + 1 < gaps.length && !d.shouldStop()) await d.sleep(spacing);
    }

    // The walk.
    let segIndex = 0;
    let consecutiveEmpty = 0;
    let cursor = Math.min(now, segments[0].entryCursorMs);
    let done: WalkEnd = null;
    const place = (): boolean => {
      const before = segIndex;
      while (segIndex < segments.length && tradingDayOf(cursor) < segments[segIndex].fromDay) {
        segIndex++;
        if (segIndex < segments.length) cursor = segments[segIndex].entryCursorMs;
      }
      if (segIndex !== before) consecutiveEmpty = 0;
      return segIndex < segments.length;
    };
    if (!place()) done = 'schedule-end';
    if (result.gapsFilled > 0 || gaps.length > 0) {
      if (!done && !d.shouldStop()) await d.sleep(spacing);
    }
    while (!done && !d.shouldStop()) {
      while (d.health() === 'connecting' && !d.shouldStop()) await d.sleep(CONNECTING_WAIT_MS);
      if (d.shouldStop()) break;
      const seg = segments[segIndex];
      const c = { symbol: contract.symbol, exchange: contract.exchange, contractMonth: seg.contract };
      const bars = await ask(c, cursor);
      if (bars.length === 0) {
        cursor -= DAY_MS;
        consecutiveEmpty++;
      } else {
        const fresh = await store(c, bars);
        const first = bars.reduce((m, b) => Math.min(m, b.time), Infinity);
        cursor = Math.min(first - 1, cursor - 1);
        consecutiveEmpty = 0;
        result.daysAdded += fresh.filter((day) => day >= seg.fromDay && day <= seg.toDay).length;
      }
      if (result.daysAdded >= target) done = 'target';
      else if (!place()) done = 'schedule-end';
      else if (consecutiveEmpty >= EMPTY_WINDOWS_END) done = 'exhausted';
      const at = segments[Math.min(segIndex, segments.length - 1)];
      d.setText(
        `Backfill: ${result.daysAdded} of ${target} days · walking ${localDate(cursor)} (${root} ${at.contract})`,
      );
      if (!done && !d.shouldStop()) await d.sleep(spacing);
    }
    result.done = done;
    const n = result.daysAdded;
    const seg = segments[Math.min(segIndex, segments.length - 1)];
    result.text =
      done === 'target'
        ? `Backfill complete: ${n} days added.`
        : done === 'exhausted'
          ? `Backfill stopped: IB served no data for 5 straight windows near ${localDate(cursor)} (${root} ${seg.contract}). That is usually the edge of IB's history; if the connection was flaky, run Backfill again and it resumes from the cache. (${n} days added.)`
          : done === 'schedule-end'
            ? `Backfill covered the whole planned window: ${n} days added.`
            : `Backfill stopped (${n} days added).`;
    result.text += repaired();
    result.ok = true;
  } catch (e) {
    result.text = `Backfill error: ${errorText(e)}`;
  }
  d.setText(result.text);
  return result;
}
