import { describe, expect, it } from 'vitest';
import {
  coneLabel,
  coneSample,
  coneWindow,
  ibCone,
  ibDayRows,
  ibExtensionQuantiles,
  ibStatsLines,
  ibStatsRows,
  type IbProfile,
} from './ibCone';

const cfg = {
  initialBalancePeriods: 2,
  periodMinutes: 30,
  sessionStartMinuteUtc: 870,
  sessionEndMinuteUtc: 1260,
};

/** An IB of `lo`–`hi` followed by the given periods. */
function ibDay(lo: number, hi: number, after: readonly [number, number][], config = cfg): IbProfile {
  const periods = [
    { low: lo, high: hi },
    { low: lo, high: hi },
    ...after.map(([low, high]) => ({ low, high })),
  ];
  return {
    levels: [1],
    periods,
    ibHigh: hi,
    ibLow: lo,
    rangeHigh: Math.max(...periods.map((p) => p.high)),
    rangeLow: Math.min(...periods.map((p) => p.low)),
    config,
  };
}

/** A 10-point IB at 100–110 extending `up` IB widths above and `down` below. */
const ext = (up: number, down = 0): IbProfile => ibDay(100, 110, [[100 - down * 10, 110 + up * 10]]);

const UPS = [0, 0.25, 0.5, 0.5, 1, 1, 1.5, 2];

describe('IB extension cone', () => {
  it('takes the median and 0.8 quantile of the sample and draws them off the target IB', () => {
    const target = ibDay(5000, 5010, []);
    const q = ibExtensionQuantiles([...UPS.map((u) => ext(u, u / 2)), target]);
    expect(q).not.toBeNull();
    expect(q!.n).toBe(8);
    expect(q!.upMid).toBeCloseTo(0.75, 12);
    expect(q!.upStretch).toBeCloseTo(1.3, 12);
    expect(q!.downMid).toBeCloseTo(0.375, 12);
    const cone = ibCone(target, q, { fillColorUp: '#0a0', fillOpacity: 0.2 });
    expect(cone.available).toBe(true);
    expect(cone.up!.mid).toBeCloseTo(5017.5, 9);
    expect(cone.up!.stretch).toBeCloseTo(5023, 9);
    expect(cone.down!.mid).toBeCloseTo(4996.25, 9);
    expect(cone.label).toBe('IB ext · 8d');
    expect(cone.fillColorUp).toBe('#0a0');
    expect(cone.fillOpacity).toBe(0.2);
    expect(coneLabel(12)).toBe('IB ext · 12d');
  });

  it('needs eight measured sessions besides the target', () => {
    const target = ibDay(5000, 5010, []);
    expect(ibExtensionQuantiles([...UPS.slice(1).map((u) => ext(u)), target])).toBeNull();
    // A session that never traded past its IB periods is not measured.
    const stub = ibDay(100, 110, []);
    expect(ibExtensionQuantiles([stub, ...UPS.slice(1).map((u) => ext(u)), target])).toBeNull();
    const cone = ibCone(target, null);
    expect(cone.available).toBe(false);
    expect(cone.up).toBeNull();
  });

  it('keeps at least eight sessions in program mode', () => {
    const s = Array.from({ length: 12 }, (_, i) => i);
    expect(coneWindow(s, { ibConeMode: 'program', ibConeDays: 5 })).toEqual([4, 5, 6, 7, 8, 9, 10, 11]);
    expect(coneWindow(s, { ibConeMode: 'program', ibConeDays: 10 })).toHaveLength(10);
    expect(coneWindow(s, { ibConeMode: 'program', ibConeDays: 40 })).toHaveLength(12);
    expect(coneWindow(s, { ibConeMode: 'default', ibConeDays: 5 })).toHaveLength(12);
    expect(coneWindow(s, { ibConeMode: 'program', ibConeDays: null })).toHaveLength(12);
  });
});

describe('coneSample', () => {
  const overnight = { ...cfg, sessionStartMinuteUtc: 1320, sessionEndMinuteUtc: 870 };
  const longer = { ...cfg, sessionEndMinuteUtc: 1290 };

  it('falls back from an IB still forming to the latest matching column, and matches it in each earlier day', () => {
    const a = ext(1);
    const aOn = ibDay(90, 95, [[90, 96]], overnight);
    const b = ibDay(100, 110, [[100, 111]], longer); // same start, other end: a loose match
    const stillForming = ibDay(200, 210, []);
    const rth = ibDay(200, 210, [[199, 211]]);
    const groups = [
      { cols: [{ zevirov: aOn }, { zevirov: a }] },
      { composite: true, cols: [{ zevirov: ext(3) }] },
      { cols: [{ zevirov: b }, { zevirov: aOn }] },
      { cols: [{ zevirov: rth }, { zevirov: aOn }, { zevirov: stillForming }] },
    ];
    const s = coneSample(groups)!;
    expect(s.target).toBe(rth);
    expect(s.sample).toEqual([a, b]);
  });

  it('has no target when no column of the newest day has a counted IB', () => {
    expect(
      coneSample([{ cols: [{ zevirov: ext(1) }] }, { cols: [{ zevirov: ibDay(1, 2, []) }] }]),
    ).toBeNull();
    expect(coneSample([])).toBeNull();
  });
});

describe('IB-day statistics', () => {
  it('counts extensions, retraces after a one-end break and the median split', () => {
    const days = [
      // Breaks up in period 3 (to 115), then trades back to 105: retrace half the IB.
      ibDay(100, 110, [
        [108, 115],
        [105, 112],
      ]),
      // Breaks up in the last period: no retrace sample.
      ibDay(100, 110, [
        [102, 108],
        [106, 112],
      ]),
      // Both ends.
      ibDay(100, 110, [[95, 115]]),
      // Inside, a small IB.
      ibDay(100, 104, [[101, 103]]),
      // A large IB breaking down by more than its width.
      ibDay(100, 120, [
        [79, 110],
        [85, 95],
      ]),
    ];
    const rows = new Map(ibDayRows(days).map((r) => [r.id, r]));
    const hn = (id: string) => [rows.get(id)!.hits, rows.get(id)!.n];
    expect(hn('ib-ext-one')).toEqual([3, 5]);
    expect(hn('ib-ext-both')).toEqual([1, 5]);
    expect(hn('ib-ext-inside')).toEqual([1, 5]);
    // Retraces: half the IB on the first day; the fifth day never came back above 95 (−0.5).
    expect(hn('ib-retrace-25')).toEqual([1, 2]);
    expect(hn('ib-retrace-50')).toEqual([1, 2]);
    expect(hn('ib-retrace-75')).toEqual([0, 2]);
    // Widths 10, 10, 10, 4, 20: median 10, one small and one large day.
    expect(hn('ib-small-inside')).toEqual([1, 1]);
    expect(hn('ib-small-bigbreak')).toEqual([0, 1]);
    expect(hn('ib-large-bigbreak')).toEqual([1, 1]);
    expect(rows.get('ib-ext-one')!.group).toBe('Initial balance days');
    expect(rows.get('ib-ext-one')!.pct).toBeCloseTo(0.6, 12);

    expect(ibStatsLines(ibStatsRows(days))).toEqual([
      'Extended beyond: one end 3/5 · both ends 1/5 · inside 1/5',
      'Retraced after a one-end break: a quarter 1/2 · half 1/2 · three quarters 0/2',
      'Small IB days: broke by more than their IB 0/1 · stayed inside 1/1',
      'Large IB days: broke by more than their IB 1/1 · stayed inside 0/1',
    ]);
  });

  it('leaves out parts and lines without samples', () => {
    const one = [ibDay(100, 110, [[101, 109]])];
    expect(ibStatsRows(one).map((r) => r.id)).toEqual(['ib-ext-one', 'ib-ext-both', 'ib-ext-inside']);
    expect(ibStatsLines([{ id: 'ib-ext-inside', hits: 1, n: 1 }])).toEqual(['Extended beyond: inside 1/1']);
    expect(ibStatsLines([])).toEqual([]);
  });
});
