import { describe, expect, it } from 'vitest';
import { buildZevirov } from './builder';
import {
  cachedComposite,
  compositeAnchor,
  compositeMemorySize,
  compositeRange,
  compositeRangeLabel,
  duplicateZevirovSet,
  groupBySpan,
  primaryDaySet,
  sanitizeCompositeExtras,
  showsExpanded,
} from './composites';
import type { Bar } from './types';

describe('composite ranges', () => {
  it.each([
    ['week', '2026-03-08'],
    ['month', '2026-03-01'],
    ['year', '2026-01-01'],
    ['custom', '2026-03-08'],
  ])('anchors 2026-03-11 (a Wednesday) in mode %s at %s', (mode, anchor) => {
    expect(compositeAnchor('2026-03-11', mode)).toBe(anchor);
  });

  it('keeps a Sunday as its own week anchor and text that is no day key unchanged', () => {
    expect(compositeAnchor('2026-03-08', 'week')).toBe('2026-03-08');
    expect(compositeAnchor('soon', 'week')).toBe('soon');
  });

  it('labels a range by its ends, adding the year only across a year end', () => {
    expect(compositeRangeLabel('2026-12-29', '2027-01-04', 5)).toBe('12/29/26–1/4/27 · 5d');
    expect(compositeRangeLabel('2026-03-02', '2026-03-06', 5)).toBe('3/2–3/6 · 5d');
    expect(compositeRangeLabel('2026-03-02', '2026-03-02', 1)).toBe('3/2 · 1d');
  });

  it('ends week, month and year ranges at the last day; custom ones use their own bounds', () => {
    expect(
      compositeRange({ mode: 'week', start: '2026-01-01', end: '' }, '2026-02-02', '2026-03-11'),
    ).toEqual({
      lo: '2026-03-08',
      hi: '2026-03-11',
    });
    expect(
      compositeRange({ mode: 'custom', start: '', end: '2026-03-01' }, '2026-02-02', '2026-03-11'),
    ).toEqual({
      lo: '2026-02-02',
      hi: '2026-03-01',
    });
    expect(compositeRange({ mode: 'month', start: '', end: '' }, '', '')).toEqual({ lo: '', hi: '' });
  });

  it('sanitises stored extras to seven valid records', () => {
    const stored = [
      { mode: 'week', start: '2026-03-02', end: 'x' },
      'junk',
      null,
      { mode: 'decade', start: 5, end: '2026-13-45' },
      ...Array.from({ length: 9 }, () => ({ mode: 'month', start: '', end: '' })),
    ];
    const out = sanitizeCompositeExtras(stored);
    expect(out).toHaveLength(7);
    expect(out[0]).toEqual({ mode: 'week', start: '2026-03-02', end: '' });
    expect(out[1]).toEqual({ mode: 'custom', start: '', end: '' });
    expect(sanitizeCompositeExtras({})).toEqual([]);
  });
});

describe('groupBySpan', () => {
  const keys = ['2026-02-27', '2026-03-02', '2026-03-03', '2026-03-09', '2026-03-10'];
  it('groups by week, month and year in order of first appearance', () => {
    expect(groupBySpan(keys, 'week')).toEqual([
      { key: '2026-02-22', indices: [0], last: 0 },
      { key: '2026-03-01', indices: [1, 2], last: 2 },
      { key: '2026-03-08', indices: [3, 4], last: 4 },
    ]);
    expect(groupBySpan(keys, 'month').map((g) => [g.key, g.indices])).toEqual([
      ['2026-02-01', [0]],
      ['2026-03-01', [1, 2, 3, 4]],
    ]);
    expect(groupBySpan(keys, 'day')).toHaveLength(5);
  });
});

describe('cachedComposite', () => {
  const bars = (low: number): Bar[] => [
    { time: Date.UTC(2026, 0, 5, 14, 30), open: low, high: low + 2, low, close: low + 1, volume: 30 },
  ];
  const a = buildZevirov(bars(10), { tickSize: 1 });
  const b = buildZevirov(bars(11), { tickSize: 1 });
  const s = { valueAreaPercent: 0.7, valueAreaMetric: 'volume', label: 'Weekly RTH' };

  it('answers the same object while members and settings hold, a new one when either changes', () => {
    const first = cachedComposite('t|1', [a, b], s);
    expect(first.label).toBe('Weekly RTH');
    expect(cachedComposite('t|1', [a, b], { ...s })).toBe(first);
    expect(cachedComposite('t|1', [b, a], s)).not.toBe(first);
    const rebuilt = buildZevirov(bars(11), { tickSize: 1 });
    expect(cachedComposite('t|1', [a, rebuilt], s)).not.toBe(first);
    expect(
      cachedComposite('t|1', [a, rebuilt], { ...s, valueAreaPercent: 0.6 }).config.valueAreaPercent,
    ).toBe(0.6);
  });

  it('holds at most 4,096 keys', () => {
    for (let i = 0; i < 4200; i++) cachedComposite(`bound|${i}`, [a], s);
    expect(compositeMemorySize()).toBeLessThanOrEqual(4096);
  });
});

describe('profile-set rules', () => {
  const set = (id: string, extra: Record<string, unknown> = {}) => ({
    id,
    name: id.toUpperCase(),
    enabled: true,
    sessionStart: 570,
    sessionEnd: 960,
    style: { showTpo: true },
    ...extra,
  });

  it('picks the primary day set: preferred, else the first RTH one, else the first', () => {
    const sets = [
      set('eth', { sessionStart: 1080, sessionEnd: 1020 }),
      set('wk', { span: 'week' }),
      set('rth'),
      set('off', { enabled: false }),
    ];
    expect(primaryDaySet(sets, 'eth')?.id).toBe('eth');
    expect(primaryDaySet(sets, 'wk')?.id).toBe('rth');
    expect(primaryDaySet(sets, 'off')?.id).toBe('rth');
    expect(primaryDaySet([sets[0], sets[1]])?.id).toBe('eth');
    expect(primaryDaySet([sets[1], sets[3]])).toBeUndefined();
  });

  it('duplicates a set deep, right after itself, and does nothing at eight sets', () => {
    const sets = [set('a'), set('b')];
    const out = duplicateZevirovSet(sets, 'a', 'a2');
    expect(out.map((s) => s.id)).toEqual(['a', 'a2', 'b']);
    expect(out[1].name).toBe('A (copy)');
    expect(out[1].style).not.toBe(sets[0].style);
    expect(duplicateZevirovSet(sets, 'zz', 'n')).toBe(sets);
    const eight = Array.from({ length: 8 }, (_, i) => set(`s${i}`));
    expect(duplicateZevirovSet(eight, 's7', 'n')).toBe(eight);
  });

  it.each([
    [{ setShowExpanded: false, recentN: 0, daysAgo: 0, override: true }, true],
    [{ setShowExpanded: true, recentN: 0, daysAgo: 9, override: false }, false],
    [{ setShowExpanded: true, recentN: 0, daysAgo: 30 }, true],
    [{ setShowExpanded: true, recentN: 2, daysAgo: 1 }, true],
    [{ setShowExpanded: true, recentN: 2, daysAgo: 2 }, false],
    [{ setShowExpanded: false, recentN: 0, daysAgo: 0 }, false],
  ])('showsExpanded(%o) is %s', (q, want) => {
    expect(showsExpanded(q)).toBe(want);
  });
});
