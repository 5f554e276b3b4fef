import { beforeEach, describe, expect, it } from 'vitest';
import type { Bar } from '../../zevirov/types';
import type { HistoryCache } from '../history/historyCache';
import { tempHistoryCache } from '../history/tempCache';
import { daySummariesOf } from '../history/summaries';
import { BARS_TF, type DaySeen } from '../ib/cache';
import { tradingDayOf, tradingDayStart } from '../rolls';
import { ibBackfill, ibLoadEstimate, type IbBackfillDeps, type IbWalkContract } from './ibBackfill';

const HOUR = 3_600_000;
// Wednesday 2026-07-15, 11:00 New York.
const NOW = Date.UTC(2026, 6, 15, 15);

const dayBars = (day: string): Bar[] =>
  Array.from({ length: 20 }, (_, k) => {
    const time = tradingDayStart(day) + k * HOUR;
    return { time, open: 5000, high: 5001, low: 4999, close: 5000, volume: 10 };
  });

/** IB's history as a table of contract month -> served trading days; one request answers the day before its end. */
function fakeIb(served: Record<string, string[]>, failOn?: number) {
  const asked: string[] = [];
  const barsRange = async (c: IbWalkContract, endMs: number): Promise<Bar[]> => {
    asked.push(`${c.contractMonth} ${tradingDayOf(endMs)}`);
    if (failOn !== undefined && asked.length === failOn)
      throw new Error('Historical data request pacing violation');
    const bars = (served[c.contractMonth] ?? [])
      .flatMap(dayBars)
      .filter((b) => b.time < endMs && b.time >= endMs - 26 * HOUR);
    if (bars.length === 0)
      throw new Error('Historical Market Data Service error message:HMDS query returned no data');
    return bars;
  };
  return { asked, barsRange };
}

const cacheOf = tempHistoryCache('ib-backfill');
let cache: HistoryCache;
beforeEach(() => {
  cache = cacheOf();
});

async function storeDays(key: string, days: string[], summaries: Map<string, DaySeen>) {
  const bars = days.flatMap(dayBars);
  await cache.upsertBars(key, BARS_TF, bars);
  const sums = daySummariesOf(key, BARS_TF, bars);
  await cache.upsertDaySummaries(sums);
  for (const s of sums) summaries.set(s.day, { barCount: s.barCount, lastT: s.lastT });
}

function deps(barsRange: IbBackfillDeps['barsRange'], summaries: Map<string, DaySeen>) {
  const sleeps: number[] = [];
  const texts: string[] = [];
  const chartBars = new Map<number, Bar>();
  const d: IbBackfillDeps = {
    cache,
    contract: { symbol: 'ES', exchange: 'CME', contractMonth: '202609' },
    inShell: true,
    nowMs: () => NOW,
    sleep: async (ms) => void sleeps.push(ms),
    health: () => 'live',
    barsRange,
    shouldStop: () => false,
    setText: (t) => texts.push(t),
    chartSummaries: summaries,
    addChartBars: (bars) => bars.forEach((b) => chartBars.set(b.time, b)),
  };
  return { d, sleeps, texts, chartBars };
}

const storedDays = async (key: string) =>
  (await cache.getDaySummaries(key, BARS_TF)).filter((s) => s.barCount > 0).map((s) => s.day);

describe('IB back-fill', () => {
  it('repairs the gap, walks back 12 s apart and ends exhausted at the edge of history', async () => {
    const summaries = new Map<string, DaySeen>();
    await storeDays('ES:202609', ['2026-07-09', '2026-07-13', '2026-07-14'], summaries);
    const ib = fakeIb({
      '202609': [
        '2026-07-01',
        '2026-07-02',
        '2026-07-03',
        '2026-07-06',
        '2026-07-07',
        '2026-07-08',
        '2026-07-10',
      ],
    });
    const { d, sleeps, texts, chartBars } = deps(ib.barsRange, summaries);
    const r = await ibBackfill(90, d);
    expect(r.done).toBe('exhausted');
    expect(r.daysAdded).toBe(6);
    expect(r.gapsFilled).toBe(1);
    expect(ib.asked[0]).toBe('202609 2026-07-11');
    expect(r.text).toMatch(
      /^Backfill stopped: IB served no data for 5 straight windows near 2026-06-2\d \(ES 202609\)\..*\(6 days added\.\) Repaired 1 gap\(s\) inside your history\.$/,
    );
    expect(texts[0]).toBe('Backfill starting...');
    expect(texts).toContain('Repairing gaps: 0 of 1 filled · 2026-07-10');
    expect(sleeps.every((ms) => ms === 12_000)).toBe(true);
    expect(sleeps.length).toBe(ib.asked.length - 1);
    expect(await storedDays('ES:202609')).toEqual([
      '2026-07-01',
      '2026-07-02',
      '2026-07-03',
      '2026-07-06',
      '2026-07-07',
      '2026-07-08',
      '2026-07-09',
      '2026-07-10',
      '2026-07-13',
      '2026-07-14',
    ]);
    expect(summaries.size).toBe(10);
    expect(chartBars.size).toBe(7 * 20);
    // A second run resumes before the earliest stored day.
    const again = fakeIb({});
    await ibBackfill(90, deps(again.barsRange, summaries).d);
    expect(again.asked[0]).toBe('202609 2026-06-30');
  });

  it('stops at the target, and starts the empty count again on entering an older contract', async () => {
    const nowJune = Date.UTC(2026, 5, 19, 22);
    const served = { '202609': ['2026-06-18', '2026-06-19'] };
    const first = deps(fakeIb(served).barsRange, new Map());
    first.d.nowMs = () => nowJune;
    expect((await ibBackfill(1, first.d)).text).toBe('Backfill complete: 1 days added.');
    // The next run resumes before the stored day: one more day, three empties, then the June contract.
    const ib = fakeIb(served);
    const { d } = deps(ib.barsRange, new Map());
    d.nowMs = () => nowJune;
    const r = await ibBackfill(30, d);
    expect(r.done).toBe('exhausted');
    expect(r.daysAdded).toBe(1);
    expect(ib.asked.filter((a) => a.startsWith('202609')).length).toBe(4);
    expect(ib.asked.filter((a) => a.startsWith('202606')).length).toBe(5);
  });

  it('ends on another IB error keeping what was stored, and refuses without a cache', async () => {
    const ib = fakeIb({ '202609': ['2026-07-13', '2026-07-14'] }, 3);
    const { d } = deps(ib.barsRange, new Map());
    const r = await ibBackfill(90, d);
    expect(r.text).toBe('Backfill error: Historical data request pacing violation');
    expect(await storedDays('ES:202609')).toEqual(['2026-07-13', '2026-07-14']);
    expect((await ibBackfill(5, { ...d, cache: null })).text).toBe(
      'Local history is unavailable, so a backfill cannot run.',
    );
    expect(ibLoadEstimate(90)).toBe('about 25 min to load');
    expect(ibLoadEstimate(1)).toBe('about 1 min to load');
  });
});
