import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { decodeStored, encodeStored } from '../state/storage';
import { MemoryStorage } from '../state/testStorage';
import { applyLayout, applySymbolMemory, captureLayout, LayoutKeeper, NO_LAYOUT_EXTRAS } from './layout';
import { readSettings, type WorkstationSettings } from './settings';

/** A storage that lists every key read or written. */
class WatchedStorage extends MemoryStorage {
  touched: string[] = [];
  override getItem(key: string) {
    this.touched.push(key);
    return super.getItem(key);
  }
  override setItem(key: string, value: string) {
    this.touched.push(key);
    super.setItem(key, value);
  }
}

let store: WatchedStorage;
beforeEach(() => {
  store = new WatchedStorage();
  vi.stubGlobal('localStorage', store);
});
afterEach(() => vi.unstubAllGlobals());

const NQ_MEMORY = {
  view: 'composite',
  vaPercent: 80,
  zevirovSets: [{ id: 'nq', name: 'NQ day', color: '#ff0000' }],
  display: { showLetters: false },
};

function settingsWith(p: Partial<WorkstationSettings>): WorkstationSettings {
  return { ...readSettings({}), ...p };
}

/** One render's effects, in the order the workstation runs them. */
function render(keeper: LayoutKeeper, s: WorkstationSettings, symbolKey: string): WorkstationSettings {
  const memory = keeper.restore(symbolKey, s.symbolMemoryOn, s);
  keeper.write(s, symbolKey, () => captureLayout(s, NO_LAYOUT_EXTRAS));
  return memory ? applySymbolMemory(s, NO_LAYOUT_EXTRAS, memory).settings : s;
}

describe('symbol memory', () => {
  it('applies a root memory on a root change, keeping theme and zone, and writes it back only the step after', () => {
    store.setItem('symprefs:NQ', encodeStored(NQ_MEMORY));
    const keeper = new LayoutKeeper('tp:prefs');
    const s0 = settingsWith({ themeName: 'cb', timezone: 'lon' });
    render(keeper, s0, '@ES#');
    expect(store.getItem('symprefs:ES')).not.toBeNull();

    const applied = render(keeper, s0, 'NQU6 · Databento');
    expect(applied).toMatchObject({ view: 'composite', vaPercent: 80, themeName: 'cb', timezone: 'lon' });
    expect(applied.zevirovSets[0]).toMatchObject({ id: 'nq', sessionStart: 570 });
    expect(applied.display.showLetters).toBe(false);
    // The write of the switching step left the root's memory as it was.
    expect(decodeStored(store.getItem('symprefs:NQ'))).toEqual(NQ_MEMORY);
    expect(decodeStored(store.getItem('tp:prefs'))).toMatchObject({ view: 'multi' });

    const next = render(keeper, applied, 'NQU6 · Databento');
    expect(next).toBe(applied);
    expect(decodeStored(store.getItem('tp:prefs'))).toMatchObject({ view: 'composite', themeName: 'cb' });
    const written = decodeStored(store.getItem('symprefs:NQ')) as Record<string, unknown>;
    expect(written).toMatchObject({ view: 'composite', vaPercent: 80 });
    expect(written).not.toHaveProperty('theme');
    expect(written).not.toHaveProperty('timezone');
    expect(written).not.toHaveProperty('drawings');
  });

  it('stores a change made before the delayed write with the memory applied', () => {
    store.setItem('symprefs:NQ', encodeStored(NQ_MEMORY));
    const keeper = new LayoutKeeper('tp:prefs');
    const s0 = settingsWith({});
    render(keeper, s0, '@ES#');
    const memory = keeper.restore('NQU6 · Databento', true, s0)!;
    // The applied render and a change right after it reach one write together.
    const changed = { ...applySymbolMemory(s0, NO_LAYOUT_EXTRAS, memory).settings, vaPercent: 55 };
    keeper.write(changed, 'NQU6 · Databento', () => captureLayout(changed, NO_LAYOUT_EXTRAS));
    expect(decodeStored(store.getItem('symprefs:NQ'))).toMatchObject({ view: 'composite', vaPercent: 55 });
  });

  it('stores the current layout at once for a root without memory', () => {
    const keeper = new LayoutKeeper('tp:prefs');
    render(keeper, settingsWith({ vaPercent: 65 }), 'CLQ6 · Databento');
    expect(decodeStored(store.getItem('symprefs:CL'))).toMatchObject({ vaPercent: 65 });
  });

  it('with memory off, no "symprefs:" key is read or written', () => {
    store.setItem('symprefs:NQ', encodeStored(NQ_MEMORY));
    store.touched = [];
    const keeper = new LayoutKeeper('tp:prefs:chart-2');
    const off = settingsWith({ symbolMemoryOn: false });
    render(keeper, off, '@ES#');
    render(keeper, off, 'NQU6 · Databento');
    render(keeper, { ...off, vaPercent: 50 }, 'NQU6 · Databento');
    expect(store.touched.filter((k) => k.startsWith('symprefs:'))).toEqual([]);
    expect(decodeStored(store.getItem('tp:prefs:chart-2'))).toMatchObject({ vaPercent: 50 });
  });

  it('writes nothing once a workspace restart is pending, then stores the look and reloads', () => {
    store.setItem('tp:prefs', encodeStored({ vaPercent: 70, ibContract: 'ES' }));
    const keeper = new LayoutKeeper('tp:prefs');
    keeper.requestRestart({ vaPercent: 40, ibContract: 'NQ' }, 'Trend days');
    render(keeper, settingsWith({ vaPercent: 90 }), 'NQU6');
    expect(store.getItem('symprefs:NQ')).toBeNull();
    const reload = vi.fn();
    keeper.runPendingRestart(reload);
    expect(reload).toHaveBeenCalledOnce();
    // The look of a workspace never carries this machine's contract.
    expect(decodeStored(store.getItem('tp:prefs'))).toEqual({ vaPercent: 40, ibContract: 'ES' });
    expect(store.getItem('tp:ws-restart-name:tp:prefs')).toBe('Trend days');
  });

  it('makes the loaded layout the root memory the reloaded page restores', () => {
    store.setItem('symprefs:ES', encodeStored({ vaPercent: 70 }));
    const keeper = new LayoutKeeper('tp:prefs');
    keeper.requestRestart({ vaPercent: 40 }, 'Trend days');
    const loaded = settingsWith({ vaPercent: 40 });
    keeper.runPendingRestart(() => {}, {
      symbolKey: '@ES#',
      layout: captureLayout(loaded, NO_LAYOUT_EXTRAS),
    });
    expect(decodeStored(store.getItem('symprefs:ES'))).toMatchObject({ vaPercent: 40 });
    const reloaded = new LayoutKeeper('tp:prefs');
    expect(reloaded.restore('@ES#', true, settingsWith({}))).toMatchObject({ vaPercent: 40 });
  });
});

describe('applyLayout', () => {
  it('always sets the theme, maps old views, keeps absent keys and replaces drawings', () => {
    const s = settingsWith({ themeName: 'calm', vaPercent: 62, sessionStart: 600 });
    const extras = { ...NO_LAYOUT_EXTRAS, drawings: [{ id: 'a' }] };
    const out = applyLayout(s, extras, {
      view: 'single',
      sessionStart: null,
      periodMinutes: 15,
      drawings: [],
    });
    expect(out.settings).toMatchObject({
      themeName: 'dark',
      view: 'multi',
      vaPercent: 62,
      sessionStart: 600,
      periodMinutes: 15,
    });
    expect(out.extras.drawings).toEqual([]);
    const round = applyLayout(readSettings({}), NO_LAYOUT_EXTRAS, captureLayout(out.settings, out.extras));
    expect(round.settings).toMatchObject({ periodMinutes: 15, vaPercent: 62 });
  });
});
