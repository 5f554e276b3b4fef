// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { symbolStoreKind, tickerStoreName, writeSymbolStore } from './symbolStore';
import { MemoryStorage } from './testStorage';

let store: MemoryStorage;
beforeEach(() => {
  store = new MemoryStorage();
  vi.stubGlobal('localStorage', store);
});
afterEach(() => vi.unstubAllGlobals());

describe('writeSymbolStore', () => {
  it('writes and announces only changed text', () => {
    const heard: unknown[] = [];
    const listener = (e: Event) => heard.push((e as CustomEvent).detail);
    window.addEventListener('bx-symbol-store', listener);
    expect(writeSymbolStore('refs:ES', '{"v":1,"data":[]}', 'chart-1')).toBe(true);
    expect(writeSymbolStore('refs:ES', '{"v":1,"data":[]}', 'chart-2')).toBe(false);
    expect(writeSymbolStore('refs:ES', '{"v":1,"data":[1]}', 'chart-2')).toBe(true);
    window.removeEventListener('bx-symbol-store', listener);
    expect(heard).toEqual([
      { key: 'refs:ES', from: 'chart-1' },
      { key: 'refs:ES', from: 'chart-2' },
    ]);
    expect(store.getItem('refs:ES')).toBe('{"v":1,"data":[1]}');
  });

  it('answers false and stays silent when storage refuses the write', () => {
    const listener = vi.fn();
    window.addEventListener('bx-symbol-store', listener);
    store.faults.failSet = true;
    expect(writeSymbolStore('draw:ES', '[]', 'x')).toBe(false);
    window.removeEventListener('bx-symbol-store', listener);
    expect(listener).not.toHaveBeenCalled();
  });
});

describe('symbolStoreKind', () => {
  it.each([
    ['refs:ES', 'ES', 'refs'],
    ['cdraw:ES', 'ES', 'cdraw'],
    ['refalerts:ES', 'ES', 'refalerts'],
    ['debrief:ES', 'ES', null],
    ['refs:NQ', 'ES', null],
    ['refs:ES:2026-01-02', 'ES', null],
  ])('%s of %s is %s', (key, name, kind) => {
    expect(symbolStoreKind(key, name)).toBe(kind);
  });
});

describe('tickerStoreName', () => {
  it.each([
    ['ESZ5 · Databento', 'ES'],
    ['ESH26', 'ES'],
    ['ES', 'ES'],
    ['MESU6 · IB', 'MES'],
    ['M2KZ25 · Rithmic', 'M2K'],
    ['mnq', 'MNQ'],
    ['/NQ', 'NQ'],
    ['ES 09-26', 'ES'],
    ['CLQ6 · IQFeed', 'CL'],
    ['ESZ2026', 'ESZ2026'],
    ['AAPL', 'AAPL'],
    ['ES · Other', 'ES · OTHER'],
    [' @# ', '@#'],
  ])('%j is stored as %j', (name, want) => {
    expect(tickerStoreName(name)).toBe(want);
  });
});
