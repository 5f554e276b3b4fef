import { describe, expect, it } from 'vitest';
import type { VapCell } from '../zevirov/types';
import type { SetStyle } from './display';
import {
  cvdOffsets,
  imbalanceFlags,
  periodCvd,
  profileMaxima,
  sessionMinutes,
  splitBuckets,
  splitSubColumns,
  volumeColumnSet,
  volumeColumnWidth,
  volumeColumns,
  type BucketRow,
} from './volumeColumns';
import { MIN, T0, level, periods, profile, vapOf } from './testFixtures';

describe('volume columns', () => {
  it('inherits the older single-column keys, then the defaults', () => {
    const style: SetStyle = {
      volMode: 'delta',
      volWidth: 2,
      volGamma: 0.8,
      mirrorVolume: true,
      tierVolume: false,
      cVolHigh: '#123456',
      tierTopPct: 10,
      volumes: [{}, { mode: 'bidask', width: 1.5, tiered: true, cHigh: '#abcdef', split: '30m' }],
    };
    const [a, b] = volumeColumns(style);
    expect(a).toMatchObject({
      mode: 'delta',
      bidAskLayout: 'mirror',
      width: 2,
      gamma: 0.8,
      mirror: true,
      tiered: false,
      cHigh: '#123456',
      cMid: '#ff2ea8',
      tierTopPct: 10,
      tierBotPct: 30,
      split: 'session',
      cellNumbers: 'off',
      imbalanceRatioPct: 300,
      imbalanceFloor: 20,
      footerDelta: true,
      footprint: false,
    });
    expect(a.cVol).toBeUndefined();
    expect(b).toMatchObject({
      mode: 'bidask',
      width: 1.5,
      gamma: 0.8,
      tiered: true,
      cHigh: '#abcdef',
      split: '30m',
    });
  });

  it('builds one column from the old keys when the style has no list, none from an empty list', () => {
    expect(volumeColumns({ volMode: 'bidask', bidAskLayout: 'stacked' })).toEqual([
      expect.objectContaining({
        mode: 'bidask',
        bidAskLayout: 'stacked',
        width: 1,
        gamma: 0.55,
        tiered: true,
      }),
    ]);
    expect(volumeColumns({ volumes: [] })).toEqual([]);
  });

  it('ignores values of the wrong kind', () => {
    const [c] = volumeColumns({
      volMode: 'delta',
      volumes: [{ mode: 'sideways', width: 'wide', split: '7m' }],
    });
    expect(c).toMatchObject({ mode: 'delta', width: 1, split: 'session' });
  });

  it('takes only the first footprint entry as the footprint column', () => {
    const style: SetStyle = { volumes: [{ footprint: true, split: '5m' }, {}, { footprint: true }] };
    const set = volumeColumnSet(style);
    expect(set.footprint).toBe(set.all[0]);
    expect(set.plain).toEqual([set.all[1], set.all[2]]);
    expect(set.all[2].footprint).toBe(false);
    expect(volumeColumnSet(style)).toBe(set);
    expect(volumeColumns(style)).toBe(set.all);
  });
});

describe('split sub-columns', () => {
  it.each([
    ['5m', 23 * 60, 276],
    ['60m', 390, 7],
    ['session', 390, 0],
    ['5m', 0, 0],
    ['5m', 2000 * 5, 2000],
    ['5m', 2000 * 5 + 1, 0],
  ] as const)('%s over %s minutes gives %s', (split, minutes, n) => {
    expect(splitSubColumns({ split }, minutes)).toBe(n);
  });

  it('widens by sub-columns and their gaps', () => {
    const [c] = volumeColumns({ volumes: [{ split: '30m', width: 2, splitGap: 1 }] });
    expect(volumeColumnWidth(c, 120)).toBe(4 * 56 + 3 * 3);
    expect(volumeColumnWidth(c, 0)).toBe(0);
  });
});

function vapProfile(cells: [number, VapCell[]][], periodCount = 2, minutes = 30) {
  return profile({
    periods: periods(periodCount, minutes),
    hasSide: true,
    config: { vap: vapOf(new Map(cells)) },
  });
}

describe('splitBuckets', () => {
  it('sums cells into buckets and rows and leaves quiet buckets empty', () => {
    const z = vapProfile([
      [T0, [{ p: 20000, v: 10, bv: 6, av: 4 }]],
      [
        T0 + 4 * MIN,
        [
          { p: 20000, v: 5, bv: 1, av: 4 },
          { p: 19999, v: 30, bv: 0, av: 30 },
        ],
      ],
      [T0 + 50 * MIN, [{ p: 20002, v: 7, bv: 7, av: 0 }]],
    ]);
    const out = splitBuckets(z, 15)!;
    expect(out.anchorMs).toBe(T0);
    expect(out.bucketMs).toBe(15 * MIN);
    expect(out.buckets).toHaveLength(4);
    expect(out.buckets[1]).toBeNull();
    expect(out.buckets[2]).toBeNull();
    const b0 = out.buckets[0]!;
    expect(b0.rows).toEqual([
      { price: 4999.75, v: 30, bv: 0, av: 30 },
      { price: 5000, v: 15, bv: 7, av: 8 },
    ]);
    expect(b0).toMatchObject({ maxV: 30, maxNet: 30, maxSide: 30, sumV: 45, sumNet: -31, sortedV: [15, 30] });
    expect(out.buckets[3]!.rows).toEqual([{ price: 5000.5, v: 7, bv: 7, av: 0 }]);
    expect(splitBuckets(z, 15)).toBe(out);
  });

  it('groups ticks into rows of ticksPerLevel', () => {
    const z = profile({
      periods: periods(1),
      config: {
        ticksPerLevel: 4,
        vap: vapOf(
          new Map([
            [
              T0,
              [
                { p: 20001, v: 1, bv: 0, av: 0 },
                { p: 20002, v: 2, bv: 0, av: 0 },
              ],
            ],
          ]),
        ),
      },
    });
    // 20001 / 4 = 5000.25 → row 5000; 20002 / 4 = 5000.5 → row 5001 (half up).
    expect(splitBuckets(z, 30)!.buckets[0]!.rows.map((r) => [r.price, r.v])).toEqual([
      [5000, 1],
      [5001, 2],
    ]);
  });

  it('refuses profiles without volume at price, without periods, or beyond 2,000 buckets', () => {
    expect(splitBuckets(profile({ periods: periods(2) }), 5)).toBeNull();
    expect(splitBuckets(vapProfile([], 0), 5)).toBeNull();
    expect(splitBuckets(vapProfile([], 1, 2001 * 5), 5)).toBeNull();
    expect(splitBuckets(vapProfile([], 1, 2000 * 5), 5)!.buckets).toHaveLength(2000);
  });
});

describe('imbalanceFlags', () => {
  const row = (price: number, bv: number, av: number): BucketRow => ({ price, v: bv + av, bv, av });

  it('marks sellers over the buyers above and buyers over the sellers below', () => {
    const rows = [row(100, 0, 60), row(100.25, 15, 0), row(100.5, 90, 30), row(100.75, 0, 0)];
    const f = imbalanceFlags({ rows }, 0.25);
    // 60 sellers over 15 buyers above: 4 ≥ 3, and 60 is above the floor.
    expect(f.bid).toEqual([true, false, false, false]);
    // The 90 buyers at 100.5 face no sellers on the row below: nothing to compare.
    expect(f.ask).toEqual([false, false, false, false]);
    const g = imbalanceFlags({ rows: [row(100, 0, 30), row(100.25, 90, 0)] }, 0.25);
    expect(g.ask).toEqual([false, true]);
  });

  it.each([
    ['both under the floor', 18, 5, {}, false],
    ['one side at the floor', 20, 5, {}, true],
    ['ratio short of 3', 59, 20, {}, false],
    ['ratio exactly 3', 60, 20, {}, true],
    ['a lower custom ratio', 40, 20, { ratioPct: 200 }, true],
    ['a lower custom floor', 18, 5, { floor: 5 }, true],
  ])('%s', (_name, sellers, buyersAbove, params, marked) => {
    const f = imbalanceFlags({ rows: [row(1, 0, sellers), row(2, buyersAbove, 0)] }, 1, params);
    expect(f.bid[0]).toBe(marked);
  });

  it('needs the neighbouring row one step away', () => {
    const f = imbalanceFlags({ rows: [row(1, 0, 90), row(3, 10, 0)] }, 1);
    expect(f.bid).toEqual([false, false]);
  });

  it('remembers flags per bucket and parameters', () => {
    const bucket = { rows: [row(1, 0, 90), row(2, 10, 0)] };
    const f = imbalanceFlags(bucket, 1);
    expect(imbalanceFlags(bucket, 1)).toBe(f);
    expect(imbalanceFlags(bucket, 1, { ratioPct: 500 })).not.toBe(f);
  });
});

describe('cumulative delta', () => {
  it('runs the per-period delta through the session', () => {
    const z = vapProfile([
      [T0, [{ p: 1, v: 10, bv: 8, av: 2 }]],
      [T0 + 29 * MIN, [{ p: 1, v: 4, bv: 0, av: 4 }]],
      [T0 + 30 * MIN, [{ p: 1, v: 10, bv: 1, av: 9 }]],
    ]);
    const pts = periodCvd(z);
    expect(pts).toEqual([
      { letter: 'A', endTime: T0 + 30 * MIN, cvd: 2, periodDelta: 2 },
      { letter: 'B', endTime: T0 + 60 * MIN, cvd: -6, periodDelta: -8 },
    ]);
    expect(periodCvd(z)).toBe(pts);
  });

  it('has no points without side data', () => {
    const z = profile({ periods: periods(2), hasSide: false, config: { vap: vapOf(new Map()) } });
    expect(periodCvd(z)).toEqual([]);
  });

  it('starts each column where the earlier columns ended', () => {
    const pt = (cvd: number) => ({ letter: 'A', endTime: 0, cvd, periodDelta: cvd });
    expect(cvdOffsets([[pt(1), pt(5)], [], [pt(-2)], [pt(3)]])).toEqual([0, 5, 5, 3]);
    expect(cvdOffsets([])).toEqual([]);
  });
});

describe('profile maxima', () => {
  it('keeps the largest counts and the sorted row volumes', () => {
    const z = profile({
      levels: [level(1, 'AB', 30, 25, 5), level(2, 'ABC', 10, 1, 9), level(3, 'A', 20, 0, 0)],
    });
    const m = profileMaxima(z);
    expect(m).toMatchObject({ maxTpo: 3, maxVol: 30, maxNet: 20, maxSide: 25 });
    expect(Array.from(m.sortedVolumes)).toEqual([10, 20, 30]);
    expect(profileMaxima(z)).toBe(m);
    expect(profileMaxima(profile()).maxTpo).toBe(1);
  });

  it('measures the session from the first period start to the last end', () => {
    expect(sessionMinutes(profile({ periods: periods(13) }))).toBe(390);
    expect(sessionMinutes(profile())).toBe(0);
  });
});
