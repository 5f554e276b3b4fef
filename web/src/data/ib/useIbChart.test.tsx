// Runs under Node with a DOM of its own: the SQLite adapter locates the shell's schema by a
// file URL, which Vitest's jsdom environment rewrites to an http one.
// @ts-expect-error jsdom ships without type declarations and only this test needs it
import { JSDOM as UntypedJsdom } from 'jsdom';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Bar } from '../../zevirov/types';
import { dispatch } from '../../native/bridge';
import type { ChartBar } from '../../native/ib';
import { historyCacheOver, resetHistoryCache } from '../history/historyCache';
import { NodeSqlDatabase } from '../history/testSqlite';
import type { ChartDataSet } from '../sources';
import { newChartCacheState } from './cache';
import { ibFeedHolds, resetIbClientState } from './client';
import { HINT_REFUSED, useIbChart, type IbChartInputs, type LivePrice } from './useIbChart';

const MIN = 60_000;
// Friday 2026-06-12, 14:00 UTC: ESM6 is the front month until Monday 2026-06-15.
const T0 = Date.UTC(2026, 5, 12, 14, 0);

const chartBar = (time: number, close: number): ChartBar => ({
  time,
  open: close,
  high: close + 0.25,
  low: close - 0.25,
  close,
  volume: 5,
});
const toBar = (c: ChartBar): Bar => c as Bar;

type Reply = (args: Record<string, unknown>) => unknown;

interface Shell {
  calls: [string, Record<string, unknown>][];
  on: Record<string, Reply>;
}

function installShell(): Shell {
  const shell: Shell = {
    calls: [],
    on: {
      ib_direct_connect: () => ({
        connected: true,
        server_version: 176,
        connection_time: null,
        feeds: [],
        tickers: [],
      }),
      ib_bars: (a) => ({ contract: `ES:${a.contractMonth}`, status: 'loading', count: 0, bars: [] }),
      ib_ticks: () => null,
      ib_release: () => null,
      ib_direct_disconnect: () => null,
    },
  };
  window.__bx = {
    label: 'chart-2',
    invoke: async (cmd, args) => {
      shell.calls.push([cmd, args]);
      const reply = shell.on[cmd];
      if (!reply) throw new Error(`unexpected ${cmd}`);
      return reply(args);
    },
  };
  return shell;
}

const JSDOM = UntypedJsdom as new (html: string) => { window: Window & typeof globalThis };

let db: NodeSqlDatabase;
let act: typeof import('@testing-library/react').act;
let renderHook: typeof import('@testing-library/react').renderHook;

beforeAll(async () => {
  const dom = new JSDOM('<!doctype html><html><body></body></html>');
  Object.assign(globalThis, {
    window: dom.window,
    document: dom.window.document,
    navigator: dom.window.navigator,
    HTMLElement: dom.window.HTMLElement,
    IS_REACT_ACT_ENVIRONMENT: true,
  });
  ({ act, renderHook } = await import('@testing-library/react'));
});

function setup(overrides: Partial<IbChartInputs> = {}) {
  const data: ChartDataSet[] = [];
  const prices: (LivePrice | null)[] = [];
  const sweeps: number[][] = [];
  const notices: string[] = [];
  const cacheState = { current: newChartCacheState() };
  const inputs: IbChartInputs = {
    symbol: 'ES',
    setSymbol: vi.fn(),
    endpoint: '4002',
    setDataSet: (d) => data.push(d),
    setSelection: vi.fn(),
    setView: vi.fn(),
    setLivePrice: (p) => prices.push(p),
    cacheState,
    sweepIngestedSpan: (lo, hi, last, prev) => sweeps.push([lo, hi, last, prev ?? NaN]),
    onRollNotice: (t) => notices.push(t),
    ...overrides,
  };
  const hook = renderHook((p: IbChartInputs) => useIbChart(p), { initialProps: inputs });
  return { hook, data, prices, sweeps, notices, cacheState };
}

const step = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const released = (shell: Shell) => shell.calls.filter(([c]) => c === 'ib_release').map(([, a]) => a);

beforeEach(() => {
  vi.useFakeTimers({ now: T0 });
  resetIbClientState();
  db = NodeSqlDatabase.load();
  resetHistoryCache(() => Promise.resolve(db));
});

afterEach(() => {
  vi.useRealTimers();
  delete window.__bx;
  resetHistoryCache();
});

describe('useIbChart', () => {
  it('shows cached days first, then fills from the feed and follows bars and ticks live', async () => {
    const shell = installShell();
    const cache = historyCacheOver(db);
    const yesterday = T0 - 24 * 60 * MIN;
    await cache.upsertBars('ES:202606', '1m', [toBar(chartBar(yesterday, 5000))]);
    const { hook, data, prices, sweeps, cacheState } = setup();

    await act(() => hook.result.current.connectIB());
    expect(data[0].sessions.map((s) => s.bars.length)).toEqual([1]);
    expect(data[0]).toMatchObject({ source: 'imported', feed: 'ib', name: 'ES · IB', instrument: 'ES' });
    expect(hook.result.current.ibStatus).toBe('Loading ES...');
    // Cached days are not the gateway's: the feed reads as connecting until its history is in.
    expect(hook.result.current).toMatchObject({ feedHealth: 'connecting', loading: true, lastBarAt: null });
    expect(hook.result.current.ibLive).toBe(true);
    expect(hook.result.current.activeFeedKey()).toBe('ES:202606');
    expect(shell.calls.find(([c]) => c === 'ib_ticks')?.[1]).toEqual({
      symbol: 'ES',
      exchange: 'CME',
      contractMonth: '202606',
    });

    const history = [chartBar(T0 - 2 * MIN, 5001), chartBar(T0 - MIN, 5002)];
    const sinces: unknown[] = [];
    shell.on.ib_bars = (a) => {
      sinces.push(a.sinceMs);
      return { contract: 'ES:202606', status: 'live', count: 2, bars: history };
    };
    await step(5000);
    expect(hook.result.current.ibStatus).toBe('Live: 3 bars');
    expect(hook.result.current).toMatchObject({ feedHealth: 'live', loading: false });
    expect(data.at(-1)!.sessions.map((s) => s.bars.length)).toEqual([1, 2]);

    // A bar update: only the developing day is replaced; the tape restarts after it.
    const before = data.at(-1)!.sessions;
    act(() => dispatch('bx-tick', { contract: 'ES:202606', price: 5002.5, size: 3, at: T0, delayed: false }));
    act(() => dispatch('bx-tick', { contract: 'NQ:202609', price: 1, size: 1, at: T0, delayed: false }));
    expect(hook.result.current.tape()!.trades).toBe(1);
    act(() => dispatch('bx-bar', { contract: 'ES:202606', bar: chartBar(T0, 5003) }));
    const after = data.at(-1)!.sessions;
    expect(after[0]).toBe(before[0]);
    expect(after[1].bars.map((b) => b.close)).toEqual([5001, 5002, 5003]);
    expect(hook.result.current.tape()!.trades).toBe(0);
    expect(sweeps.at(-1)).toEqual([5002.75, 5003.25, 5003, 5002]);

    // The live price goes on at most every 400 ms, and only when it changed.
    for (const price of [5003.25, 5003.5, 5003.5])
      act(() => dispatch('bx-tick', { contract: 'ES:202606', price, size: 1, at: T0, delayed: true }));
    await step(400);
    await step(400);
    expect(prices).toEqual([{ price: 5003.5, at: T0 }]);
    expect(hook.result.current.ibDelayed).toBe(true);

    // The next poll asks only from the newest bar held; the flush stores what arrived.
    await step(5000);
    expect(sinces.at(-1)).toBe(T0 - MIN);
    await step(2000);
    expect((await cache.getBars('ES:202606', '1m', 0, T0 + MIN)).map((b) => b.close)).toEqual([
      5000, 5001, 5002, 5003,
    ]);
    expect(cacheState.current.unsaved).toBe(0);
    // ES is continuous by default, but with nothing of ESH6 cached there is no depth to show.
    expect(hook.result.current.cacheLine).toBe('Local history: 1 day cached · no gaps');

    await act(() => hook.result.current.disconnectIB());
    expect(released(shell)).toEqual([{ symbol: 'ES', contractMonth: '202606' }]);
    expect(hook.result.current).toMatchObject({
      feedHealth: 'off',
      ibStatus: 'Disconnected.',
      ibLive: false,
    });
    expect(prices.at(-1)).toBeNull();
    const polls = shell.calls.length;
    await step(10_000);
    expect(shell.calls.length).toBe(polls);
  });

  it('keeps the chart and reads as connecting until the history answer, whatever bar updates come first', async () => {
    const shell = installShell();
    const { hook, data } = setup();
    await act(() => hook.result.current.connectIB());
    expect(hook.result.current).toMatchObject({ feedHealth: 'connecting', loading: true });

    // The forming bar streams before the history is in: it is held, not shown as the chart.
    act(() => dispatch('bx-bar', { contract: 'ES:202606', bar: chartBar(T0, 5003) }));
    await step(1000);
    act(() => dispatch('bx-bar', { contract: 'ES:202606', bar: chartBar(T0, 5004) }));
    expect(data).toHaveLength(0);
    expect(hook.result.current).toMatchObject({ feedHealth: 'connecting', loading: true });

    // Still loading at the next poll, then the history: the whole chart goes on screen at once.
    await step(4000);
    expect(data).toHaveLength(0);
    expect(hook.result.current.feedHealth).toBe('connecting');
    shell.on.ib_bars = () => ({
      contract: 'ES:202606',
      status: 'live',
      count: 2,
      bars: [chartBar(T0 - 2 * MIN, 5001), chartBar(T0 - MIN, 5002)],
    });
    await step(5000);
    expect(data.at(-1)!.sessions.flatMap((s) => s.bars.map((b) => b.close))).toEqual([5001, 5002, 5004]);
    expect(hook.result.current).toMatchObject({
      feedHealth: 'live',
      loading: false,
      ibStatus: 'Live: 3 bars',
    });
  });

  it('takes and holds the feed key when a connect whose first request failed recovers', async () => {
    const shell = installShell();
    shell.on.ib_bars = () => ({
      contract: 'ES:202606',
      status: 'error',
      error: 'Bar stream closed.',
      count: 0,
      bars: [],
    });
    const { hook } = setup();
    await act(() => hook.result.current.connectIB());
    expect(hook.result.current).toMatchObject({
      feedHealth: 'down',
      ibStatus: 'Bar stream closed.',
      ibLive: true,
    });
    expect(hook.result.current.activeFeedKey()).toBeNull();

    // The gateway comes back: the new bar feed loads first, then its history arrives.
    shell.on.ib_bars = () => ({ contract: 'ES:202606', status: 'loading', count: 0, bars: [] });
    await step(5000);
    expect(hook.result.current.feedHealth).toBe('connecting');
    expect(hook.result.current.activeFeedKey()).toBeNull();
    shell.on.ib_bars = () => ({
      contract: 'ES:202606',
      status: 'live',
      count: 1,
      bars: [chartBar(T0, 5000)],
    });
    await step(5000);
    expect(hook.result.current.feedHealth).toBe('live');
    expect(hook.result.current.activeFeedKey()).toBe('ES:202606');
    expect(ibFeedHolds('ES:202606')).toBe(1);
    expect(shell.calls.filter(([c]) => c === 'ib_ticks')).toHaveLength(1);
    act(() =>
      dispatch('bx-tick', { contract: 'ES:202606', price: 5000.25, size: 1, at: T0, delayed: false }),
    );
    expect(hook.result.current.tape()!.trades).toBe(1);

    hook.unmount();
    expect(released(shell)).toEqual([{ symbol: 'ES', contractMonth: '202606' }]);
  });

  it('moves a root chart to the new front month once, the day after the handover', async () => {
    const shell = installShell();
    const { hook, notices } = setup();
    await act(() => hook.result.current.connectIB());
    expect(hook.result.current.activeFeedKey()).toBe('ES:202606');
    vi.setSystemTime(Date.UTC(2026, 5, 15, 14, 0)); // Monday 2026-06-15: ESU6 takes over
    await step(5000);
    await step(5000);
    await step(5000);
    expect(notices).toEqual(['ES rolled to ESU6. Reconnecting to the new front month...']);
    expect(hook.result.current.activeFeedKey()).toBe('ES:202609');
    expect(released(shell)).toEqual([{ symbol: 'ES', contractMonth: '202606' }]);
    const months = shell.calls.filter(([c]) => c === 'ib_bars').map(([, a]) => a.contractMonth);
    expect(months.slice(-2)).toEqual(['202609', '202609']);
  });

  it('shows the "Cannot reach" hint after three refusals in a row, not while data arrives', async () => {
    const shell = installShell();
    shell.on.ib_direct_connect = () => {
      throw new Error('Could not connect to 127.0.0.1:4002: Connection refused');
    };
    const { hook } = setup();
    // The connect's request, then the poll's first round at once: two refusals.
    await act(() => hook.result.current.connectIB());
    expect(hook.result.current.ibConnectHint).toBeNull();
    await step(5000);
    expect(hook.result.current.ibConnectHint).toBe(HINT_REFUSED);
    expect(hook.result.current.ibStatus).toMatch(
      /^Could not connect to IB Gateway or TWS on 127.0.0.1:4002\./,
    );
    act(() => hook.result.current.dismissHint());
    await step(5000);
    expect(hook.result.current.ibConnectHint).toBeNull();

    // IB data seen within the minute (another chart's tick): refusals no longer count.
    await act(() => hook.result.current.connectIB());
    act(() =>
      dispatch('bx-tick', { contract: 'CL:202608', price: 70, size: 1, at: Date.now(), delayed: false }),
    );
    await step(15_000);
    expect(hook.result.current.ibConnectHint).toBeNull();
  });

  it('loads saved history without connecting', async () => {
    installShell();
    await historyCacheOver(db).upsertBars('ES:202606', '1m', [toBar(chartBar(T0 - MIN, 5000))]);
    const { hook, data } = setup();
    let n = 0;
    await act(async () => {
      n = await hook.result.current.loadSavedIB();
    });
    expect(n).toBe(1);
    expect(hook.result.current.ibStatus).toBe('Saved history: 1 bars. Not connected.');
    expect(hook.result.current.armed).toBe(false);
    expect(data.at(-1)!.sessions).toHaveLength(1);
  });

  it('leaves the chart as it is when nothing is saved', async () => {
    installShell();
    const { hook, data } = setup();
    let n = -1;
    await act(async () => {
      n = await hook.result.current.loadSavedIB();
    });
    expect(n).toBe(0);
    expect(data).toHaveLength(0);
    expect(hook.result.current.ibStatus).toBe('Saved history: 0 bars. Not connected.');
  });
});
