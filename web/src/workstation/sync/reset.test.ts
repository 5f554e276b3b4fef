import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLEAN_DEFAULTS, readWindowPrefs } from '../../state/preset';
import { readStored } from '../../state/storage';
import { MemoryStorage } from '../../state/testStorage';
import { reloadOnPrefsWrite, resetToDefaults } from './reset';

let store: MemoryStorage;
beforeEach(() => {
  const env = (data: unknown) => JSON.stringify({ v: 1, data });
  store = new MemoryStorage({
    'tp:prefs': env({ readingZoom: 1.3, themeName: 'calm', vaPercent: 80 }),
    'tp:prefs:chart-2': env({ readingFont: 'serif', view: 'composite' }),
    'symprefs:ES': env({ view: 'composite' }),
    'tp:crashReports': '[]',
    'tp:workspaces': env([{ name: 'kept' }]),
    'draw:ES': '[]',
  });
  vi.stubGlobal('localStorage', store);
});
afterEach(() => vi.unstubAllGlobals());

describe('reset to defaults', () => {
  it('resets every window, keeps reading options, drops memories and crash reports, and reloads', () => {
    const reload = vi.fn();
    resetToDefaults('tp:prefs:chart-3', reload);
    const main = readStored('tp:prefs') as Record<string, unknown>;
    const two = readStored('tp:prefs:chart-2') as Record<string, unknown>;
    expect(main).toMatchObject({ readingZoom: 1.3, themeName: 'dark' });
    expect(main.vaPercent).not.toBe(80);
    expect(two).toMatchObject({ readingFont: 'serif', view: 'multi' });
    expect(readStored('tp:prefs:chart-3')).toBeTruthy();
    expect(store.getItem('symprefs:ES')).toBeNull();
    expect(store.getItem('tp:crashReports')).toBeNull();
    expect(store.getItem('tp:workspaces')).not.toBeNull();
    expect(store.getItem('draw:ES')).toBe('[]');
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('writes the clean defaults of a fresh install, each window keeping only its own reading options', () => {
    resetToDefaults('tp:prefs:chart-3', () => {});
    expect(readStored('tp:prefs')).toEqual({ ...CLEAN_DEFAULTS, readingZoom: 1.3 });
    expect(readStored('tp:prefs:chart-2')).toEqual({ ...CLEAN_DEFAULTS, readingFont: 'serif' });
    expect(readStored('tp:prefs:chart-3')).toEqual(CLEAN_DEFAULTS);
  });

  it('leaves a window that has not started since the change to New York minutes unshifted afterwards', () => {
    // chart-2 still holds its record of UTC minutes; main has been brought over already.
    store.setItem('tp:szmig1:tp:prefs', '1');
    store.setItem('tp:prefs:chart-2', JSON.stringify({ v: 1, data: { sessionStart: 810 } }));
    const july = Date.UTC(2026, 6, 1, 15);
    resetToDefaults('tp:prefs', () => {});
    const { prefs } = readWindowPrefs('tp:prefs:chart-2', july);
    expect(prefs.sessionStart).toBe(570);
    expect(prefs.zevirovSets).toEqual(CLEAN_DEFAULTS.zevirovSets);
  });

  it('reloads even when the storage fails', () => {
    store.faults.failGet = true;
    const reload = vi.fn();
    expect(() => resetToDefaults('tp:prefs', reload)).not.toThrow();
    expect(reload).toHaveBeenCalled();
  });
});

describe('a window whose prefs another window wrote', () => {
  const fire = (key: string, oldValue: string | null, newValue: string | null) =>
    window.dispatchEvent(Object.assign(new Event('storage'), { key, oldValue, newValue }));

  it('holds its writes and reloads when its own key was replaced, not on an ordinary write', () => {
    vi.stubGlobal('window', new EventTarget());
    const calls: string[] = [];
    const stop = reloadOnPrefsWrite(
      'tp:prefs:chart-2',
      () => calls.push('hold'),
      () => calls.push('reload'),
    );
    const replaced = (keys: string[]) => JSON.stringify({ keys, at: 1 });
    fire('tp:prefs:chart-2', 'a', 'b');
    fire('tp:prefs-replaced', null, replaced(['tp:prefs']));
    fire('tp:prefs-replaced', replaced(['tp:prefs:chart-2']), null);
    fire('tp:prefs-replaced', null, 'not json');
    expect(calls).toEqual([]);
    fire('tp:prefs-replaced', null, replaced(['tp:prefs', 'tp:prefs:chart-2']));
    expect(calls).toEqual(['hold', 'reload']);
    stop();
    fire('tp:prefs-replaced', null, replaced(['tp:prefs:chart-2']));
    expect(calls).toEqual(['hold', 'reload']);
  });

  it('a reset names every prefs record it replaced, and leaves the marker unstored', () => {
    const seen: (string | null)[] = [];
    const set = store.setItem.bind(store);
    store.setItem = (k: string, v: string) => {
      if (k === 'tp:prefs-replaced') seen.push(v);
      set(k, v);
    };
    resetToDefaults('tp:prefs:chart-3', () => {});
    expect(JSON.parse(seen[0]!).keys.sort()).toEqual(['tp:prefs', 'tp:prefs:chart-2', 'tp:prefs:chart-3']);
    expect(store.getItem('tp:prefs-replaced')).toBeNull();
  });
});
