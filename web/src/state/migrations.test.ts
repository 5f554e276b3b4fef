// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  applyOneTimeChanges,
  contentFingerprint,
  mergeLists,
  migrateSessionZone,
  migrateTickerStores,
} from './migrations';
import { encodeStored } from './storage';
import { MemoryStorage } from './testStorage';

let store: MemoryStorage;
beforeEach(() => {
  store = new MemoryStorage();
  vi.stubGlobal('localStorage', store);
});
afterEach(() => vi.unstubAllGlobals());

const JULY = Date.parse('2026-07-15T12:00:00Z');
const JANUARY = Date.parse('2026-01-15T12:00:00Z');
const data = (key: string) => JSON.parse(store.getItem(key)!).data;

describe('migrateSessionZone', () => {
  it.each([
    ['July', JULY, 810, 570],
    ['January', JANUARY, 60, 1200],
    ['January, wrapping past midnight', JANUARY, 1400, 1100],
  ])('shifts a UTC minute in %s', (_, now, minute, want) => {
    store.setItem('tp:prefs', encodeStored({ sessionStart: minute }));
    migrateSessionZone('tp:prefs', now);
    expect(data('tp:prefs').sessionStart).toBe(want);
    expect(store.getItem('tp:szmig1:tp:prefs')).toBe('1');
  });

  it('shifts every minute-of-day key and nothing else', () => {
    const prefs = {
      sessionStart: 810,
      sessionEnd: 1200,
      compositeWinStart: 810,
      compositeWinEnd: 'x',
      vaPercent: 70,
      zevirovSets: [{ sessionStart: 60, sessionEnd: 810, periodMinutes: 30 }, 'odd'],
    };
    store.setItem('tp:prefs:chart-2', encodeStored(prefs));
    migrateSessionZone('tp:prefs:chart-2', JULY);
    expect(data('tp:prefs:chart-2')).toEqual({
      sessionStart: 570,
      sessionEnd: 960,
      compositeWinStart: 570,
      compositeWinEnd: 'x',
      vaPercent: 70,
      zevirovSets: [{ sessionStart: 1260, sessionEnd: 570, periodMinutes: 30 }, 'odd'],
    });
  });

  it('shifts the state of every saved workspace that has one', () => {
    store.setItem('tp:workspaces', encodeStored([{ name: 'a', state: { sessionEnd: 1200 } }, { name: 'b' }]));
    migrateSessionZone('tp:prefs', JULY);
    expect(data('tp:workspaces')).toEqual([{ name: 'a', state: { sessionEnd: 960 } }, { name: 'b' }]);
    expect(store.getItem('tp:szmig1:tp:workspaces')).toBe('1');
  });

  it('never runs again once its marker exists', () => {
    store.setItem('tp:prefs', encodeStored({ sessionStart: 810 }));
    migrateSessionZone('tp:prefs', JULY);
    migrateSessionZone('tp:prefs', JULY);
    expect(data('tp:prefs').sessionStart).toBe(570);
  });

  it('shifts once when cut off between writing the record and marking it done', () => {
    store.setItem('tp:prefs', encodeStored({ sessionStart: 810 }));
    store.faults.failSet = (k, v) => k === 'tp:szmig1:tp:prefs' && v === '1';
    migrateSessionZone('tp:prefs', JULY);
    expect(data('tp:prefs').sessionStart).toBe(570);
    expect(store.getItem('tp:szmig1:tp:prefs')).not.toBe('1');
    store.faults.failSet = false;
    migrateSessionZone('tp:prefs', JULY);
    expect(data('tp:prefs').sessionStart).toBe(570);
    expect(store.getItem('tp:szmig1:tp:prefs')).toBe('1');
  });

  it('leaves the record alone and tries again when the record cannot be written', () => {
    const before = encodeStored({ sessionStart: 810 });
    store.setItem('tp:prefs', before);
    store.faults.failSet = (k) => k === 'tp:prefs';
    migrateSessionZone('tp:prefs', JULY);
    expect(store.getItem('tp:prefs')).toBe(before);
    store.faults.failSet = false;
    migrateSessionZone('tp:prefs', JULY);
    expect(data('tp:prefs').sessionStart).toBe(570);
  });

  it('counts a storage that fails while checking the marker as done', () => {
    store.setItem('tp:prefs', encodeStored({ sessionStart: 810 }));
    store.faults.failGet = true;
    expect(() => migrateSessionZone('tp:prefs', JULY)).not.toThrow();
    store.faults.failGet = false;
    expect(store.dump()).toEqual({ 'tp:prefs': encodeStored({ sessionStart: 810 }) });
  });

  it.each([
    ['a list', encodeStored([810])],
    ['no JSON', '{"v":1'],
    ['a text', encodeStored('810')],
  ])('marks done without rewriting a prefs record that is %s', (_, text) => {
    store.setItem('tp:prefs', text);
    migrateSessionZone('tp:prefs', JULY);
    expect(store.getItem('tp:prefs')).toBe(text);
    expect(store.getItem('tp:szmig1:tp:prefs')).toBe('1');
  });
});

describe('mergeLists', () => {
  const a = { id: 'a', text: 'x' };
  const b = { id: 'b', text: 'x' };
  const c = { id: 'c', text: 'y' };
  const plain = { text: 'z' };

  it.each([
    ['identical items within one list all survive', [[plain, plain, plain]], [plain, plain, plain]],
    ['an identity taken from an earlier list is dropped', [[a], [{ id: 'a', text: 'other' }]], [a]],
    ['identical content under another id is dropped', [[a], [b]], [a]],
    [
      'content survives as often as the list holding it most',
      [[plain], [plain, plain, plain], [plain, plain]],
      [plain, plain, plain],
    ],
    [
      'identities join only after their whole list',
      [[a, { id: 'a', text: 'two' }]],
      [a, { id: 'a', text: 'two' }],
    ],
    ['new content is appended in order', [[a], [c, plain]], [a, c, plain]],
    ['empty lists', [[], []], []],
  ])('%s', (_, lists, want) => {
    expect(mergeLists(lists)).toEqual(want);
  });

  it('fingerprints ignore key order, undefined values and top-level id and times', () => {
    expect(contentFingerprint({ id: 1, createdAt: 2, updatedAt: 3, b: { y: 1, x: 2 }, a: undefined })).toBe(
      contentFingerprint({ b: { x: 2, y: 1 } }),
    );
    expect(contentFingerprint({ b: { id: 1 } })).not.toBe(contentFingerprint({ b: { id: 2 } }));
  });
});

describe('migrateTickerStores', () => {
  const NOW = 1_780_000_000_000;
  const line = (id: string, price: number) => ({ id, price });

  function seedRefs() {
    store.setItem(
      'refs:ESZ5 · Databento',
      encodeStored({ lines: [line('l1', 5000)], zones: [{ id: 'z1' }] }),
    );
    store.setItem('refs:ESH26', encodeStored([line('l1', 5000), line('l2', 5100)]));
    store.setItem('refs:ES', encodeStored({ lines: [line('l0', 4900)], zones: [] }));
  }

  it('merges two per-contract refs stores into the root store and leaves the sources in place', async () => {
    seedRefs();
    const before = store.dump();
    const heard: unknown[] = [];
    const listener = (e: Event) => heard.push((e as CustomEvent).detail);
    window.addEventListener('bx-symbol-store', listener);

    const rec = migrateTickerStores(NOW);
    expect(data('refs:ES')).toEqual({
      lines: [line('l0', 4900), line('l1', 5000), line('l2', 5100)],
      zones: [{ id: 'z1' }],
    });
    expect(store.getItem('refs:ESZ5 · Databento')).toBe(before['refs:ESZ5 · Databento']);
    expect(store.getItem('refs:ESH26')).toBe(before['refs:ESH26']);
    const written = [{ key: 'refs:ES', from: ['refs:ESH26', 'refs:ESZ5 · Databento'] }];
    expect(rec).toEqual({ at: NOW, written });
    expect(JSON.parse(store.getItem('tp:p8-ticker-stores')!)).toEqual({ at: NOW, written });

    expect(heard).toEqual([]);
    await new Promise((r) => setTimeout(r, 0));
    window.removeEventListener('bx-symbol-store', listener);
    expect(heard).toEqual([{ key: 'refs:ES', from: 'p8-ticker-move' }]);
  });

  it('never runs again once its record exists', () => {
    seedRefs();
    migrateTickerStores(NOW);
    store.setItem('alerts:NQU6', encodeStored([{ id: 'a' }]));
    const after = store.dump();
    expect(migrateTickerStores(NOW + 1)).toBeNull();
    expect(store.dump()).toEqual(after);
  });

  it('gives the same stores when run again after being cut off before its record', () => {
    seedRefs();
    store.setItem(
      'journal:ESZ5',
      encodeStored({
        days: {
          '2026-01-02': [
            { at: 2, t: 'b' },
            { at: 1, t: 'a' },
          ],
        },
      }),
    );
    store.setItem(
      'journal:ESH6',
      encodeStored({ days: { '2026-01-02': [{ at: 1, t: 'a' }], '2026-01-01': [{ at: 0, t: 'z' }] } }),
    );
    store.setItem('draw:NQU6 · IB', JSON.stringify([{ id: 'd1', kind: 'line' }]));
    migrateTickerStores(NOW);
    const once = store.dump();
    store.removeItem('tp:p8-ticker-stores');
    migrateTickerStores(NOW);
    expect(store.dump()).toEqual(once);
    expect(data('journal:ES')).toEqual({
      days: {
        '2026-01-01': [{ at: 0, t: 'z' }],
        '2026-01-02': [
          { at: 1, t: 'a' },
          { at: 2, t: 'b' },
        ],
      },
    });
    expect(JSON.parse(store.getItem('draw:NQ')!)).toEqual([{ id: 'd1', kind: 'line' }]);
  });

  it('merges reference alerts with their caps', () => {
    const ev = (key: string, at: number) => ({ key, at, price: 1 });
    store.setItem(
      'refalerts:ESZ5',
      encodeStored({
        fired: Array.from({ length: 400 }, (_, i) => `f${i}`),
        events: Array.from({ length: 15 }, (_, i) => ev('k', i)),
      }),
    );
    store.setItem(
      'refalerts:ESH6',
      encodeStored({
        fired: ['f0', ...Array.from({ length: 200 }, (_, i) => `g${i}`)],
        events: [ev('k', 3), ev('m', 100)],
      }),
    );
    migrateTickerStores(NOW);
    const { fired, events } = data('refalerts:ES');
    expect(fired).toHaveLength(500);
    // Sources are read in key order, so ESH6's texts come first.
    expect([fired[0], fired[1], fired.at(-1)]).toEqual(['g99', 'g100', 'f399']);
    expect(events.map((e: { at: number }) => e.at)).toEqual([
      100, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
    ]);
  });

  it('keeps the last 500 journal entries of a day', () => {
    const day = (from: number, n: number) =>
      Array.from({ length: n }, (_, i) => ({ at: from + i, t: `e${from + i}` }));
    store.setItem('journal:ESZ5', encodeStored({ days: { d: day(0, 300) } }));
    store.setItem('journal:ESH6', encodeStored({ days: { d: day(300, 300) } }));
    migrateTickerStores(NOW);
    const list = data('journal:ES').days.d;
    expect(list).toHaveLength(500);
    expect([list[0].at, list.at(-1).at]).toEqual([100, 599]);
  });

  it('keeps the latest debrief of each day, the first read on a tie', () => {
    store.setItem(
      'debrief:ES',
      encodeStored({ days: { a: { at: 5, who: 'target' }, b: { at: 1, who: 'target' } } }),
    );
    store.setItem(
      'debrief:ESH6',
      encodeStored({ days: { a: { at: 5, who: 'H6' }, b: { at: 2, who: 'H6' } } }),
    );
    migrateTickerStores(NOW);
    expect(data('debrief:ES')).toEqual({ days: { a: { at: 5, who: 'target' }, b: { at: 2, who: 'H6' } } });
  });

  it('merges held levels by key and plans per day, and skips what is not JSON', () => {
    store.setItem('held:ESZ5', encodeStored([{ key: 'poc', price: 1 }]));
    store.setItem(
      'held:ESH6',
      encodeStored([
        { key: 'poc', price: 2 },
        { key: 'vah', price: 3 },
      ]),
    );
    store.setItem('plan:ESH6:2026-03-18', encodeStored([{ id: 'p1' }]));
    store.setItem('plan:ESZ5:2026-03-18', 'garbage');
    store.setItem('plan:ESZ5:2026-03-19', encodeStored([{ id: 'p2' }]));
    store.setItem('alerts:AAPL', encodeStored([{ id: 'x' }]));
    const rec = migrateTickerStores(NOW)!;
    expect(data('held:ES')).toEqual([
      { key: 'poc', price: 2 },
      { key: 'vah', price: 3 },
    ]);
    expect(data('plan:ES:2026-03-18')).toEqual([{ id: 'p1' }]);
    expect(data('plan:ES:2026-03-19')).toEqual([{ id: 'p2' }]);
    expect(rec.written.map((w) => w.key)).toEqual(['held:ES', 'plan:ES:2026-03-18', 'plan:ES:2026-03-19']);
    expect(rec.written[1].from).toEqual(['plan:ESH6:2026-03-18', 'plan:ESZ5:2026-03-18']);
  });

  it('records a failure, writes no done record and runs again at the next start', () => {
    seedRefs();
    store.faults.failSet = (k) => k === 'refs:ES';
    expect(migrateTickerStores(NOW)).toBeNull();
    expect(JSON.parse(store.getItem('tp:p8-ticker-stores-error')!)).toEqual({
      at: NOW,
      error: 'QuotaExceededError: The quota has been exceeded.',
    });
    expect(store.getItem('tp:p8-ticker-stores')).toBeNull();
    store.faults.failSet = false;
    expect(migrateTickerStores(NOW)?.written).toHaveLength(1);
  });

  it('counts a storage that fails while checking its record as done', () => {
    seedRefs();
    store.faults.failGet = true;
    expect(migrateTickerStores(NOW)).toBeNull();
    store.faults.failGet = false;
    expect(store.getItem('tp:p8-ticker-stores-error')).toBeNull();
  });
});

describe('applyOneTimeChanges', () => {
  const prefs = {
    openSections: { VWAP: true },
    display: { showVolumeNumbers: false, vScale: 2 },
    continuousRoots: ['CL', 'ES', 7],
  };

  it('applies each change once and stores its marker', () => {
    const first = applyOneTimeChanges('tp:prefs:chart-2', prefs);
    expect(first).toEqual({
      openSections: {},
      display: { showVolumeNumbers: true, vScale: 2 },
      continuousRoots: ['CL', 'ES', 'MES', 'NQ', 'MNQ', 'RTY', 'M2K', 'YM', 'MYM'],
    });
    expect(store.dump()).toEqual({
      'tp:continuous-default:tp:prefs:chart-2': '1',
      'tp:rail-collapse-206': '1',
      'tp:volnums-restore': '1',
    });
    expect(applyOneTimeChanges('tp:prefs:chart-2', prefs)).toEqual(prefs);
  });

  it('keeps the continuous-roots marker per prefs key', () => {
    applyOneTimeChanges('tp:prefs', prefs);
    expect(applyOneTimeChanges('tp:prefs:chart-2', prefs).continuousRoots).toHaveLength(9);
    expect(applyOneTimeChanges('tp:prefs:chart-2', prefs).openSections).toEqual({ VWAP: true });
  });

  it('changes nothing when the markers cannot be read', () => {
    store.faults.failGet = true;
    expect(applyOneTimeChanges('tp:prefs', prefs)).toEqual(prefs);
  });
});
