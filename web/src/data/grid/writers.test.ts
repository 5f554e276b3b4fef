import { describe, expect, it } from 'vitest';
import type { Bar } from '../../zevirov/types';
import type { HistoryCache } from '../history/historyCache';
import { tempHistoryCache } from '../history/tempCache';
import { BarFlushQueue, LiveTradeStore } from './writers';

const MIN = 60_000;
const OPEN = Date.UTC(2026, 5, 16, 13, 30); // 09:30 New York
const bar = (time: number, close = 100): Bar => ({
  time,
  open: close,
  high: close,
  low: close,
  close,
  volume: 5,
});
const trade = (tMs: number, price = 5000, size = 1) => ({ tMs, price, size, s: 1 });

// Timers the test fires by hand.
function manualTimers() {
  const pending = new Set<() => void>();
  return {
    setTimer: (fn: () => void) => (pending.add(fn), fn),
    clearTimer: (id: unknown) => pending.delete(id as () => void),
    count: () => pending.size,
  };
}

const cacheOf = tempHistoryCache('grid-writers');

function failing(cache: HistoryCache, fail: { on: boolean }): HistoryCache {
  return new Proxy(cache, {
    get(target, prop, receiver) {
      const v = Reflect.get(target, prop, receiver);
      if (prop === 'upsertBars' || prop === 'upsertVap')
        return (...args: unknown[]) =>
          fail.on
            ? Promise.reject(new Error('disk full'))
            : (v as (...a: unknown[]) => Promise<void>).apply(target, args);
      return typeof v === 'function' ? v.bind(target) : v;
    },
  });
}

describe('LiveTradeStore', () => {
  it('never stores the first, partial minute of a stream', async () => {
    const cache = cacheOf();
    const store = new LiveTradeStore({ cache: async () => cache, ...manualTimers(), tickSizeOf: () => 0.25 });
    store.fold('ES:202609', 'a', [trade(OPEN + 40_000), trade(OPEN + MIN + 1), trade(OPEN + 2 * MIN + 1)]);
    await store.flush();
    const bars = await cache.getBars('ES:202609', 'tick-1m', 0, OPEN + 10 * MIN);
    expect(bars.map((b) => b.time)).toEqual([OPEN + MIN]);
    expect((await cache.getVap('ES:202609', 0, OPEN + 10 * MIN)).map((r) => r.t)).toEqual([OPEN + MIN]);
    expect(store.stats()['ES:202609']).toMatchObject({ minutesSaved: 1 });
  });

  it('writes a retired entry before the new one and keeps failed minutes for the next flush', async () => {
    const fail = { on: true };
    const cache = failing(cacheOf(), fail);
    const timers = manualTimers();
    const store = new LiveTradeStore({ cache: async () => cache, ...timers, tickSizeOf: () => 0.25 });
    store.fold('ES:202609', 'a', [trade(OPEN - MIN), trade(OPEN + 1), trade(OPEN + MIN + 1)]);
    store.fold('ES:202609', 'b', [
      trade(OPEN + 5 * MIN + 1),
      trade(OPEN + 6 * MIN + 1),
      trade(OPEN + 7 * MIN + 1),
    ]);
    await store.flush();
    expect(store.stats()['ES:202609'].lastError).toBe('disk full');
    expect(timers.count()).toBe(1);
    fail.on = false;
    await store.flush();
    const times = (await cache.getBars('ES:202609', 'tick-1m', 0, OPEN + 10 * MIN)).map((b) => b.time);
    expect(times).toEqual([OPEN, OPEN + 6 * MIN]);
    expect(store.stats()['ES:202609'].minutesSaved).toBe(2);
  });

  it('holds no more than the last hour once written', async () => {
    const cache = cacheOf();
    const store = new LiveTradeStore({ cache: async () => cache, ...manualTimers(), tickSizeOf: () => 0.25 });
    const trades = Array.from({ length: 120 }, (_, i) => trade(OPEN + i * MIN + 1));
    store.fold('ES:202609', 'a', trades);
    await store.flush();
    expect(store.stats()['ES:202609'].heldMinutes).toBe(61);
    store.fold('ES:202609', 'a', [trade(OPEN + 30 * MIN, 1)]);
    await store.flush();
    const bars = await cache.getBars('ES:202609', 'tick-1m', OPEN + 30 * MIN, OPEN + 30 * MIN);
    expect(bars[0].low).toBe(5000);
  });

  it('skips writes while disabled and loses nothing', async () => {
    const cache = cacheOf();
    const on = { v: false };
    const store = new LiveTradeStore({
      cache: async () => cache,
      ...manualTimers(),
      tickSizeOf: () => 0.25,
      enabled: () => on.v,
    });
    store.fold('ES:202609', 'a', [trade(OPEN + 1), trade(OPEN + MIN + 1), trade(OPEN + 2 * MIN + 1)]);
    await store.flush();
    expect(await cache.getBars('ES:202609', 'tick-1m', 0, OPEN + 9 * MIN)).toEqual([]);
    on.v = true;
    await store.flush();
    expect((await cache.getBars('ES:202609', 'tick-1m', 0, OPEN + 9 * MIN)).length).toBe(1);
  });
});

describe('BarFlushQueue', () => {
  it('writes bars and day summaries, keeping a stored complete flag', async () => {
    const cache = cacheOf();
    await cache.upsertDaySummaries([
      {
        contract: 'ES:202609',
        tf: '1m',
        day: '2026-06-16',
        barCount: 1,
        volume: 1,
        firstT: OPEN,
        lastT: OPEN,
        complete: true,
      },
    ]);
    const q = new BarFlushQueue({ cache: async () => cache, ...manualTimers() });
    q.note('ES:202609', [bar(OPEN), bar(OPEN + MIN)]);
    q.note('ES:202609', [bar(OPEN + MIN, 101)]);
    expect(q.pendingCount()).toBe(2);
    await q.flush();
    expect((await cache.getBars('ES:202609', '1m', 0, OPEN + 9 * MIN)).map((b) => b.close)).toEqual([
      100, 101,
    ]);
    const [s] = await cache.getDaySummaries('ES:202609', '1m');
    expect(s).toMatchObject({ day: '2026-06-16', barCount: 2, complete: true });
  });

  it('puts a failed batch back without overwriting newer bars', async () => {
    const fail = { on: true };
    const cache = failing(cacheOf(), fail);
    const timers = manualTimers();
    const q = new BarFlushQueue({ cache: async () => cache, ...timers });
    q.note('ES:202609', [bar(OPEN, 1)]);
    const flushing = q.flush();
    q.note('ES:202609', [bar(OPEN, 2)]);
    await flushing;
    expect(q.pendingCount()).toBe(1);
    fail.on = false;
    await q.flush();
    expect((await cache.getBars('ES:202609', '1m', 0, OPEN + MIN)).map((b) => b.close)).toEqual([2]);
  });
});
