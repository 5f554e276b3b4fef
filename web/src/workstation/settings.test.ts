import { describe, expect, it } from 'vitest';
import { DEFAULT_DISPLAY_OPTIONS } from '../zevirov-chart/display';
import { ALL_BUCKETS_ON, DEFAULT_SET_STYLE, DEFAULT_ZEVIROV_SET } from './constants';
import { readSettings, readSymbolMemory } from './settings';

describe('readSettings', () => {
  it.each<[string, Record<string, unknown>, string, unknown]>([
    ['view "single" shows the multi view', { view: 'single' }, 'view', 'multi'],
    ['an unknown view', { view: 'grid' }, 'view', 'multi'],
    ['an unknown theme', { themeName: 'neon' }, 'themeName', 'dark'],
    ['a known theme', { themeName: 'cb' }, 'themeName', 'cb'],
    ['a wide Daro\u2019d Ozev', { insightsW: 900 }, 'insightsW', 560],
    ['a narrow Daro\u2019d Ozev', { insightsW: 100 }, 'insightsW', 240],
    ['a VPOC line too wide', { virginLineWidth: 7 }, 'virginLineWidth', 1.5],
    ['a VPOC line too thin', { virginLineWidth: 0.2 }, 'virginLineWidth', 1.5],
    ['a VPOC line width as text', { virginLineWidth: '2' }, 'virginLineWidth', 1.5],
    ['a VPOC line width in range', { virginLineWidth: 4.5 }, 'virginLineWidth', 4.5],
    ['an unknown line style', { virginLineStyle: 'wavy' }, 'virginLineStyle', 'solid'],
    ['the older cone mode', { ibConeMode: 'complex' }, 'ibConeMode', 'program'],
    ['bands on by the older switch', { vwapBandsOn: true }, 'vwapBandCount', 3],
    ['the older switch off', { vwapBandsOn: false }, 'vwapBandCount', 0],
    [
      'a stored count wins over the older switch',
      { vwapBandsOn: true, vwapBandCount: 1 },
      'vwapBandCount',
      1,
    ],
    ['the older replay speed', { replaySpeed: 2 }, 'replaySpeed2', 4],
    ['the older replay speed past the table', { replaySpeed: 5 }, 'replaySpeed2', 5],
    ['no replay speed', {}, 'replaySpeed2', 3],
    ['a dismissed ribbon comes back', { connectRibbonDismissed: true }, 'connectRibbonDismissed', false],
    ['an unknown feed', { feed: 'iqfeed' }, 'feed', 'ib'],
    ['an unknown display zone', { timezone: 'mars' }, 'timezone', 'local'],
    ['a switch stored as text', { showVwap: 'yes' }, 'showVwap', true],
    ['no cone day limit', { ibConeDays: null }, 'ibConeDays', null],
    ['a cone day limit', { ibConeDays: 30 }, 'ibConeDays', 30],
    [
      'watch symbols upper-cased, checked, without repeats, at most 8',
      { watchSymbols: ['es', 'NQ', 'es', 'TOOLONGX', 'c-l', 7, 'a', 'b', 'c', 'd', 'e', 'f', 'g'] },
      'watchSymbols',
      ['ES', 'NQ', 'A', 'B', 'C', 'D', 'E', 'F'],
    ],
    [
      'reference colours overlay the defaults key by key',
      { refLineColors: { lvn: '#123456', gap: 3 } },
      'refLineColors',
      expect.objectContaining({ lvn: '#123456', gap: '#ffffff', cessation: '#a855f7' }),
    ],
    ['a reading zoom too large', { readingZoom: 40 }, 'readingZoom', 1.25],
    ['a reading zoom of nothing', { readingZoom: 0 }, 'readingZoom', 1],
    ['a reading zoom offered', { readingZoom: 1.1 }, 'readingZoom', 1.1],
    ["a Daro'd Ozev zoom too large", { crowsNestZoom: 9 }, 'crowsNestZoom', 1.5],
    ["a Daro'd Ozev zoom below normal", { crowsNestZoom: -2 }, 'crowsNestZoom', 1],
    ['letter spacing too wide', { readingTracking: 3 }, 'readingTracking', 0.05],
    ['letter spacing below none', { readingTracking: -1 }, 'readingTracking', 0],
    ['no sets at all', { zevirovSets: [] }, 'zevirovSets', [DEFAULT_ZEVIROV_SET]],
    ['no composite style', {}, 'compositeStyle', { ...DEFAULT_SET_STYLE, blockMode: true }],
  ])('%s', (_name, stored, key, value) => {
    expect((readSettings(stored) as unknown as Record<string, unknown>)[key]).toEqual(value);
  });

  it('overlays the stored display on the defaults with the date axis on top', () => {
    const s = readSettings({ display: { showLetters: false, tickMult: 4 } });
    expect(s.display).toEqual({
      ...DEFAULT_DISPLAY_OPTIONS,
      dateAxis: 'top',
      showLetters: false,
      tickMult: 4,
    });
  });

  it('normalises each stored set: buckets default on, style over the default style, at most 8', () => {
    const sets = Array.from({ length: 10 }, (_, i) => ({
      id: `s${i}`,
      name: `S${i}`,
      style: { volWidth: 3 },
    }));
    sets[1] = { ...sets[1], display: { today: false } } as (typeof sets)[number];
    const s = readSettings({ zevirovSets: [null, ...sets] });
    expect(s.zevirovSets).toHaveLength(8);
    expect(s.zevirovSets[0].display).toEqual(ALL_BUCKETS_ON);
    expect(s.zevirovSets[1].display).toEqual({ today: false });
    expect(s.zevirovSets[0].style).toEqual({ ...DEFAULT_SET_STYLE, volWidth: 3 });
    expect(s.zevirovSets[0].sessionStart).toBe(570);
  });

  it('reads anything that is not a record as the absent values', () => {
    expect(readSettings('garbage')).toEqual(readSettings(null));
    expect(readSettings(null).zevirovSets).toEqual([DEFAULT_ZEVIROV_SET]);
  });
});

describe('readSymbolMemory', () => {
  it('keeps only layout keys, with the anchored VWAP', () => {
    const m = readSymbolMemory({
      view: 'single',
      vaPercent: 60,
      feed: 'rithmic',
      vwapAnchored: true,
      theme: 'cb',
    });
    expect(m).toEqual({ view: 'multi', vaPercent: 60, vwapAnchored: true });
  });
});
