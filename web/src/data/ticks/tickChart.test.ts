import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Bar, VapSource } from '../../zevirov/types';
import type { HistoryCache } from '../history/historyCache';
import { tempHistoryCache } from '../history/tempCache';
import { tradingDayStart } from '../rolls';
import type { ChartDataSet } from '../sources';
import { fillDaysAbsorbing, TICK_TF } from '../backfill/fillDays';
import { planTickDays, type DayRequest } from '../backfill/plan';
import type { Trade } from './accumulator';
import { buildSpine } from '../ib/spine';
import { attachTickChart, TickChart, type TickChartDeps, type TradeSource } from './tickChart';
import { dispatch } from '../../native/bridge';

// Wednesday 2026-07-15, 10:30 New York.
const NOW = Date.UTC(2026, 6, 15, 14, 30);
const M = (k: number) => NOW + k * 60_000;
const trade = (minute: number, sec: number, price: number, size: number, s = 0): Trade => ({
  tMs: M(minute) + sec * 1000,
  price,
  size,
  s,
});

const cacheOf = tempHistoryCache('tick-chart');
let cache: HistoryCache;
let invoke: ReturnType<typeof vi.fn>;

beforeEach(() => {
  cache = cacheOf();
  invoke = vi.fn(async (cmd: string) => (cmd.endsWith('_release') ? 1 : null));
  vi.stubGlobal('window', { __bx: { label: 'chart-2', invoke } });
});
afterEach(() => vi.unstubAllGlobals());

function chart(extra: Partial<TickChartDeps> = {}, source: TradeSource = 'databento') {
  const seen = {
    data: null as ChartDataSet | null,
    vap: null as VapSource | null,
    lines: [] as string[],
    side: false,
  };
  const c = new TickChart({
    view: {
      setDataSet: (d) => (seen.data = d),
      setVap: (v) => (seen.vap = v),
      setHasSide: (on) => (seen.side = on),
      selectLastSession: () => undefined,
      setStatusLine: (t) => seen.lines.push(t),
      setLivePrice: () => undefined,
    },
    openCache: async () => cache,
    source: () => source,
    nowMs: () => NOW,
    owner: 'chart-2',
    ...extra,
  });
  return { c, seen };
}

async function goLive(c: TickChart, root = 'ES') {
  const view = await c.loadStoredTickDays(root, { allowEmpty: true });
  if (!view) throw new Error('no view');
  const live = await c.prepareLive(root, view, NOW);
  c.markSubscribed(live.storeKey);
  return live;
}

const cellsOf = (
  rows: { p: number; v: number; bv: number; av: number }[] | readonly unknown[] | null | undefined,
) =>
  (rows ?? []).map((r) => {
    const { p, v, bv, av } = r as { p: number; v: number; bv: number; av: number };
    return { p, v, bv, av };
  });

describe('live tick path on the history cache', () => {
  it('keeps the same bars and volume at price through flush, stop and reload, the forming minute included', async () => {
    const { c, seen } = chart();
    const live = await goLive(c);
    expect(live).toMatchObject({ symbol: 'ESU6', storeKey: 'ES:202609', todayKey: '2026-07-15' });
    c.routeBatch({
      storeKey: live.storeKey,
      generation: live.generation,
      trades: [trade(0, 1, 5000, 2, 1), trade(0, 30, 5000.25, 3, -1)],
    });
    c.routeBatch({
      storeKey: live.storeKey,
      generation: live.generation,
      trades: [trade(1, 5, 5000.5, 1, 1), trade(1, 6, 5000.5, 0)],
    });
    expect(seen.side).toBe(true);
    await c.flushTicks();
    // Minute 0 is finished and written; minute 1 still forms.
    expect(await cache.getVap('ES:202609', M(1), M(1))).toEqual([]);
    c.routeBatch({
      storeKey: live.storeKey,
      generation: live.generation,
      trades: [trade(1, 20, 5000.75, 4, -1)],
    });
    const before = [...c.liveBars.values()].sort((a, b) => a.time - b.time);
    const liveCells = cellsOf(seen.vap!.at(M(1)));
    await c.stopTradeFeed();
    expect(invoke).toHaveBeenCalledWith('db_live_release', { owner: 'chart-2' });
    expect(c.acc).toBeNull();

    const bars = await cache.getBars('ES:202609', TICK_TF, M(-10), M(10));
    expect(bars).toEqual(before);
    expect(cellsOf(await cache.getVap('ES:202609', M(1), M(1)))).toEqual(liveCells);
    expect(liveCells).toEqual([
      { p: 20002, v: 1, bv: 1, av: 0 },
      { p: 20003, v: 4, bv: 0, av: 4 },
    ]);
    // Reloaded: the same bars and cells.
    const view = await c.loadStoredTickDays('ES', { allowEmpty: true });
    expect(view && view.bars).toEqual(before);
    expect(view && view.byMinute.get(M(0))).toEqual([
      { p: 20000, v: 2, bv: 2, av: 0 },
      { p: 20001, v: 3, bv: 0, av: 3 },
    ]);
  });

  it('writes a running accumulator in full before a reconnect replaces it, and drops the old generation', async () => {
    const { c } = chart();
    const first = await goLive(c);
    c.routeBatch({
      storeKey: first.storeKey,
      generation: first.generation,
      trades: [trade(0, 1, 5000, 2, 1)],
    });
    const second = await goLive(c);
    expect(cellsOf(await cache.getVap('ES:202609', M(0), M(0)))).toEqual([{ p: 20000, v: 2, bv: 2, av: 0 }]);
    c.routeBatch({ storeKey: first.storeKey, generation: first.generation, trades: [trade(0, 2, 5001, 5)] });
    expect([c.guard.droppedBatches, c.guard.droppedTrades]).toEqual([1, 1]);
    // The new subscription's replay rebuilds the minute from its trades.
    expect(c.liveBars.get(M(0))).toBeUndefined();
    c.routeBatch({
      storeKey: second.storeKey,
      generation: second.generation,
      trades: [trade(0, 1, 5000, 2, 1), trade(0, 3, 5001, 5)],
    });
    expect(c.liveBars.get(M(0))!.volume).toBe(7);
  });

  it('puts a failed flush back unless newer, requeues its minutes and counts them', async () => {
    const { c } = chart();
    const live = await goLive(c);
    c.routeBatch({
      storeKey: live.storeKey,
      generation: live.generation,
      trades: [trade(0, 1, 5000, 2), trade(1, 1, 5000, 1), trade(2, 1, 5000, 1)],
    });
    const upsert = vi.spyOn(cache, 'upsertVap').mockRejectedValueOnce(new Error('database is locked'));
    const flushing = c.flushTicks();
    // A newer bar of minute 2 arrives while the write is out.
    c.routeBatch({ storeKey: live.storeKey, generation: live.generation, trades: [trade(2, 5, 5002, 1)] });
    await flushing;
    expect(c.unsaved).toBe(2);
    expect(c.unsavedLine).toBe('Live tick data: 2 minute(s) unsaved, retrying.');
    expect(c.changed.get(M(2))!.close).toBe(5002);
    expect(c.acc!.dirtyMinutes.has(M(0))).toBe(true);
    await c.flushTicks();
    expect(upsert).toHaveBeenCalledTimes(2);
    expect(c.unsaved).toBe(0);
    expect((await cache.getVap('ES:202609', M(0), M(1))).length).toBe(2);
  });

  it('reads stored days across a roll with today in the second segment, and says when nothing is stored', async () => {
    const { c, seen } = chart();
    expect(await c.loadStoredTickDays('ES')).toBe(false);
    expect(seen.lines.at(-1)).toBe('No stored tick days for ES yet. Run a fill above first.');
    // June contract: 2026-06-12; September (front from 06-15): 2026-07-14 and today so far.
    const bar = (time: number): Bar => ({ time, open: 1, high: 1, low: 1, close: 1, volume: 1 });
    const june = tradingDayStart('2026-06-12') + 3_600_000;
    const july = tradingDayStart('2026-07-14') + 3_600_000;
    await cache.upsertBars('ES:202606', TICK_TF, [bar(june)]);
    await cache.upsertBars('ES:202609', TICK_TF, [bar(july), bar(M(-5))]);
    await cache.upsertVap('ES:202609', [{ t: july, p: 4, v: 1, bv: 1, av: 0 }]);
    const day = (contract: string, d: string, t: number) => ({
      contract,
      tf: TICK_TF,
      day: d,
      barCount: 1,
      volume: 1,
      firstT: t,
      lastT: t,
      complete: true,
    });
    await cache.upsertDaySummaries([
      day('ES:202606', '2026-06-12', june),
      day('ES:202609', '2026-07-14', july),
    ]);
    const view = await c.loadStoredTickDays('ES', { paint: true });
    expect(view && view.bars.map((b) => b.time)).toEqual([june, july, M(-5)]);
    expect(view && [view.dayCount, view.lastDay, view.vapCount, view.hasSide]).toEqual([
      2,
      '2026-07-14',
      1,
      true,
    ]);
    expect(view && view.sessions.map((s) => s.key)).toEqual(['2026-06-12', '2026-07-14', '2026-07-15']);
    expect(seen.lines.at(-1)).toBe('Connected: 2 stored ES tick day(s) through 2026-07-14.');
    expect(seen.data).toMatchObject({ source: 'tick', name: 'ES · Databento', instrument: 'ES' });
    expect(seen.vap!.key).toBe('tick:ES:2:3:1:2026-07-14');

    const none = chart({ openCache: async () => null });
    expect(await none.c.loadStoredTickDays('ES')).toBe(false);
    expect(none.seen.lines).toEqual([
      'Local history is unavailable, so tick data cannot be read this session.',
    ]);
  });
});

describe('absorbing filled days into a live chart', () => {
  it('reads only the added days and ends equal to a full reload', async () => {
    const { c } = chart();
    await goLive(c);
    const requests = planTickDays({ root: 'ES', targetDays: 12, nowMs: NOW });
    const minuteBars = (r: DayRequest): Bar[] =>
      [1, 2, 3].map((h) => ({
        time: r.startMs + h * 3_600_000,
        open: 5000,
        high: 5001,
        low: 4999,
        close: 5000 + h,
        volume: h,
      }));
    const getBars = vi.spyOn(cache, 'getBars');
    const result = await fillDaysAbsorbing(requests, {
      fetchTrades: async (r) =>
        minuteBars(r).map((b) => ({ tMs: b.time + 5, price: b.close, size: b.volume, s: 1 })),
      fetchBars: async (r) => minuteBars(r),
      store: cache,
      tickSize: 0.25,
      absorb: () => c.absorbStoredDays('ES'),
    });
    expect(result.absorbs).toBe(3);
    // One window per added day, not the whole history on every absorb.
    expect(getBars.mock.calls.length).toBe(12);
    expect(c.liveLine).toBe('Live: ESU6 tick by tick, 12 stored day(s) behind it.');
    const incremental = await c.readAddedTickDays('ES');
    const full = await chart().c.loadStoredTickDays('ES');
    if (!incremental || !full) throw new Error('no view');
    expect(incremental.added).toEqual([]);
    const { bars, sessions, byMinute, dayCount, lastDay, vapCount, hasSide } = incremental;
    expect({ bars, sessions, byMinute, dayCount, lastDay, vapCount, hasSide }).toEqual(full);
    expect(c.liveBars.size).toBe(36);
    // The spliced spine equals grouping every bar afresh.
    expect(c.spine!.sessions).toEqual(buildSpine({ bars: c.liveBars }).sessions);
  });
});

describe('sweep span', () => {
  it('folds a far print into the bars but holds it from the sweep until a second one confirms it', async () => {
    const sweeps: number[][] = [];
    const { c } = chart();
    c.d.view.sweepIngestedSpan = (lo, hi, last) => sweeps.push([lo, hi, last]);
    const live = await goLive(c);
    c.caughtUp = true;
    const send = (trades: Trade[]) =>
      c.routeBatch({ storeKey: live.storeKey, generation: live.generation, trades });
    send([trade(0, 1, 5000, 1)]);
    send([trade(0, 2, 10000, 1)]);
    expect(c.liveBars.get(M(0))!.high).toBe(10000);
    send([trade(0, 3, 10000.25, 1)]);
    expect(sweeps).toEqual([
      [5000, 5000, 5000],
      [10000.25, 10000.25, 10000.25],
    ]);
  });
});

describe('status poll', () => {
  it('reports the stream, turns caught up once, then polls every fifth tick, and reconnects on a roll', async () => {
    let status: Record<string, unknown> = { running: true, connected: false, replayDone: false, subs: [] };
    invoke.mockImplementation(async (cmd: string) => (cmd === 'db_live_status' ? status : null));
    let now = NOW;
    const reconnect = vi.fn();
    const { c, seen } = chart({ nowMs: () => now, supportAddress: 'help@example.test' });
    c.d.view.reconnect = reconnect;
    const live = await goLive(c);
    const polls = () => invoke.mock.calls.filter(([cmd]) => cmd === 'db_live_status').length;
    status = { ...status, lastError: 'The gateway closed the connection.' };
    await c.pollStatus();
    expect([c.feedStatus, seen.lines.at(-1)]).toEqual([
      'reconnecting',
      'Live data stream lost. Reconnecting... (The gateway closed the connection.)',
    ]);
    status = { running: true, connected: true, subs: [{ storeKey: live.storeKey, replayDone: true }] };
    await c.pollStatus();
    expect([c.caughtUp, c.stage, c.feedStatus]).toEqual([true, null, 'ok']);
    expect(c.timeline.map((e) => e.label)).toEqual(['live']);
    const before = polls();
    for (let i = 0; i < 5; i++) await c.pollStatus();
    expect(polls() - before).toBe(1);
    status = { running: false, lastError: 'Gateway: auth failed', subs: [] };
    for (let i = 0; i < 5; i++) await c.pollStatus();
    expect(seen.lines.at(-1)).toBe(
      'Live data stream stopped: Gateway: auth failed. Disconnect and reconnect to try again, or email help@example.test',
    );
    expect(c.feedStatus).toBe('stopped');
    // Over the September roll (2026-09-14) the front contract is December's.
    status = { running: true, connected: true, subs: [] };
    now = Date.UTC(2026, 8, 15, 14);
    for (let i = 0; i < 5; i++) await c.pollStatus();
    expect(seen.lines.at(-1)).toBe('Contract rolled to ESZ6. Reconnecting...');
    expect(reconnect).toHaveBeenCalledTimes(1);
  });
});

describe('trade events', () => {
  it('routes both feeds to the chart while attached, pushes the price and releases on detach', async () => {
    const { c } = chart();
    const live = await goLive(c);
    const prices: number[] = [];
    c.d.view.setLivePrice = (p) => p && prices.push(p.price);
    const ticks: (() => void)[] = [];
    const detach = attachTickChart(c, {
      timers: { setInterval: (fn) => ticks.push(fn), clearInterval: () => undefined },
    });
    dispatch('bx-db-trades', {
      storeKey: live.storeKey,
      generation: live.generation,
      trades: [trade(0, 1, 5000, 1), { tMs: M(0), price: null, size: 1, s: 0 }],
    });
    dispatch('bx-rth-trades', {
      storeKey: live.storeKey,
      generation: live.generation,
      trades: [trade(0, 2, 5000.25, 2)],
    });
    expect(c.liveBars.get(M(0))).toMatchObject({ close: 5000.25, volume: 3 });
    ticks[0]();
    ticks[0]();
    expect(prices).toEqual([5000.25]);
    detach();
    dispatch('bx-db-trades', {
      storeKey: live.storeKey,
      generation: live.generation,
      trades: [trade(0, 3, 5001, 1)],
    });
    expect(c.liveBars.get(M(0))!.volume).toBe(3);
    expect(invoke).toHaveBeenCalledWith('rth_live_release', { owner: 'chart-2' });
    expect(invoke).toHaveBeenCalledWith('db_live_release', { owner: 'chart-2' });
  });
});

describe('watch-board entries', () => {
  const csv = `ts_event,open,high,low,close,volume\n${M(-3)}000000,1,2,0.5,1.5,9\n`;

  function scripted(costUsd: string) {
    invoke.mockImplementation(async (cmd: string, args: Record<string, unknown>) => {
      if (cmd !== 'databento_fetch') return null;
      if (args.path === 'metadata.get_cost') return { status: 200, body: costUsd };
      if (args.path === 'timeseries.get_range') return { status: 200, body: csv };
      return { status: 200, body: '{}' };
    });
  }

  it('takes a batch of another storeKey, clears on a new generation and fills once', async () => {
    scripted('0.00');
    const { c } = chart({ readKey: async () => 'db-key', availableEnd: async () => NOW });
    const entry = c.watchEntry('NQ:202609', 'NQ', 'NQU6');
    c.routeBatch({ storeKey: 'NQ:202609', generation: 7, trades: [trade(0, 1, 20000, 1)] });
    await vi.waitFor(() => expect(entry.filled).toBe(true));
    expect(entry.fillNote).toBe('ok, 1 bars');
    expect(entry.bars.size).toBe(2);
    const fetches = () =>
      invoke.mock.calls.filter(([cmd, a]) => cmd === 'databento_fetch' && a.path === 'timeseries.get_range')
        .length;
    c.routeBatch({ storeKey: 'NQ:202609', generation: 7, trades: [trade(0, 2, 20001, 1)] });
    expect(fetches()).toBe(1);
    c.routeBatch({ storeKey: 'NQ:202609', generation: 8, trades: [trade(1, 2, 20002, 1)] });
    expect(entry.bars.size).toBe(1);
    await vi.waitFor(() => expect(entry.filled).toBe(true));
    expect(fetches()).toBe(2);
  });

  it('buys nothing for a priced request: the row keeps its cached bars and live trades', async () => {
    scripted('1.37');
    await cache.upsertBars('NQ:202609', TICK_TF, [
      { time: M(-30), open: 1, high: 1, low: 1, close: 1, volume: 1 },
    ]);
    const { c } = chart({ readKey: async () => 'db-key', availableEnd: async () => NOW });
    const entry = c.watchEntry('NQ:202609', 'NQ', 'NQU6');
    await c.fillWatchEntry(entry);
    expect(invoke.mock.calls.some(([, a]) => a?.path === 'timeseries.get_range')).toBe(false);
    expect(entry.bars.size).toBe(1);
    expect(entry.fillNote).toBe('ok, 1 bars from the cache (download not free: $1.37)');
    const nokey = chart({ readKey: async () => '' });
    const e2 = nokey.c.watchEntry('NQ:202609', 'NQ', 'NQU6');
    await nokey.c.fillWatchEntry(e2);
    expect(e2.fillNote).toBe('no Databento key at fill time');
  });

  it('fills from Rithmic time bars', async () => {
    invoke.mockImplementation(async (cmd: string) =>
      cmd === 'rth_load_time_bars'
        ? [{ time: M(-2), open: 1, high: 2, low: 1, close: 2, volume: 3, bidVolume: 1, askVolume: 2 }]
        : null,
    );
    const { c } = chart({}, 'rithmic');
    const entry = c.watchEntry('NQ:202609', 'NQ', 'NQU6');
    await c.fillWatchEntry(entry);
    expect(entry.fillNote).toBe('ok, 1 bars');
    expect(invoke).toHaveBeenCalledWith(
      'rth_load_time_bars',
      expect.objectContaining({ symbol: 'NQU6', exchange: 'CME', endMs: M(0) }),
    );
  });
});
