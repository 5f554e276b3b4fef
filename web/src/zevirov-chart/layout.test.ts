import { describe, expect, it } from 'vitest';
import { DEFAULT_OBJECT_ORDER, FALLBACK_SET_STYLE, type SetStyle } from './display';
import {
  axisMetrics,
  columnSegments,
  layoutGroups,
  multiViewMargins,
  normaliseObjectOrder,
  type DayGroup,
} from './layout';
import { level, periods, profile } from './testFixtures';

describe('objectOrder', () => {
  it.each([
    [
      ['tpo', 'tpo', 'bogus'],
      ['tpo', 'data', 'volume', 'footprint', 'cp', 'cpdata', 'expanded'],
    ],
    [
      ['expanded', 'cp', 'volume', 'cp', 7],
      ['expanded', 'cp', 'volume', 'data', 'footprint', 'tpo', 'cpdata'],
    ],
    [[], DEFAULT_OBJECT_ORDER],
    [undefined, DEFAULT_OBJECT_ORDER],
  ])('%j becomes %j', (input, out) => {
    expect(normaliseObjectOrder(input as unknown[] | undefined)).toEqual(out);
  });

  it('answers the same list for the same stored order', () => {
    const order = ['cp', 'tpo'];
    expect(normaliseObjectOrder(order)).toBe(normaliseObjectOrder(order));
  });
});

describe('columnSegments', () => {
  it('lays visible segments in order with one gap between neighbours', () => {
    const style: SetStyle = {
      showData: true,
      dataMode: 'bidask',
      showVolume: true,
      showTpo: true,
      showCurrentVol: true,
      showExpanded: true,
      objectGap: 2,
      letterScale: 1,
      letterSpacing: 1.5,
      objectOrder: ['tpo', 'volume', 'footprint', 'data', 'cp', 'expanded'],
      volumes: [
        { width: 1 },
        { split: '30m', width: 1, splitGap: 1 },
        { footprint: true, split: '60m', width: 2 },
      ],
    };
    // 120 minutes, 4 periods; letter width 9; gap 6.
    const { segs, width } = columnSegments(100, style, 5, 4, 120);
    expect(segs.tpo).toEqual({ x0: 100, x1: 145 });
    // 28 + gap 6 + (4 × 28 + 3 × 3) = 155
    expect(segs.volume).toEqual({ x0: 151, x1: 306 });
    // 2 buckets × 56, no sub-column gap
    expect(segs.footprint).toEqual({ x0: 312, x1: 424 });
    expect(segs.data!.x1 - segs.data!.x0).toBeCloseTo(26 * 1.9, 10);
    expect(segs.cp!.x1 - segs.cp!.x0).toBe(16);
    expect(segs.expanded!.x1 - segs.expanded!.x0).toBe(36);
    expect(segs.cpdata).toBeUndefined();
    expect(width).toBeCloseTo(segs.expanded!.x1 - 100, 10);
  });

  it.each([
    ['volume hidden by the switch', { showVolume: false, showTpo: true }, ['tpo']],
    [
      'volume without plain columns',
      { showVolume: true, showTpo: true, volumes: [{ footprint: true }] },
      ['footprint', 'tpo'],
    ],
    [
      'footprint shown regardless of the volume switch',
      { showVolume: false, volumes: [{ footprint: true }] },
      ['footprint'],
    ],
    ['nothing visible', { showVolume: false, showTpo: false }, []],
  ])('%s', (_name, style, kinds) => {
    const { segs, width } = columnSegments(0, style as SetStyle, 3, 2, 60);
    expect(Object.keys(segs)).toEqual(kinds);
    if (kinds.length === 0) expect(width).toBe(0);
  });

  it('gives the TPO segment room for two letters at least', () => {
    expect(columnSegments(0, { showTpo: true }, 1, 1, 30).segs.tpo).toEqual({ x0: 0, x1: 12 });
  });
});

function day(date: string, lo: number, hi: number, style: SetStyle | null = { showTpo: true }): DayGroup {
  const z = profile({ levels: [level(lo * 4, 'AB'), level(hi * 4, 'A')], periods: periods(2) });
  return { label: date, date, cols: [{ zevirov: z, style, color: '#ff0000', setId: 's1' }] };
}

describe('layoutGroups', () => {
  it('spaces days by 20, composites by 44 and columns by 4', () => {
    const a = day('3/2/26', 100, 110);
    const b = day('3/3/26', 95, 105);
    b.cols = [...b.cols, { zevirov: b.cols[0].zevirov, style: { showTpo: true } }];
    const comp: DayGroup = { label: 'Composite (2d)', composite: true, cols: [day('', 90, 120).cols[0]] };
    const layout = layoutGroups([a, b, comp]);
    // each column is a 2-letter TPO segment: 12 wide
    expect(layout.cols.map((c) => [c.x, c.w, c.composite])).toEqual([
      [0, 12, false],
      [32, 12, false],
      [48, 12, false],
      [104, 12, true],
    ]);
    expect(layout.groupSpans).toEqual([
      { label: '3/2/26', x0: 0, x1: 12, comp: false, date: '3/2/26' },
      { label: '3/3/26', x0: 32, x1: 60, comp: false, date: '3/3/26' },
      { label: 'Composite (2d)', x0: 104, x1: 116, comp: true, date: undefined },
    ]);
    expect(layout.totalW).toBe(116);
    expect([layout.priceMin, layout.priceMax]).toEqual([90, 120]);
    expect(layout.cols[1].date).toBe('3/3/26');
    expect(layout.cols[1].segs.tpo).toEqual({ x0: 32, x1: 44 });
  });

  it('is remembered per group list and shared by callers when every column has a style', () => {
    const groups = [day('3/2/26', 1, 2)];
    const l = layoutGroups(groups);
    expect(layoutGroups(groups)).toBe(l);
    expect(layoutGroups(groups, { showVolume: false })).toBe(l);
    expect(layoutGroups([...groups])).not.toBe(l);
  });

  it('lays columns without a style out with the fallback and the chart switches', () => {
    const groups = [day('3/2/26', 1, 2, null)];
    const withVolume = layoutGroups(groups);
    expect(withVolume.cols[0].drawStyle).toBe(FALLBACK_SET_STYLE);
    expect(Object.keys(withVolume.cols[0].segs)).toEqual(['volume', 'tpo']);
    const opts = { showVolume: false };
    const without = layoutGroups(groups, opts);
    expect(Object.keys(without.cols[0].segs)).toEqual(['tpo']);
    expect(without.cols[0].drawStyle.tpoColorScheme).toBe('classic');
    expect(layoutGroups(groups, opts)).toBe(without);
  });

  it('answers NaN prices for no columns', () => {
    const l = layoutGroups([]);
    expect([l.totalW, l.priceMin, l.priceMax]).toEqual([0, NaN, NaN]);
  });
});

describe('margins and axis metrics', () => {
  it.each([
    [undefined, 16],
    ['top', 16],
    ['bottom', 30],
    ['both', 30],
  ])('date axis %s leaves %s below the plot', (axis, bottom) => {
    expect(multiViewMargins(axis)).toEqual({ top: 30, bottom, left: 8, axis: 60 });
  });

  it.each([
    [1, 1, 5000.25, 2, { k: 1, font: 10, width: 60 }],
    [0.3, 1, 5000.25, 2, { k: 1, font: 10, width: 60 }],
    [2, 1, 5000.25, 2, { k: 2, font: 20, width: 98 }],
    [5, 1.5, 5000.25, 2, { k: 3, font: 30, width: 140 }],
    [1.2, 1, 100, 2, { k: 1.2, font: 12, width: 60 }],
    [2, 1, undefined, undefined, { k: 2, font: 20, width: 110 }],
  ])('scale %s, axis scale %s', (scale, axisScale, high, precision, want) => {
    const m = axisMetrics(scale, axisScale, high, precision);
    expect(m.k).toBeCloseTo(want.k, 10);
    expect(m.font).toBeCloseTo(want.font, 10);
    expect(m.width).toBe(want.width);
  });
});
