import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storedFormOf } from './keys';
import { encodeStored, getText, readStored, removeKey, storedKeys, writeJson, writeStored } from './storage';
import { MemoryStorage } from './testStorage';

let store: MemoryStorage;
beforeEach(() => {
  store = new MemoryStorage();
  vi.stubGlobal('localStorage', store);
});
afterEach(() => vi.unstubAllGlobals());

describe('readStored', () => {
  const migrate = (v: number, d: unknown) => ({ migratedFrom: v, d });

  it.each([
    ['absent', undefined, undefined, null],
    ['empty', '', undefined, null],
    ['bad JSON', '{"v":1,', undefined, null],
    ['bare list', '[1,2]', undefined, [1, 2]],
    ['bare list with migrate', '[1,2]', migrate, { migratedFrom: 0, d: [1, 2] }],
    ['v1', '{"v":1,"data":{"a":1}}', migrate, { a: 1 }],
    ['v2 without migrate', '{"v":2,"data":{"a":2}}', undefined, { a: 2 }],
    ['v2 with migrate', '{"v":2,"data":{"a":2}}', migrate, { migratedFrom: 2, d: { a: 2 } }],
    ['v as text is no envelope', '{"v":"1","data":3}', undefined, { v: '1', data: 3 }],
    ['envelope of null data', '{"v":1,"data":null}', undefined, null],
  ])('%s', (_, text, fn, expected) => {
    if (text !== undefined) store.setItem('k', text);
    expect(readStored('k', fn)).toEqual(expected);
  });

  it('reads a record whose migration throws as absent', () => {
    store.setItem('k', '{"v":0,"data":1}');
    expect(
      readStored('k', () => {
        throw new Error('old shape');
      }),
    ).toBeNull();
  });

  it('round-trips through writeStored', () => {
    writeStored('k', { list: [1] });
    expect(store.getItem('k')).toBe('{"v":1,"data":{"list":[1]}}');
    expect(encodeStored('x')).toBe('{"v":1,"data":"x"}');
    expect(readStored('k')).toEqual({ list: [1] });
  });
});

describe('storage failures never reach the page', () => {
  it('a full storage makes writes answer false', () => {
    store.faults.failSet = true;
    expect(writeStored('k', 1)).toBe(false);
    expect(writeJson('k', 1)).toBe(false);
    expect(store.getItem('k')).toBeNull();
  });

  it('a throwing storage reads as absent', () => {
    store.setItem('k', '{"v":1,"data":1}');
    store.faults.failGet = true;
    expect(getText('k')).toBeNull();
    expect(readStored('k')).toBeNull();
    expect(storedKeys()).toEqual([]);
  });

  it('a storage whose access itself throws behaves like none', () => {
    vi.unstubAllGlobals();
    Object.defineProperty(globalThis, 'localStorage', {
      configurable: true,
      get() {
        throw new DOMException('denied', 'SecurityError');
      },
    });
    try {
      expect(writeStored('k', 1)).toBe(false);
      expect(readStored('k')).toBeNull();
      expect(() => removeKey('k')).not.toThrow();
    } finally {
      delete (globalThis as { localStorage?: unknown }).localStorage;
    }
  });

  it('a value that cannot become JSON is not written', () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(writeStored('k', cyclic)).toBe(false);
    expect(writeJson('k', 10n)).toBe(false);
  });
});

describe('storedFormOf', () => {
  it.each([
    ['tp:prefs', 'envelope'],
    ['tp:prefs:chart-2', 'envelope'],
    ['symprefs:ES', 'envelope'],
    ['tp:workspaces', 'envelope'],
    ['tp:ws-restart-name:tp:prefs', 'text'],
    ['tp:captain-undo', 'json'],
    ['tp:boot:chart-3', 'json'],
    ['tp:szmig1:tp:prefs', 'text'],
    ['tp:p8-ticker-stores', 'json'],
    ['tp:p8-ticker-stores-error', 'json'],
    ['tp:rail-collapse-206', 'text'],
    ['tp:volnums-restore', 'text'],
    ['tp:continuous-default:tp:prefs', 'text'],
    ['tp:feeds', 'envelope'],
    ['tp:feeds:stop', 'json'],
    ['tp:feeds:up', 'json'],
    ['tp:show-feed-name', 'text'],
    ['tp:eula2', 'envelope'],
    ['tp:whatsnew', 'envelope'],
    ['tp:update-skip', 'envelope'],
    ['tp:keymap', 'envelope'],
    ['tp:open-windows', 'envelope'],
    ['tp:recentSymbols', 'envelope'],
    ['tp:tabs', 'envelope'],
    ['tp:grid:layouts', 'json'],
    ['tp:grid:grid-1', 'json'],
    ['tp:grid-feed:grid-1', 'text'],
    ['tp:toured', 'text'],
    ['tp:crashReports', 'envelope'],
    ['tp:crashSent', 'envelope'],
    ['tp:crashStreak', 'json'],
    ['tp:lastCrash', 'text'],
    ['tp:hover-cards', 'text'],
    ['tp:recent-colors', 'json'],
    ['tp:nestFolds', 'json'],
    ['tp:calibration', 'envelope'],
    ['bx:alertKeep', 'text'],
    ['bx:alertTone', 'text'],
    ['refs:ES', 'envelope'],
    ['held:ES', 'envelope'],
    ['alerts:ES', 'envelope'],
    ['refalerts:ES', 'envelope'],
    ['journal:ES', 'envelope'],
    ['debrief:ES', 'envelope'],
    ['plan:ES:2026-03-18', 'envelope'],
    ['events:ES:2026-03-18', 'envelope'],
    ['draw:ES', 'json'],
    ['cdraw:ES', 'json'],
    ['something-else', null],
  ])('%s is stored as %s', (key, form) => {
    expect(storedFormOf(key)).toBe(form);
  });
});
