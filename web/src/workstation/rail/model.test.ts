import { describe, expect, it } from 'vitest';
import {
  backfillDaysOf,
  clearQuestion,
  editCompositeDate,
  effectiveRange,
  ibConeDaysOf,
  offersContinuous,
  quickMode,
  replayStartMinute,
  setButtons,
  squeezeOfVScale,
  streamLineColor,
  tickValueLine,
  utcToday,
  vScaleOfSqueeze,
  RED,
  GREEN,
} from './model';
import { sectionOpen, SECTION_DEFAULTS, toggledSections } from './sections';

describe('what the rail reads from its fields', () => {
  it.each([
    ['9:30', 570],
    [' 9:30 ', 570],
    ['09:30', 570],
    ['23:99', 1439],
    ['9:5', null],
    ['930', null],
    ['', null],
  ])('replay start %j → %s', (text, minute) => {
    expect(replayStartMinute(text)).toBe(minute);
  });

  it.each([
    ['', 90],
    ['0', 90],
    ['abc', 90],
    ['3', 3],
    ['1000', 730],
  ])('backfill days %j → %d', (text, days) => {
    expect(backfillDaysOf(text)).toBe(days);
  });

  it.each<[string, number, number | null]>([
    ['5', 30, 8],
    ['50', 30, 30],
    ['12.4', 30, 12],
    ['', 30, null],
    ['x', 30, null],
    ['20', 3, 8],
  ])('IB extension days %j with %d available → %s', (text, available, stored) => {
    expect(ibConeDaysOf(text, available)).toBe(stored);
  });

  it('a squeeze of 35 % stores a row scale of 0.65 and reads back as 35', () => {
    expect(vScaleOfSqueeze(35)).toBe(0.65);
    expect(squeezeOfVScale(0.65)).toBe(35);
    expect(squeezeOfVScale(undefined)).toBe(0);
  });

  it('unchecking "End = current (today)" on 1 October 2026 ends the range that day (UTC)', () => {
    expect(utcToday(Date.UTC(2026, 9, 1, 23, 30))).toBe('2026-10-01');
  });
});

describe('composite ranges', () => {
  // Loaded days: Wednesday 2 September 2026 to Thursday 1 October 2026.
  const days = { first: '2026-09-02', last: '2026-10-01' };
  it.each<[string, { mode: string; start: string; end: string }, { lo: string; hi: string }]>([
    [
      'custom with both ends',
      { mode: 'custom', start: '2026-09-10', end: '2026-09-20' },
      { lo: '2026-09-10', hi: '2026-09-20' },
    ],
    ['custom, open ends', { mode: 'custom', start: '', end: '' }, { lo: '2026-09-02', hi: '2026-10-01' }],
    ['week, from its Sunday', { mode: 'week', start: '', end: '' }, { lo: '2026-09-27', hi: '2026-10-01' }],
    ['month', { mode: 'month', start: '2026-09-05', end: '' }, { lo: '2026-10-01', hi: '2026-10-01' }],
    ['year', { mode: 'year', start: '', end: '' }, { lo: '2026-01-01', hi: '2026-10-01' }],
  ])('%s', (_name, def, range) => {
    expect(effectiveRange(def, days)).toEqual(range);
  });

  it('editing one end turns the composite custom and pins the other where it showed', () => {
    const week = { mode: 'week', start: '', end: '' };
    expect(editCompositeDate(week, 'end', '2026-09-30', days)).toEqual({
      mode: 'custom',
      start: '2026-09-27',
      end: '2026-09-30',
    });
    expect(editCompositeDate(week, 'start', '2026-09-15', days)).toEqual({
      mode: 'custom',
      start: '2026-09-15',
      end: '2026-10-01',
    });
  });

  it('a quick button toggles its period, and pressing the active one goes back to custom', () => {
    const c = { mode: 'custom', start: 'a', end: 'b' };
    expect(quickMode(c, 'month').mode).toBe('month');
    expect(quickMode(quickMode(c, 'month'), 'month').mode).toBe('custom');
    expect(quickMode(quickMode(c, 'month'), 'year').mode).toBe('year');
  });
});

describe('set row buttons', () => {
  it.each([
    [0, 1, { up: false, down: false, duplicate: true, remove: false }],
    [0, 8, { up: false, down: true, duplicate: false, remove: true }],
    [7, 8, { up: true, down: false, duplicate: false, remove: true }],
    [1, 3, { up: true, down: true, duplicate: true, remove: true }],
  ])('set %d of %d', (index, count, buttons) => {
    expect(setButtons(index, count)).toEqual(buttons);
  });
});

describe('lines the rail shows', () => {
  it.each([
    [1, 0.25, 2, '1 tick = $0.25 / letter'],
    [2, 0.25, 2, '2 ticks = $0.50 / letter'],
    [4, 0.01, 2, '4 ticks = $0.04 / letter'],
  ])('%d × %d', (n, tick, decimals, text) => {
    expect(tickValueLine(n, tick, decimals)).toBe(text);
  });

  it.each([
    ['Databento stream lost; reconnecting', RED],
    ['Live data stream did not start: x', RED],
    ['Tick data Unavailable here', RED],
    ['No stored days for ES', RED],
    ['Live: ESZ6 streaming', GREEN],
  ])('stream line %j', (text, color) => {
    expect(streamLineColor(text)).toBe(color);
  });

  it.each([
    ['ES', true],
    ['MYM', true],
    ['CL', false],
    ['GC', false],
    [null, false],
  ])('continuous history toggle for %s: %s', (root, shown) => {
    expect(offersContinuous(root)).toBe(shown);
  });

  it.each([
    [
      { scope: 'bars', preset: '1y', days: 1, contracts: 1, root: null },
      'Delete 1 cached day across 1 contract, older than 1 year? This cannot be undone.',
    ],
    [
      { scope: 'bars', preset: '3m', days: 40, contracts: 2, root: null },
      'Delete 40 cached days across 2 contracts, older than 3 months? This cannot be undone.',
    ],
    [
      { scope: 'daily', preset: '3y', days: 2, contracts: 1, root: null },
      'Delete 2 stored days of daily history across 1 contract, older than 3 years? This cannot be undone.',
    ],
    [
      { scope: 'tick', preset: '6m', days: 1, contracts: 1, root: 'ES' },
      'Delete 1 stored ES tick day across 1 contract, older than 6 months? This cannot be undone.',
    ],
    [
      { scope: 'tick', preset: 'all', days: 5, contracts: 2, root: null },
      'Delete 5 stored tick days across 2 contracts, every day before today? This cannot be undone.',
    ],
  ] as const)('clear question %#', (c, text) => {
    expect(clearQuestion(c)).toBe(text);
  });
});

describe('rail sections', () => {
  it('a section missing from the stored open sections follows its default; a stored one wins', () => {
    expect(Object.keys(SECTION_DEFAULTS).filter((k) => sectionOpen({}, k))).toEqual([
      'View',
      'Composite',
      'Compression',
      'Theme',
      'Drawings',
      'Alerts',
      'References',
      'Data',
      'IB',
      'Databento',
      'Tick history',
      'Rithmic',
    ]);
    const stored = { View: false, Replay: true };
    expect(sectionOpen(stored, 'View')).toBe(false);
    expect(sectionOpen(stored, 'Replay')).toBe(true);
    expect(toggledSections({}, 'View')).toEqual({ View: false });
    expect(toggledSections(stored, 'Replay')).toEqual({ View: false, Replay: false });
  });
});
