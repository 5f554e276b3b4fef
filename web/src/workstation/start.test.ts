import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sampleSessions } from '../data/sample';
import { CLEAN_DEFAULT_OFF_SWITCHES, CLEAN_DEFAULTS } from '../state/preset';
import { encodeStored } from '../state/storage';
import { MemoryStorage } from '../state/testStorage';
import { startInstance } from './start';

const NOW = Date.UTC(2026, 5, 17, 15);
let store: MemoryStorage;

function inWindow(label: string) {
  vi.stubGlobal('window', { __bx: { label, invoke: vi.fn() } });
}

beforeEach(() => {
  store = new MemoryStorage();
  vi.stubGlobal('localStorage', store);
});
afterEach(() => vi.unstubAllGlobals());

describe('first settings of an instance', () => {
  it('a new chart window copies the main window settings and starts with "No ticker"', () => {
    store.setItem(
      'tp:prefs',
      encodeStored({ vaPercent: 55, themeName: 'calm', ibContract: 'NQ', feed: 'databento' }),
    );
    inWindow('chart-3');
    const s = startInstance({ now: NOW });
    expect(s).toMatchObject({
      label: 'chart-3',
      prefsKey: 'tp:prefs:chart-3',
      owner: 'chart-3/chart-3',
      fresh: true,
    });
    expect(s.prefsSource).toBe('main');
    expect(s.settings.vaPercent).toBe(55);
    expect(s.settings.themeName).toBe('calm');
    expect(s.settings.feed).toBe('databento');
    expect(s.dataSet.name).toBe('No ticker');
    expect(s.dataSet.sessions).toEqual([]);
    expect(s.symbols).toEqual({ ib: '', databentoRoot: '', rithmicRoot: '' });
  });

  it('with no settings anywhere takes the preset with its switches off and sets both markers', () => {
    inWindow('chart-3');
    const s = startInstance({ now: NOW });
    expect(s.prefsSource).toBe('defaults');
    for (const k of CLEAN_DEFAULT_OFF_SWITCHES) expect(s.settings[k], k).toBe(false);
    expect(s.settings.ticksPerLevel).toBe(CLEAN_DEFAULTS.ticksPerLevel);
    expect(s.settings.zevirovSets.map((z) => z.id)).toEqual(CLEAN_DEFAULTS.zevirovSets.map((z) => z.id));
    // The preset's rail sections survive: a fresh install needs no rail reset.
    expect(s.settings.openSections).toEqual(CLEAN_DEFAULTS.openSections);
    expect(store.getItem('tp:rail-collapse-206')).toBe('1');
    expect(store.getItem('tp:volnums-restore')).toBe('1');
  });

  it('window "main" on a first run charts the sample of seed 42 on ES', () => {
    const s = startInstance({ now: NOW });
    expect(s).toMatchObject({ label: 'main', prefsKey: 'tp:prefs', fresh: false, hadPrefs: false });
    expect(s.dataSet.source).toBe('sample');
    expect(s.dataSet.instrument).toBe('@ES#');
    expect(s.dataSet.sessions).toEqual(sampleSessions(42, NOW));
    expect(s.dataSet.name).toBe(`Sample · ${s.dataSet.sessions.length} sessions`);
    expect(s.symbols.ib).toBe('ES');
    expect(s.settings.feed).toBe('ib');
    expect(s.tourStep).toBe(0);
  });

  it('window "main" takes the first-run feed only without a stored one', () => {
    const firstRunFeed = () => ({ ticker: 'MNQ', feed: 'databento' as const });
    const first = startInstance({ now: NOW, firstRunFeed });
    expect(first.settings.feed).toBe('databento');
    expect(first.symbols).toEqual({ ib: 'MNQ', databentoRoot: 'MNQ', rithmicRoot: 'MNQ' });
    store.setItem('tp:prefs', encodeStored({ feed: 'ib', ibContract: 'CLQ6' }));
    const later = startInstance({ now: NOW, firstRunFeed });
    expect(later.settings.feed).toBe('ib');
    expect(later.symbols).toEqual({ ib: 'CLQ6', databentoRoot: 'CL', rithmicRoot: 'CL' });
  });

  it('a tab of a window has its own key and owns its streams as window/tab', () => {
    inWindow('main');
    const s = startInstance({ instanceLabel: 'tab-2', now: NOW });
    expect(s).toMatchObject({ prefsKey: 'tp:prefs:tab-2', owner: 'main/tab-2', windowLabel: 'main' });
  });
});

describe('hand-off', () => {
  it.each([
    ['stale', NOW - 180_001],
    ['from the future', NOW + 60_001],
  ])('a %s hand-off is ignored: the window counts as fresh', (_name, at) => {
    store.setItem('tp:boot:chart-2', JSON.stringify({ root: 'NQ', fillDays: 5, at }));
    inWindow('chart-2');
    const s = startInstance({ now: NOW });
    expect(s.handoff).toBeNull();
    expect(s.autoLoadRoot).toBeNull();
    expect(s.fresh).toBe(true);
    expect(s.dataSet.name).toBe('No ticker');
  });

  it('a valid hand-off names the root to load and, without a stored feed, the feed', () => {
    store.setItem(
      'tp:boot:chart-2',
      JSON.stringify({ root: 'nq', fillDays: 5, at: NOW - 1000, source: 'rithmic' }),
    );
    inWindow('chart-2');
    const s = startInstance({ now: NOW });
    expect(s.autoLoadRoot).toBe('NQ');
    expect(s.fresh).toBe(false);
    expect(s.dataSet.source).toBe('sample');
    expect(s.symbols.ib).toBe('NQ');
    expect(s.settings.feed).toBe('rithmic');
  });

  it('a restore hand-off loads nothing by itself', () => {
    store.setItem('tp:boot:chart-2', JSON.stringify({ root: 'ES', fillDays: null, at: NOW, restore: true }));
    inWindow('chart-2');
    expect(startInstance({ now: NOW }).autoLoadRoot).toBeNull();
  });
});

describe('one-time changes at start', () => {
  it('joins the index roots to the continuous roots once, then takes the stored list as it is', () => {
    store.setItem('tp:prefs', encodeStored({ continuousRoots: ['CL'] }));
    store.setItem('tp:rail-collapse-206', '1');
    store.setItem('tp:volnums-restore', '1');
    const first = startInstance({ now: NOW });
    expect(first.settings.continuousRoots).toEqual([
      'CL',
      'ES',
      'MES',
      'NQ',
      'MNQ',
      'RTY',
      'M2K',
      'YM',
      'MYM',
    ]);
    store.setItem('tp:prefs', encodeStored({ continuousRoots: ['CL'] }));
    expect(startInstance({ now: NOW }).settings.continuousRoots).toEqual(['CL']);
  });

  it('drops stored rail sections and turns volume numbers on while their markers are missing', () => {
    store.setItem(
      'tp:prefs',
      encodeStored({ openSections: { VWAP: true }, display: { showVolumeNumbers: false } }),
    );
    const s = startInstance({ now: NOW });
    expect(s.settings.openSections).toEqual({});
    expect(s.settings.display.showVolumeNumbers).toBe(true);
    store.setItem(
      'tp:prefs',
      encodeStored({ openSections: { VWAP: true }, display: { showVolumeNumbers: false } }),
    );
    const again = startInstance({ now: NOW });
    expect(again.settings.openSections).toEqual({ VWAP: true });
    expect(again.settings.display.showVolumeNumbers).toBe(false);
  });

  it('starts from the absent values when storage fails', () => {
    store.faults = { failGet: true, failSet: true };
    const s = startInstance({ now: NOW });
    expect(s.settings.vaPercent).toBe(CLEAN_DEFAULTS.vaPercent);
    expect(s.dataSet.source).toBe('sample');
  });
});
