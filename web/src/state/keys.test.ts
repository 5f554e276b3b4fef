// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  allPrefsKeys,
  allSymbolPrefsKeys,
  currentWindowLabel,
  prefsKeyFor,
  stripSymbolPrefs,
  symbolPrefsKey,
} from './keys';
import { MemoryStorage } from './testStorage';

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__bx;
});

describe('key rules', () => {
  it.each([
    ['main', 'tp:prefs'],
    ['chart-2', 'tp:prefs:chart-2'],
    ['chart-3/tab-1', 'tp:prefs:chart-3/tab-1'],
  ])('the prefs key of %s is %s', (label, key) => {
    expect(prefsKeyFor(label)).toBe(key);
  });

  it('lists the prefs and symbol-memory keys present in storage', () => {
    vi.stubGlobal(
      'localStorage',
      new MemoryStorage({
        'tp:prefs': '',
        'tp:prefs:chart-2': '',
        'tp:prefsX': '',
        'symprefs:ES': '',
        'refs:ES': '',
      }),
    );
    expect(allPrefsKeys().sort()).toEqual(['tp:prefs', 'tp:prefs:chart-2']);
    expect(allSymbolPrefsKeys()).toEqual(['symprefs:ES']);
    expect(symbolPrefsKey('NQ')).toBe('symprefs:NQ');
  });

  it('symbol memory leaves out the window-only keys', () => {
    const prefs = {
      theme: 'dark',
      timezone: 'et',
      drawings: [],
      cameraDrawings: [],
      manualLines: [],
      manualZones: [],
      vaPercent: 70,
    };
    expect(stripSymbolPrefs(prefs)).toEqual({ vaPercent: 70 });
    expect(prefs.theme).toBe('dark');
  });
});

describe('currentWindowLabel', () => {
  const bridge = (label: unknown) => ({ label, invoke: async () => null }) as unknown as Window['__bx'];

  it("is the shell's label", () => {
    window.__bx = bridge('chart-4');
    expect(currentWindowLabel()).toBe('chart-4');
  });

  it.each([
    ['outside the shell', undefined],
    ['with an empty label', bridge('')],
    ['with a label that is no text', bridge(3)],
  ])('is "main" %s', (_, b) => {
    if (b) window.__bx = b;
    expect(currentWindowLabel()).toBe('main');
  });

  it('is "main" when the shell fails to give one', () => {
    window.__bx = Object.defineProperty({ invoke: async () => null }, 'label', {
      get() {
        throw new Error('gone');
      },
    }) as unknown as Window['__bx'];
    expect(currentWindowLabel()).toBe('main');
  });
});
