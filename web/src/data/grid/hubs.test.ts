import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DbLiveStatus } from '../../native/databento';
import type { RthLiveStatus } from '../../native/rithmic';
import type { Presence } from '../feedStore';
import { tradingDayStart } from '../rolls';
import { loadCsvFile, csvFiles, removeCsvFile } from './csvFiles';
import {
  askDays,
  cellSeries,
  createGridHubs,
  namesWord,
  resetGridHubs,
  wireHubs,
  type GridHubDeps,
  type WiringSources,
} from './hubs';
import type { StoredSeries } from './stored';

const NOW = Date.UTC(2026, 5, 17, 15, 0); // ES front: 202609 (ESU6)
const MIN = 60_000;
const stored: StoredSeries = { older: [], front: [], reignFromMs: null, storeOn: true, shelf: 'tick' };

function deps(presence: Presence, over: Partial<GridHubDeps> = {}) {
  const dbSubs: unknown[] = [];
  const d: GridHubDeps = {
    presence: () => presence,
    now: () => Date.now(),
    random: () => 0.5,
    cache: async () => null,
    ibBars: async () => ({ bars: [] }),
    ibConnected: () => false,
    holdIb: () => {},
    dropIb: () => {},
    noteIb: () => {},
    dbSubscribe: async (args) => {
      dbSubs.push(args);
      return {
        created: false,
        status: {
          subs: [{ symbol: 'ESU6', storeKey: 'ES:202609', generation: 44 }],
        } as unknown as DbLiveStatus,
      };
    },
    dbStatus: async () => ({ lastError: '  symbol ESU6 unknown ' }) as unknown as DbLiveStatus,
    rthSubscribe: async (symbol, exchange, storeKey, generation) => ({
      created: true,
      status: {
        running: true,
        systemName: 'Rithmic 01',
        subs: [{ symbol, exchange, storeKey, generation }],
      } as unknown as RthLiveStatus,
    }),
    rthStatus: async () =>
      ({
        running: true,
        systemName: 'Rithmic 01',
        subs: [{ generation: 1 + 0.5 * 2 ** 48 }],
      }) as unknown as RthLiveStatus,
    rthLoadBars: async () => [],
    stored: async (_symbol, shelf) => ({ ...stored, shelf: shelf ?? 'tick' }),
    databentoHistory: async () => ({ bars: [] }),
    ...over,
  };
  return { d, dbSubs };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => {
  vi.useRealTimers();
  resetGridHubs();
});

describe('stream subscriptions', () => {
  it('subscribes Databento from the start of the trading day and adopts the existing generation', async () => {
    const { d, dbSubs } = deps({ ib: false, databento: true, rithmic: false });
    const h = createGridHubs(d);
    expect(await h.subscribeDatabento('ES')).toEqual({
      created: false,
      generation: 44,
      storeKey: 'ES:202609',
    });
    expect(dbSubs[0]).toEqual({
      symbol: 'ESU6',
      storeKey: 'ES:202609',
      generation: 1 + 0.5 * 2 ** 48,
      replayStartMs: tradingDayStart('2026-06-17'),
    });
    expect(await h.subscribeDatabento('QQ')).toEqual({ error: 'Unknown contract: QQ' });
  });

  it('words stream problems only when they name the contract as a whole word', async () => {
    const { d } = deps({ ib: false, databento: true, rithmic: true });
    const h = createGridHubs({
      ...d,
      rthStatus: async () =>
        ({
          running: true,
          systemName: 'R',
          subs: [{ symbol: 'ESU6', exchange: 'CME', rejected: 'no permission', generation: 3 }],
        }) as unknown as RthLiveStatus,
    });
    expect(await h.databentoProblem('ES')).toBe('Gateway:symbol ESU6 unknown');
    expect(await h.rithmicProblem('ES')).toBe('refused ESU6 (no permission)');
    expect(namesWord('MESU6 down', 'ESU6')).toBe(false);
    expect(namesWord('ESU6: down', 'ESU6')).toBe(true);
    expect(namesWord('xESU6x', 'ESU6')).toBe(true);
  });

  it('stores Rithmic trades only for a generation the session holds, never on a test system', async () => {
    const presence = { ib: false, databento: false, rithmic: true };
    const { d } = deps(presence);
    const h = createGridHubs(d);
    const fold = vi.spyOn(h.tradesB, 'fold');
    h.rithmic.subscribe('ES', () => {});
    await vi.advanceTimersByTimeAsync(0);
    const gen = 1 + 0.5 * 2 ** 48;
    const trades = [{ tMs: NOW, price: 5000, size: 1, s: 1 }];
    h.rithmic.pushTrades('ES:202609', 999, trades);
    expect(fold).not.toHaveBeenCalled();
    expect(h.known.dropped).toEqual({ batches: 1, trades: 1 });
    h.rithmic.pushTrades('ES:202609', gen, trades);
    expect(fold).toHaveBeenCalledTimes(1);
    h.known.update({ running: true, systemName: 'Rithmic Paper Trading', subs: [{ generation: gen }] });
    h.rithmic.pushTrades('ES:202609', gen, trades);
    expect(fold).toHaveBeenCalledTimes(1);
    expect(h.rithmic.status('ES')).toMatchObject({ state: 'live', feed: 'rithmic' });
  });
});

describe('hub wiring', () => {
  it('routes the shell events and presence changes to the hubs', async () => {
    const presence = { ib: true, databento: false, rithmic: false };
    const { d } = deps(presence, { ibConnected: () => true });
    const h = createGridHubs(d);
    const handlers = new Map<string, (p: unknown) => void>();
    let presenceFn: (a: Presence, b: Presence) => void = () => {};
    const s: WiringSources = {
      onWindowEvent: (name, fn) => (handlers.set(name, fn), () => {}),
      onPresenceChange: (fn) => ((presenceFn = fn), () => {}),
      onRawRithmicStatus: () => () => {},
      onShellEvent: (name, fn) => (handlers.set(name, fn), () => {}),
      inShell: () => true,
    };
    const ibUp = vi.fn();
    wireHubs(h, s, () => {}, { ibUp, databentoUp: () => {} });
    h.ib.subscribe('ES', () => {});
    await vi.advanceTimersByTimeAsync(0);
    handlers.get('bx-bar')!({
      contract: 'ES:202609',
      bar: { time: NOW - MIN, open: 1, high: 2, low: 0, close: 1, volume: 3 },
    });
    expect(h.ib.status('ES').state).toBe('live');
    expect(h.barQueue.pendingCount()).toBe(1);
    const down = vi.spyOn(h.databento, 'streamDown');
    const reload = vi.spyOn(h.none, 'reloadStored');
    presenceFn({ ...presence, databento: true }, presence);
    expect(down).toHaveBeenCalled();
    presenceFn(presence, { ...presence, ib: false, databento: true });
    expect(reload).toHaveBeenCalled();
    handlers.get('bx-ib-join')!(undefined);
    expect(ibUp).toHaveBeenCalled();
  });
});

describe('askDays', () => {
  it.each([
    [0, 10],
    [NOW - 3 * 60 * MIN, 2],
    [NOW - 3 * 86_400_000 - 1, 5],
    [NOW - 30 * 86_400_000, 10],
  ])('newest stored %d asks %d days', (newest, n) => expect(askDays(newest, NOW)).toBe(n));
});

describe('cells of other sources', () => {
  it('loads a source once per symbol and names an unknown one', async () => {
    vi.useRealTimers();
    const load = vi.fn(async () => ({
      name: 'Sample',
      sessions: [{ key: 'k', label: 'l', bars: [] }],
      warnings: [],
    }));
    const redraw = vi.fn();
    const a = cellSeries('sample', 'es', true, 'none', redraw, null, load);
    const b = cellSeries('sample', 'ES', true, 'none', redraw, null, load);
    await new Promise((r) => setTimeout(r, 0));
    expect(load).toHaveBeenCalledTimes(1);
    expect(load.mock.calls[0]).toEqual(['sample', { seed: expect.any(Number), symbol: 'ES' }]);
    expect(a.current()?.name).toBe('Sample');
    expect(b.current()).toBe(a.current());
    expect(redraw).toHaveBeenCalledTimes(2);
    const unknown = cellSeries('nope', 'ES', true, 'none', redraw);
    await new Promise((r) => setTimeout(r, 0));
    expect(unknown.current()).toBeNull();
  });

  it('keeps loaded CSV files by name and refuses one without rows with its first warning', async () => {
    vi.useRealTimers();
    const bad = await loadCsvFile('empty.csv', 'nothing here\n');
    expect(bad.ok).toBe(false);
    expect(bad.error).toBe(bad.warnings[0] ?? 'No rows parsed.');
    const good = await loadCsvFile('b.csv', 'time,open,high,low,close,volume\n2026-06-16 10:00,1,2,0,1,5\n');
    expect(good).toMatchObject({ ok: true, rows: 1 });
    await loadCsvFile('a.csv', 'time,open,high,low,close,volume\n2026-06-16 10:00,1,2,0,1,5\n');
    expect(csvFiles().map((f) => f.name)).toEqual(['a.csv', 'b.csv']);
    expect(cellSeries('csv', 'b.csv', true, 'none', () => {}).current()?.sessions.length).toBe(1);
    removeCsvFile('b.csv');
    expect(cellSeries('csv', 'b.csv', true, 'none', () => {}).current()).toBeNull();
  });
});
