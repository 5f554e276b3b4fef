import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { historyCacheOver, type HistoryCache, type PurgeScope } from './historyCache';
import {
  clearedText,
  createClearHistoryFlow,
  listedRoot,
  loadStoredTickDays,
  NO_CACHE_TEXT,
  presetsFor,
  purgeBlocker,
  purgeRange,
  type ClearConditions,
  type ClearFlowDeps,
  type PurgeBlockerState,
  type PurgePreset,
} from './clearOlder';
import { NodeSqlDatabase } from './testSqlite';

const NOW = Date.UTC(2026, 5, 15, 15); // Monday 2026-06-15, 11:00 New York
const OLD = Date.UTC(2025, 2, 3, 15);

describe('purgeRange', () => {
  it.each<[number, PurgePreset, string, number]>([
    [NOW, '3m', '2026-03-15', Date.UTC(2026, 2, 14, 20)],
    [NOW, '6m', '2025-12-15', Date.UTC(2025, 11, 14, 21)],
    [NOW, '1y', '2025-06-15', Date.UTC(2025, 5, 14, 20)],
    [NOW, '3y', '2023-06-15', Date.UTC(2023, 5, 14, 20)],
    // The end of a longer month maps to the end of the shorter one.
    [Date.UTC(2026, 4, 31, 12), '3m', '2026-02-28', Date.UTC(2026, 1, 27, 21)],
    // "All days" keeps today's trading day, which after 16:00 New York is tomorrow's date.
    [NOW, 'all', '2026-06-15', Date.UTC(2026, 5, 14, 20)],
    [Date.UTC(2026, 5, 15, 20, 30), 'all', '2026-06-16', Date.UTC(2026, 5, 15, 20)],
  ])('%d %s keeps from %s', (now, preset, keepFromDay, cutoffMs) => {
    expect(purgeRange(now, preset)).toEqual({ keepFromDay, cutoffMs });
  });

  it('offers "All days" only for tick history', () => {
    expect(presetsFor('tick').map((p) => p.label)).toEqual([
      '3 months',
      '6 months',
      '1 year',
      '3 years',
      'All days',
    ]);
    expect(presetsFor('bars').map((p) => p.id)).toEqual(['3m', '6m', '1y', '3y']);
  });
});

describe('purgeBlocker', () => {
  const idle: PurgeBlockerState = {
    running: false,
    confirming: null,
    liveTradeFeed: null,
    tickFillRunning: false,
    ibBackfillRunning: false,
  };
  const live = { ...idle, liveTradeFeed: 'Rithmic', tickFillRunning: true, ibBackfillRunning: true };

  it.each<[PurgeScope, Partial<PurgeBlockerState>, string | null]>([
    ['bars', {}, null],
    ['daily', { running: true }, 'A clear is still running. Try again when it finishes.'],
    [
      'tick',
      { ...live, running: true, confirming: 'bars' },
      'A clear is still running. Try again when it finishes.',
    ],
    ['tick', { ...live, confirming: 'bars' }, 'Finish the other clear first: press Delete or Cancel there.'],
    ['tick', { confirming: 'tick' }, null],
    ['daily', live, null],
    ['tick', live, 'This chart is reading Rithmic. Disconnect Rithmic in Connections, then clear.'],
    ['bars', live, 'Tick history is still downloading. Try again when it finishes.'],
    ['tick', { ibBackfillRunning: true }, 'The IB backfill is still running. Try again when it finishes.'],
    ['bars', { ibBackfillRunning: true }, 'The IB backfill is still running. Try again when it finishes.'],
  ])('%s with %j', (scope, state, expected) => {
    expect(purgeBlocker(scope, { ...idle, ...state })).toBe(expected);
  });
});

it.each([
  [{ scope: 'bars', days: 1, contracts: 1, root: null }, 'Deleted 1 cached day across 1 contract.'],
  [{ scope: 'bars', days: 40, contracts: 2, root: null }, 'Deleted 40 cached days across 2 contracts.'],
  [
    { scope: 'daily', days: 1, contracts: 3, root: null },
    'Deleted 1 stored day of daily history across 3 contracts.',
  ],
  [{ scope: 'tick', days: 5, contracts: 1, root: 'NQ' }, 'Deleted 5 stored NQ tick days across 1 contract.'],
  [{ scope: 'tick', days: 1, contracts: 2, root: null }, 'Deleted 1 stored tick day across 2 contracts.'],
] as const)('clearedText %j', (c, text) => {
  expect(clearedText(c)).toBe(text);
});

describe('the clear flow', () => {
  let db: NodeSqlDatabase;
  let cache: HistoryCache;
  let conditions: ClearConditions;
  let toasts: [string, string][];

  const flowWith = (deps: Partial<ClearFlowDeps> = {}) =>
    createClearHistoryFlow({
      conditions: () => conditions,
      openCache: async () => cache,
      notify: (message, tone) => toasts.push([message, tone]),
      now: () => NOW,
      ...deps,
    });

  async function storeDays(contract: string, tf: string, days: string[]) {
    await cache.upsertBars(contract, tf, [{ time: OLD, open: 1, high: 1, low: 1, close: 1, volume: 1 }]);
    await cache.upsertDaySummaries(
      days.map((day) => ({
        contract,
        tf,
        day,
        barCount: 1,
        volume: 1,
        firstT: OLD,
        lastT: OLD,
        complete: true,
      })),
    );
  }

  beforeEach(() => {
    db = NodeSqlDatabase.load(':memory:');
    cache = historyCacheOver(db);
    conditions = { liveTradeFeed: null, tickFillRunning: false, ibBackfillRunning: false };
    toasts = [];
  });

  afterEach(() => db.close());

  it('previews, confirms and clears one root of tick history, then counts the clear', async () => {
    await storeDays('ES:202503', 'tick-1m', ['2025-03-03', '2025-03-04']);
    await storeDays('ES:202506', 'tick-1m', ['2025-03-20']);
    await storeDays('MES:202503', 'tick-1m', ['2025-03-03']);
    const flow = flowWith({ tickRoot: () => 'ES' });
    const seen = vi.fn();
    flow.subscribe(seen);

    await flow.request('tick');
    expect(flow.getState().confirmation).toEqual({
      scope: 'tick',
      preset: '1y',
      days: 3,
      contracts: 2,
      root: 'ES',
    });
    expect(seen).toHaveBeenCalled();

    // Another scope waits for this confirmation, and is told so until it closes.
    await flow.request('bars');
    expect(flow.getState().blocked.bars).toBe('Finish the other clear first: press Delete or Cancel there.');

    await flow.confirm();
    expect(toasts).toEqual([['Deleted 3 stored ES tick days across 2 contracts.', 'success']]);
    expect(flow.getState()).toMatchObject({ confirmation: null, running: false, purges: 1 });
    expect(flow.getState().blocked.bars).toBeNull();
    expect((await cache.dayCountsByContract('tick-1m')).map((e) => e.contract)).toEqual(['MES:202503']);
  });

  it.each<[PurgeScope, string | null, string]>([
    ['bars', null, 'Nothing older than that is cached.'],
    ['daily', null, 'Nothing older than that is stored.'],
    ['tick', null, 'Nothing older than that is stored.'],
    ['tick', 'NQ', 'Nothing older than that is stored for NQ.'],
  ])('%s scope (root %s) with nothing old says so', async (scope, root, text) => {
    await storeDays('NQ:202606', scope === 'tick' ? 'tick-1m' : scope === 'daily' ? '1d' : '1m', [
      '2026-06-12',
    ]);
    const flow = flowWith({ tickRoot: () => root });
    await flow.request(scope);
    expect(toasts).toEqual([[text, 'success']]);
    expect(flow.getState().confirmation).toBeNull();
  });

  it('shows a blocker beside the scope instead of running, and drops it once the condition ends', async () => {
    await storeDays('ES:202503', 'tick-1m', ['2025-03-03']);
    conditions = { ...conditions, liveTradeFeed: 'Databento' };
    const flow = flowWith();
    await flow.request('tick');
    expect(flow.getState().blocked.tick).toBe(
      'This chart is reading Databento. Disconnect Databento in Connections, then clear.',
    );
    expect(flow.getState().confirmation).toBeNull();
    conditions = { ...conditions, liveTradeFeed: null, tickFillRunning: true };
    flow.conditionsChanged();
    expect(flow.getState().blocked.tick).toBe(
      'Tick history is still downloading. Try again when it finishes.',
    );
    conditions = { ...conditions, tickFillRunning: false };
    flow.conditionsChanged();
    expect(flow.getState().blocked.tick).toBeNull();
    expect(toasts).toEqual([]);
  });

  it('blocks every scope while a clear runs and reloads the IB view after a bars clear', async () => {
    await storeDays('ES:202503', '1m', ['2025-03-03', '2025-03-04']);
    let release = () => {};
    const reload = vi.fn(() => new Promise<void>((r) => (release = r)));
    const flow = flowWith({ afterBarsPurge: reload });
    await flow.request('bars');
    const clearing = flow.confirm();
    await vi.waitFor(() => expect(reload).toHaveBeenCalled());
    expect(flow.getState().running).toBe(true);
    await flow.request('daily');
    expect(flow.getState().blocked.daily).toBe('A clear is still running. Try again when it finishes.');
    release();
    await clearing;
    expect(flow.getState().running).toBe(false);
    expect(flow.getState().blocked.daily).toBeNull();
    expect(toasts).toEqual([['Deleted 2 cached days across 1 contract.', 'success']]);
  });

  it('reports no cache, a failed preview and a failed clear, and always ends the running mark', async () => {
    await createClearHistoryFlow({
      conditions: () => conditions,
      openCache: async () => null,
      notify: (m, t) => toasts.push([m, t]),
    }).request('daily');
    expect(toasts.pop()).toEqual([NO_CACHE_TEXT, 'error']);

    await storeDays('ES:CONT', 'cont-1d', ['2025-03-03']);
    const failing: HistoryCache = {
      ...cache,
      purgePreview: () => Promise.reject(new Error('disk I/O error')),
    };
    await flowWith({ openCache: async () => failing }).request('daily');
    expect(toasts.pop()).toEqual(['Could not read the cache: disk I/O error', 'error']);

    const flow = flowWith({
      openCache: async () => ({
        ...cache,
        purgePreview: cache.purgePreview.bind(cache),
        purgeBefore: () => Promise.reject(new Error('database disk image is malformed')),
      }),
    });
    await flow.request('daily');
    await flow.confirm();
    expect(toasts.pop()).toEqual(['Clear old history failed: database disk image is malformed', 'error']);
    expect(flow.getState()).toMatchObject({ running: false, purges: 0, confirmation: null });
  });

  it('cancels a confirmation without deleting anything', async () => {
    await storeDays('ES:202503', '1m', ['2025-03-03']);
    const flow = flowWith();
    flow.setPreset('bars', '3m');
    flow.setPreset('bars', 'all');
    expect(flow.getState().presets.bars).toBe('3m');
    await flow.request('bars');
    expect(flow.getState().confirmation?.preset).toBe('3m');
    flow.cancel();
    await flow.confirm();
    expect(flow.getState().confirmation).toBeNull();
    expect(await cache.purgePreview('2026-01-01', 'bars')).toEqual({ days: 1, contracts: 1 });
  });
});

describe('stored tick days', () => {
  it('lists complete tick days per root, and nothing without a cache or on a failed read', async () => {
    const db = NodeSqlDatabase.load(':memory:');
    const cache = historyCacheOver(db);
    const s = (contract: string, day: string) => ({
      contract,
      tf: 'tick-1m',
      day,
      barCount: 1,
      volume: 1,
      firstT: 0,
      lastT: 0,
      complete: true,
    });
    await cache.upsertDaySummaries([
      s('ES:202609', '2026-06-15'),
      s('ES:202609', '2026-06-16'),
      s('NQ:202609', '2026-06-16'),
    ]);
    const list = await loadStoredTickDays(async () => cache);
    expect(list.map((r) => [r.root, r.days])).toEqual([
      ['ES', 2],
      ['NQ', 1],
    ]);
    expect(listedRoot('NQ', list)).toBe('NQ');
    expect(listedRoot('CL', list)).toBeNull();
    expect(await loadStoredTickDays(async () => null)).toEqual([]);
    await db.close();
    expect(await loadStoredTickDays(async () => cache)).toEqual([]);
  });
});
