import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HistoryCache } from '../data/history/historyCache';
import { encodeStored } from '../state/storage';
import { MemoryStorage } from '../state/testStorage';
import {
  legacyChartFeed,
  legacyValues,
  loadLegacyValues,
  readLegacyValues,
  resetLegacyValues,
  type LegacyDeps,
  type LegacyValues,
} from './legacy';

let store: MemoryStorage;
beforeEach(() => {
  store = new MemoryStorage();
  vi.stubGlobal('localStorage', store);
  resetLegacyValues();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function cacheWith(meta: Record<string, string>, fail = false): HistoryCache {
  return {
    getMeta: async (k: string) => {
      if (fail) throw new Error('SQLITE_BUSY');
      return meta[k] ?? null;
    },
  } as unknown as HistoryCache;
}

const deps = (cache: HistoryCache | null, over: Partial<LegacyDeps> = {}): LegacyDeps => ({
  inShell: () => true,
  openCache: async () => cache,
  readDatabentoKey: async () => '',
  rithmicUi: false,
  ...over,
});

describe('legacy chart feed', () => {
  const v = (tickMode: string | null, tickSource: string | null, rithmicUi = false): LegacyValues => ({
    ibAutoConnect: null,
    tickMode,
    tickSource,
    databentoKeySaved: null,
    rithmicUi,
  });
  it.each([
    ['no tick mode recorded', v('', ''), null],
    ['cache unreadable', v(null, null), null],
    ['tick mode on Databento', v('NQ', ''), { ticker: 'NQ', feed: 'databento' }],
    ['any source but Rithmic is Databento', v('ES', 'databento'), { ticker: 'ES', feed: 'databento' }],
    ['Rithmic with the Rithmic choices shown', v('MES', 'rithmic', true), { ticker: 'MES', feed: 'rithmic' }],
    ['Rithmic on a build without them is not carried over', v('MES', 'rithmic', false), null],
  ])('%s', (_name, values, expected) => {
    expect(legacyChartFeed(values)).toEqual(expected);
  });
  it('gives nothing before the launch read', () => {
    expect(legacyChartFeed(null)).toBeNull();
  });
});

describe('reading the legacy values', () => {
  it('takes the cache meta trimmed, missing ones as empty, and the prefs flag', async () => {
    store.setItem('tp:prefs', encodeStored({ autoConnect: true }));
    const got = await readLegacyValues(
      deps(cacheWith({ tick_mode: ' ES ' }), { readDatabentoKey: async () => 'db-x' }),
    );
    expect(got).toEqual({
      ibAutoConnect: true,
      tickMode: 'ES',
      tickSource: '',
      databentoKeySaved: true,
      rithmicUi: false,
    });
  });

  it.each([
    ['outside the shell', deps(cacheWith({ tick_mode: 'ES' }), { inShell: () => false })],
    ['without a cache', deps(null)],
    ['when the meta read fails', deps(cacheWith({ tick_mode: 'ES' }, true))],
    ['when the cache open rejects', deps(null, { openCache: () => Promise.reject(new Error('no db')) })],
  ])('leaves the cache values unknown %s', async (_name, d) => {
    const got = await readLegacyValues(d);
    expect(got).toMatchObject({ tickMode: null, tickSource: null });
  });

  it.each([
    ['a key is kept', async (): Promise<string> => 'db-x', true],
    ['none is kept', async (): Promise<string> => '', false],
    ['the store cannot be read', (): Promise<string> => Promise.reject(new Error('keyring locked')), null],
  ] as const)('knows whether a Databento key is saved when %s', async (_name, read, saved) => {
    const got = await readLegacyValues(deps(null, { readDatabentoKey: read }));
    expect(got.databentoKeySaved).toBe(saved);
    const outside = await readLegacyValues(deps(null, { readDatabentoKey: read, inShell: () => false }));
    expect(outside.databentoKeySaved).toBeNull();
  });

  it('knows the IB flag only when the prefs carry it', async () => {
    expect((await readLegacyValues(deps(null))).ibAutoConnect).toBeNull();
    store.setItem('tp:prefs', encodeStored({ vaPercent: 60 }));
    expect((await readLegacyValues(deps(null))).ibAutoConnect).toBeNull();
    store.setItem('tp:prefs', encodeStored({ autoConnect: false }));
    expect((await readLegacyValues(deps(null))).ibAutoConnect).toBe(false);
  });

  it('reads once per page, and a cache that never answers does not hold the launch', async () => {
    vi.useFakeTimers();
    const stuck = deps(null, { openCache: () => new Promise(() => {}) });
    const first = loadLegacyValues(stuck, 3000);
    expect(loadLegacyValues(deps(cacheWith({ tick_mode: 'NQ' })))).toBe(first);
    await vi.advanceTimersByTimeAsync(3000);
    expect(await first).toMatchObject({ tickMode: null });
    expect(legacyValues()).toBe(await first);
  });
});
