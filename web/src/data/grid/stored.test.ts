import { describe, expect, it } from 'vitest';
import type { Bar } from '../../zevirov/types';
import { tempHistoryCache } from '../history/tempCache';
import { tradingDayStart } from '../rolls';
import { readStoredSeries, windowFirstDay } from './stored';

const MIN = 60_000;
const bar = (time: number, close = 100): Bar => ({
  time,
  open: close,
  high: close,
  low: close,
  close,
  volume: 1,
});
const cacheOf = tempHistoryCache('grid-stored');

describe('windowFirstDay', () => {
  it.each([
    ['a Monday counts itself: the Tuesday 125 days back', '2026-06-15', '2026-02-10'],
    ['a Tuesday: the Wednesday 18 weeks back', '2026-06-16', '2026-02-11'],
    ['a Sunday does not count', '2026-06-14', '2026-02-09'],
  ])('%s', (_what, today, first) => {
    expect(windowFirstDay(today)).toBe(first);
  });
});

describe('readStoredSeries', () => {
  // 2026-06-17 (Wednesday): ES's September contract took over on Monday 2026-06-15.
  const now = Date.UTC(2026, 5, 17, 15, 0);
  const reign = tradingDayStart('2026-06-15');

  it('splices the earlier contracts before the roll and keeps the current one from its reign', async () => {
    const cache = cacheOf();
    await cache.upsertBars('ES:202606', 'tick-1m', [bar(reign - 10 * MIN, 1), bar(reign + MIN, 9)]);
    await cache.upsertBars('ES:202609', 'tick-1m', [bar(reign - 5 * MIN, 7), bar(reign + 2 * MIN, 2)]);
    await cache.upsertBars('ES:202609', 'grid-tick-1m', [bar(reign + 2 * MIN, 5), bar(reign + 3 * MIN, 3)]);
    const s = await readStoredSeries('ES', 'tick', { cache: async () => cache, now: () => now });
    expect(s.older.map((b) => b.close)).toEqual([1]);
    expect(s.front.map((b) => b.close)).toEqual([2, 3]);
    expect(s.reignFromMs).toBe(reign);
    expect(s).toMatchObject({ storeOn: true, shelf: 'tick' });

    // Without the earlier contract the current one covers the whole window.
    await cache.deleteSeries('ES:202606', 'tick-1m');
    const alone = await readStoredSeries('ES', 'tick', { cache: async () => cache, now: () => now });
    expect(alone).toMatchObject({ older: [], reignFromMs: null });
    expect(alone.front.map((b) => b.close)).toEqual([7, 2, 3]);
  });

  it('has no older part when the earlier contracts hold nothing, and takes the shelf with more days', async () => {
    const cache = cacheOf();
    const wed = Date.UTC(2026, 2, 4, 15, 0);
    await cache.upsertBars('ES:202603', '1m', [bar(wed - 86_400_000), bar(wed)]);
    await cache.upsertBars('ES:202603', 'tick-1m', [bar(wed)]);
    const s = await readStoredSeries('ES', null, { cache: async () => cache, now: () => wed + MIN });
    expect(s).toMatchObject({ older: [], reignFromMs: null, shelf: 'ib' });
    expect(s.front.length).toBe(2);
  });

  it('answers the empty series without a cache or a contract', async () => {
    const none = await readStoredSeries('ES', 'ib', { cache: async () => null, now: () => now });
    expect(none).toEqual({ older: [], front: [], reignFromMs: null, storeOn: false, shelf: 'ib' });
    const unknown = await readStoredSeries('QQQQ', 'tick', { cache: async () => cacheOf(), now: () => now });
    expect(unknown.storeOn).toBe(false);
  });
});
