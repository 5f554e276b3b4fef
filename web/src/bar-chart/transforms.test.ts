import { describe, expect, it } from 'vitest';
import {
  ChartTypeCatalog,
  MAX_RENKO_BRICKS,
  buildSeries,
  chartTypeLabel,
  kagi,
  lineBreak,
  pointFigure,
  rangeBars,
  renko,
  visiblePriceRange,
  type Bar,
} from './index';

const MIN = 60_000;
function closes(...cs: number[]): Bar[] {
  return cs.map((c, i) => ({ time: i * MIN, open: c, high: c, low: c, close: c, volume: 10 }));
}

describe('chart type catalog', () => {
  it('lists 21 types, labels unknown ids by themselves', () => {
    expect(ChartTypeCatalog).toHaveLength(21);
    expect(chartTypeLabel('pointFigure')).toBe('Point & figure');
    expect(chartTypeLabel('nope')).toBe('nope');
  });
});

describe('transforms', () => {
  it('Renko: a single box against the last brick reverses', () => {
    expect(renko(closes(100, 101, 100), 1)).toEqual([
      { dir: 1, lo: 100, hi: 101 },
      { dir: -1, lo: 100, hi: 101 },
    ]);
    expect(renko(closes(0, 1e6), 1)).toHaveLength(MAX_RENKO_BRICKS);
    expect(renko(closes(1, 5), 0)).toEqual([]);
  });

  it('line break: three-line reversal, no line inside the range', () => {
    expect(lineBreak(closes(10, 10, 11, 12, 11.5, 9))).toEqual([
      { dir: 1, open: 10, close: 11 },
      { dir: 1, open: 11, close: 12 },
      { dir: -1, open: 12, close: 9 },
    ]);
    expect(lineBreak(closes(10))).toEqual([]);
  });

  it('line break agrees with a plain scan of the last three lines on a long walk', () => {
    let seed = 3;
    const cs = [100];
    for (let i = 0; i < 3000; i++) {
      seed = (seed * 16807) % 2147483647;
      cs.push(cs[cs.length - 1] + ((seed % 7) - 3) * 0.25);
    }
    const plain: { dir: number; open: number; close: number }[] = [];
    let ref = cs[0];
    for (const c of cs.slice(1)) {
      if (plain.length === 0) {
        if (c !== ref) plain.push({ dir: c > ref ? 1 : -1, open: ref, close: c });
        ref = c;
        continue;
      }
      const last3 = plain.slice(-3).flatMap((l) => [l.open, l.close]);
      const from = plain[plain.length - 1].close;
      if (c > Math.max(...last3)) plain.push({ dir: 1, open: from, close: c });
      else if (c < Math.min(...last3)) plain.push({ dir: -1, open: from, close: c });
    }
    expect(plain.length).toBeGreaterThan(100);
    const lines = lineBreak(closes(...cs));
    // Records are made as they are read: each way of reading gives the same plain records.
    expect(lines[57]).toEqual(plain[57]);
    expect(lines.at(-1)).toEqual(plain.at(-1));
    expect(lines.slice(10, 20)).toEqual(plain.slice(10, 20));
    expect(JSON.parse(JSON.stringify(lines))).toEqual(plain);
    expect(lines).toEqual(plain);
    expect(lines.length).toBe(plain.length);
  });

  it.each([
    [[100, 101, 102, 103, 101], [{ up: true, bottom: 100, top: 103 }]],
    [
      [100, 101, 102, 103, 100],
      [
        { up: true, bottom: 100, top: 103 },
        { up: false, bottom: 100, top: 102 },
      ],
    ],
    [[100, 100.5], []],
  ])('point & figure: a column ends only 3 boxes below its top (%#)', (cs, want) => {
    expect(pointFigure(closes(...cs), 1)).toEqual(want);
  });

  it.each([
    [
      [10, 8, 11],
      [false, false, true],
    ],
    [
      [10, 8, 9.5],
      [false, false, false],
    ],
    [
      [10, 12, 11, 13],
      [false, false, false, true],
    ],
  ])('kagi: a turn past the one two back is thick (%#)', (cs, thick) => {
    const k = kagi(closes(...cs), 1);
    expect(k.turns).toEqual(cs);
    expect(k.thick).toEqual(thick);
  });

  it('range bars split when the range reaches twice the box', () => {
    const bars: Bar[] = [
      { time: 0, open: 100, high: 100.5, low: 99.5, close: 100, volume: 5 },
      { time: MIN, open: 100, high: 101.5, low: 100, close: 101, volume: 7 },
      { time: 2 * MIN, open: 101, high: 101.5, low: 100.5, close: 101.2, volume: 3 },
    ];
    const r = rangeBars(bars, 2);
    expect(r.length).toBe(2);
    expect([r.open[0], r.high[0], r.low[0], r.close[0], r.volume[0]]).toEqual([100, 101.5, 99.5, 101, 12]);
    expect([r.time[1], r.open[1], r.high[1], r.low[1], r.close[1], r.volume[1]]).toEqual([
      MIN,
      101,
      101.5,
      100.5,
      101.2,
      3,
    ]);
  });

  it('Heikin Ashi bars are averaged from the previous HA bar', () => {
    const bars: Bar[] = [
      { time: 0, open: 10, high: 14, low: 8, close: 12, volume: 1 },
      { time: MIN, open: 12, high: 16, low: 11, close: 15, volume: 2 },
    ];
    const s = buildSeries('heikin', bars, 16, 8);
    const c = s.bars!;
    expect([c.open[0], c.close[0]]).toEqual([11, 11]);
    expect([c.open[1], c.close[1], c.high[1], c.low[1], c.volume[1]]).toEqual([11, 13.5, 16, 11, 2]);
  });

  it('TPO rows keep distinct periods per row; volume spreads over rows', () => {
    const bars: Bar[] = [
      { time: 0, open: 0, high: 2.5, low: 0.5, close: 1, volume: 30 },
      { time: 10 * MIN, open: 1, high: 1.5, low: 1.2, close: 1, volume: 6 },
      { time: 31 * MIN, open: 1, high: 1.5, low: 1.2, close: 1, volume: 6 },
    ];
    const t = buildSeries('tpo', bars, 48, 0);
    expect(t.box).toBe(1);
    expect([...t.tpoRows!]).toEqual([
      [0, [0]],
      [1, [0, 1]],
      [2, [0]],
    ]);
    expect(t.tpoMax).toBe(2);
    const v = buildSeries('volZevirov', bars, 48, 0);
    expect([...v.volRows!]).toEqual([
      [0, 10],
      [1, 22],
      [2, 10],
    ]);
    expect(v.volMax).toBe(22);
  });

  it.each(ChartTypeCatalog.map((t) => t.id))('%s: an empty series builds without throwing', (id) => {
    const s = buildSeries(id, [], 1, 0);
    const formed = ['renko', 'lineBreak', 'range', 'pointFigure', 'kagi'].includes(id);
    expect(s.count).toBe(formed ? 1 : 0);
    expect(visiblePriceRange(s, { first: 0, count: 1 }, [])).toEqual({ lo: 0, hi: 1 });
  });

  it('price range of the visible part: bricks, else bars in view, else all raw bars', () => {
    const bars = closes(100, 101, 102, 103, 104, 105);
    const r = buildSeries('renko', bars, 105, 100);
    expect(r.box).toBe(0.2);
    // Slots 0..2 are in view (the end slot is the ceiling of first + count).
    const rr = visiblePriceRange(r, { first: 0, count: 2 }, bars);
    expect(rr.lo).toBe(100);
    expect(rr.hi).toBeCloseTo(100.6, 9);
    const c = buildSeries('candles', bars, 105, 100);
    expect(visiblePriceRange(c, { first: 2, count: 2 }, bars)).toEqual({ lo: 102, hi: 104 });
    const t = buildSeries('tpo', bars, 105, 100);
    expect(visiblePriceRange(t, { first: 4, count: 1 }, bars)).toEqual({ lo: 104, hi: 105 });
  });
});
