import { beforeEach, describe, expect, it } from 'vitest';
import type { Bar } from '../../zevirov/types';
import type { FetchResponse, DatabentoFetchArgs } from '../../native/databento';
import type { RthLiveStatus } from '../../native/rithmic';
import { planTickDays } from '../backfill/plan';
import type { HistoryCache } from '../history/historyCache';
import { tempHistoryCache } from '../history/tempCache';
import { tradingDayStart } from '../rolls';
import { databentoFill, resetDatabentoRange, rithmicFill, type DatabentoDeps } from './fills';
import { KnownGenerations } from './generations';

const NOW = Date.UTC(2026, 5, 17, 15, 0); // Wednesday 11:00 New York
const MIN = 60_000;
const cacheOf = tempHistoryCache('grid-fills');

async function completeAllBut(cache: HistoryCache, open: number) {
  const days = planTickDays({ root: 'ES', targetDays: 89, nowMs: NOW });
  await cache.upsertDaySummaries(
    days.slice(open).map((d) => ({
      contract: d.storeKey,
      tf: 'grid-tick-1m',
      day: d.day,
      barCount: 1,
      volume: 1,
      firstT: d.startMs,
      lastT: d.startMs,
      complete: true,
    })),
  );
  return days;
}

function databento(cache: HistoryCache, costs: string[], csv = 'ts_event,open,high,low,close,volume\n') {
  const calls: DatabentoFetchArgs[] = [];
  let cost = 0;
  const deps: DatabentoDeps = {
    cache: async () => cache,
    now: () => NOW,
    readKey: async () => ' db-key ',
    fetch: async (args): Promise<FetchResponse> => {
      calls.push(args);
      if (args.path === 'metadata.get_dataset_range')
        return { status: 200, body: JSON.stringify({ end: new Date(NOW - 10 * MIN).toISOString() }) };
      if (args.path === 'metadata.get_cost')
        return { status: 200, body: costs[Math.min(cost++, costs.length - 1)] };
      return { status: 200, body: csv };
    },
  };
  return { deps, calls };
}

beforeEach(() => resetDatabentoRange());

describe('databentoFill', () => {
  it.each([
    ['a price of 0.37 for 12 days', 11, ['0.37', '0'], '12 days would cost $0.37, not downloaded'],
    ['a price for today alone', 0, ['0.5'], '1 day would cost $0.50, not downloaded'],
    ['an empty price answer', 0, [''], 'Databento\'s price check answered ""'],
    ['a negative price answer', 0, ['-0.5'], 'Databento\'s price check answered "-0.5"'],
  ])('refuses %s and downloads nothing', async (_what, open, costs, error) => {
    const cache = cacheOf();
    await completeAllBut(cache, open);
    const { deps, calls } = databento(cache, costs);
    expect(await databentoFill('ES', () => {}, deps)).toEqual({ bars: [], error });
    expect(calls.some((c) => c.path === 'timeseries.get_range')).toBe(false);
    expect(calls.every((c) => c.key === 'db-key')).toBe(true);
  });

  it('downloads at a price of 0.00 and marks the whole days complete', async () => {
    const cache = cacheOf();
    const days = await completeAllBut(cache, 2);
    const [newest] = days;
    const t = newest.startMs + 30 * MIN;
    const csv = `ts_event,open,high,low,close,volume\n${t}000000,1,2,0.5,1.5,7\n`;
    const { deps, calls } = databento(cache, ['0.00'], csv);
    const notes: string[] = [];
    expect(await databentoFill('ES', (n) => notes.push(n), deps)).toEqual({ bars: [], reread: true });
    expect(notes).toEqual(['loading 3 days']);
    const ranges = calls.filter((c) => c.path === 'timeseries.get_range');
    expect(ranges.length).toBe(1); // today and the two days before it are one run
    const stored = await cache.getBars(newest.storeKey, 'grid-tick-1m', 0, NOW);
    expect(stored.map((b) => b.time)).toEqual([t]);
    const summaries = (await cache.getDaySummaries(newest.storeKey, 'grid-tick-1m')).filter((s) =>
      [days[0].day, days[1].day].includes(s.day),
    );
    expect(summaries.map((s) => [s.day, s.barCount, s.complete])).toEqual([
      [days[1].day, 0, true],
      [days[0].day, 1, true],
    ]);
  });

  it('fails without a key', async () => {
    const cache = cacheOf();
    const { deps } = databento(cache, ['0']);
    expect(await databentoFill('ES', () => {}, { ...deps, readKey: async () => '' })).toEqual({
      bars: [],
      error: 'no Databento key saved',
    });
  });
});

describe('rithmicFill', () => {
  const status = (gens: number[], systemName = 'Rithmic 01'): RthLiveStatus =>
    ({
      running: true,
      systemName,
      subs: gens.map((generation) => ({ generation })),
    }) as unknown as RthLiveStatus;

  it('stops a disk fill when its generation leaves the session', async () => {
    const cache = cacheOf();
    await completeAllBut(cache, 1);
    const answers = [status([5]), status([5]), status([])];
    const known = new KnownGenerations(async () => answers.shift() ?? status([]));
    const day = tradingDayStart('2026-06-16');
    const answer = await rithmicFill('ES', () => {}, 5, {
      cache: async () => cache,
      now: () => NOW,
      known,
      loadBars: async (): Promise<Bar[]> => [
        { time: day + MIN, open: 1, high: 1, low: 1, close: 1, volume: 1 },
      ],
      sleepUntil: async () => {},
    });
    expect(answer).toEqual({ bars: [], error: 'the Rithmic session changed, not kept' });
    expect(await cache.getBars('ES:202609', 'grid-tick-1m', 0, NOW)).toEqual([]);
  });

  it('keeps a test login’s bars in memory, whole minutes before the ask time only', async () => {
    const known = new KnownGenerations(async () => status([5], 'Rithmic Test'));
    const ask = NOW + MIN + 5000;
    const answer = await rithmicFill('ES', () => {}, 5, {
      cache: async () => cacheOf(),
      now: () => NOW,
      known,
      loadBars: async (_s, _e, start, end) => {
        expect([start, end]).toEqual([tradingDayStart('2026-06-17'), NOW]);
        return [NOW - MIN, NOW].map((time) => ({ time, open: 1, high: 1, low: 1, close: 1, volume: 1 }));
      },
      sleepUntil: async () => {},
    });
    expect(answer).toEqual({
      bars: [{ time: NOW - MIN, open: 1, high: 1, low: 1, close: 1, volume: 1 }],
      throughMs: ask,
    });
  });
});
