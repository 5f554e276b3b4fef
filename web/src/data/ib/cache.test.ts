import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Bar } from '../../zevirov/types';
import { historyCacheOver, type HistoryCache } from '../history/historyCache';
import { daySummariesOf } from '../history/summaries';
import { NodeSqlDatabase } from '../history/testSqlite';
import {
  cacheLineText,
  flushIbCache,
  loadContinuousDepth,
  newChartCacheState,
  reloadDaySummaries,
} from './cache';

const MIN = 60_000;
const DAY = 86_400_000;
// Trading day 2026-03-11 opens at 16:00 New York on the 10th.
const OPEN = Date.UTC(2026, 2, 10, 20, 0);
const NOW = OPEN + 3 * DAY + 60 * MIN;

const bar = (time: number, close = 5000): Bar => ({
  time,
  open: close,
  high: close,
  low: close,
  close,
  volume: 1,
});

function stateOver(cache: HistoryCache) {
  const s = newChartCacheState();
  s.cache = cache;
  s.contract = 'ES:202606';
  return s;
}

afterEach(() => vi.unstubAllGlobals());

describe('flushIbCache', () => {
  it('puts failed writes back unless a newer bar of the minute arrived, and counts them unsaved', async () => {
    const real = historyCacheOver(NodeSqlDatabase.load());
    let fail = true;
    let during: (() => void) | undefined;
    const cache = {
      ...real,
      writeDays: async (...a: Parameters<HistoryCache['writeDays']>) => {
        during?.();
        if (fail) throw new Error('database is locked');
        return real.writeDays(...a);
      },
      getBars: real.getBars.bind(real),
      getDaySummaries: real.getDaySummaries.bind(real),
    } as HistoryCache;
    const state = stateOver(cache);
    const map = new Map<number, Bar>();
    for (const b of [bar(OPEN), bar(OPEN + MIN)]) {
      map.set(b.time, b);
      state.pending.set(b.time, b);
    }
    const newer = bar(OPEN + MIN, 5001);
    during = () => {
      state.pending.set(newer.time, newer);
      map.set(newer.time, newer);
    };
    expect(await flushIbCache(state, map, NOW)).toBe(true);
    expect(state.unsaved).toBe(2);
    expect(state.pending.get(OPEN + MIN)).toBe(newer);
    expect(cacheLineText({ days: 1, gaps: 0 }, state.unsaved)).toBe(
      'Local history: 1 day cached · no gaps · 2 bars unsaved, retrying',
    );

    fail = false;
    during = undefined;
    await flushIbCache(state, map, NOW);
    expect([state.unsaved, state.pending.size]).toEqual([0, 0]);
    const stored = await real.getBars('ES:202606', '1m', 0, NOW);
    expect(stored.map((b) => b.close)).toEqual([5000, 5001]);
    expect(state.health).toEqual({ days: 1, gaps: 0 });
  });

  it('writes a day and its summary together: a failure keeps neither and retries both', async () => {
    let fail = true;
    const db = NodeSqlDatabase.load(':memory:', {
      beforeRun: (query) => {
        if (fail && query.includes('day_summary')) throw new Error('disk I/O error');
      },
    });
    const cache = historyCacheOver(db);
    const state = stateOver(cache);
    const map = new Map<number, Bar>();
    for (let i = 0; i < 150; i++) {
      const b = bar(OPEN + i * MIN);
      map.set(b.time, b);
      state.pending.set(b.time, b);
    }
    await flushIbCache(state, map, NOW);
    expect(await cache.getBars('ES:202606', '1m', 0, NOW)).toEqual([]);
    expect(state.unsaved).toBe(150);

    fail = false;
    await flushIbCache(state, map, NOW);
    expect(await cache.getBars('ES:202606', '1m', 0, NOW)).toHaveLength(150);
    expect((await cache.getDaySummaries('ES:202606', '1m')).map((s) => [s.day, s.barCount])).toEqual([
      ['2026-03-11', 150],
    ]);
    expect(state.unsaved).toBe(0);
  });

  it('marks a finished day complete once a flush finds it unchanged; today never', async () => {
    const cache = historyCacheOver(NodeSqlDatabase.load());
    const state = stateOver(cache);
    const map = new Map<number, Bar>();
    const add = (b: Bar) => {
      map.set(b.time, b);
      state.pending.set(b.time, b);
    };
    add(bar(OPEN));
    add(bar(OPEN + 3 * DAY));
    await flushIbCache(state, map, NOW);
    const complete = async () =>
      (await cache.getDaySummaries('ES:202606', '1m')).map((s) => [s.day, s.complete]);
    expect(await complete()).toEqual([
      ['2026-03-11', false],
      ['2026-03-14', false],
    ]);
    add(bar(OPEN));
    add(bar(OPEN + 3 * DAY + MIN));
    await flushIbCache(state, map, NOW);
    expect(await complete()).toEqual([
      ['2026-03-11', true],
      ['2026-03-14', false],
    ]);
    expect(state.health).toEqual({ days: 2, gaps: 2 });
  });
});

describe('loadContinuousDepth', () => {
  it("splices the earlier contract's cached bars in front and marks the roll", async () => {
    vi.stubGlobal('window', { __bx: { label: 'main', invoke: async () => null } });
    const cache = historyCacheOver(NodeSqlDatabase.load());
    const state = stateOver(cache);
    const now = Date.UTC(2026, 2, 20, 15, 0);
    // Nothing of the earlier contract stored: no depth, so the chart keeps its own early days.
    await loadContinuousDepth(state, ['ES'], now);
    expect(state.depth).toBeNull();
    // ESM6 took over from ESH6 on Monday 2026-03-16 (the Monday before the third Friday).
    const before = Date.UTC(2026, 2, 12, 15, 0);
    await cache.upsertBars('ES:202603', '1m', [bar(before, 4900)]);
    await cache.upsertDaySummaries([
      {
        contract: 'ES:202603',
        tf: '1m',
        day: '2026-03-12',
        barCount: 1,
        volume: 1,
        firstT: before,
        lastT: before,
        complete: true,
      },
    ]);
    await loadContinuousDepth(state, ['ES'], now);
    expect(state.depth?.key).toBe('ES:202606');
    expect(state.depth?.bars.map((b) => b.close)).toEqual([4900]);
    expect(state.boundaries.at(-1)).toEqual({ day: '2026-03-16', from: '202603', to: '202606' });
    expect(state.depthRows).toEqual({
      reignFromDay: '2026-03-16',
      rows: [{ day: '2026-03-12', barCount: 1 }],
    });
    expect(cacheLineText(state.health, 0)).toBe(
      'Local history: 1 day cached (continuous, all contracts) · no gaps',
    );

    await loadContinuousDepth(state, ['NQ'], now);
    expect([state.depth, state.boundaries, state.depthRows]).toEqual([null, [], null]);
  });
});

describe('reloadDaySummaries', () => {
  it('drops the days a clear deleted from the summaries, the cache line and the gaps', async () => {
    const cache = historyCacheOver(NodeSqlDatabase.load());
    const state = stateOver(cache);
    // A day from the year before, then three days in a row.
    const old = Date.UTC(2025, 1, 4, 15, 0);
    const days = [old, OPEN + 60 * MIN, OPEN + DAY + 60 * MIN, OPEN + 2 * DAY + 60 * MIN];
    await cache.upsertBars(
      'ES:202606',
      '1m',
      days.map((t) => bar(t)),
    );
    await cache.upsertDaySummaries(
      daySummariesOf(
        'ES:202606',
        '1m',
        days.map((t) => bar(t)),
      ),
    );
    await reloadDaySummaries(state, NOW);
    expect([...state.summaries.keys()]).toEqual(['2025-02-04', '2026-03-11', '2026-03-12', '2026-03-13']);
    expect(cacheLineText(state.health, 0)).toMatch(/^Local history: 4 days cached · \d+ gaps$/);

    await cache.purgeBefore('2025-03-13', Date.UTC(2025, 2, 12, 20), 'bars');
    await reloadDaySummaries(state, NOW);
    expect([...state.summaries.keys()]).toEqual(['2026-03-11', '2026-03-12', '2026-03-13']);
    expect(cacheLineText(state.health, 0)).toBe('Local history: 3 days cached · no gaps');
  });
});

describe('cacheLineText', () => {
  it.each([
    [null, 0, null],
    ['unavailable' as const, 3, 'Local history: unavailable (live only this session).'],
    [{ days: 12, gaps: 1 }, 1, 'Local history: 12 days cached · 1 gap · 1 bar unsaved, retrying'],
    [{ days: 0, gaps: 0 }, 0, 'Local history: 0 days cached · no gaps'],
  ])('%j', (health, unsaved, text) => {
    expect(cacheLineText(health, unsaved)).toBe(text);
  });
});
