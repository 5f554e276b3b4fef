import { describe, expect, it } from 'vitest';
import { anomalyChips, type AnomalyProfile } from './anomalies';

/** A completed session: range 10, volume 1000, value 5 wide, IB 4 wide unless told otherwise. */
function s(
  o: { range?: number; volume?: number; va?: number; ib?: number; periods?: number } = {},
): AnomalyProfile {
  return {
    levels: [1],
    periods: new Array<number>(o.periods ?? 13).fill(0),
    rangeHigh: 100 + (o.range ?? 10),
    rangeLow: 100,
    totalVolume: o.volume ?? 1000,
    vah: 102 + (o.va ?? 5),
    val: 102,
    ibHigh: 101 + (o.ib ?? 4),
    ibLow: 101,
    config: { initialBalancePeriods: 2 },
  };
}

/** Baseline widths alternating around 5 (and IB around 4) by ±0.5: sample sd ≈ 0.53 over eight. */
const baseline = (n: number): AnomalyProfile[] =>
  Array.from({ length: n }, (_, i) => s({ va: 5 + (i % 2 ? 0.5 : -0.5), ib: 4 + (i % 2 ? 0.5 : -0.5) }));

describe('anomalyChips', () => {
  it('needs eight baseline sessions', () => {
    expect(anomalyChips([...baseline(7), s({ range: 40 })])).toEqual([]);
    expect(anomalyChips([...baseline(8), s({ range: 40 })]).map((c) => c.id)).toEqual(['anom-range']);
  });

  it('flags a range 2.5 times the average with severity 1', () => {
    const [chip] = anomalyChips([...baseline(8), s({ range: 25 })]);
    expect(chip).toEqual({
      id: 'anom-range',
      text: 'Range 250% of the 8-session average',
      tone: 'warn',
      tip: 'Versus the mean of the trailing completed sessions. Descriptive, not a signal.',
      severity: 1,
    });
  });

  it('flags low range and volume only once the session is complete', () => {
    const quiet = [...baseline(10), s({ range: 3, volume: 300 })];
    expect(anomalyChips(quiet).map((c) => [c.text, c.severity])).toEqual([
      ['Range 30% of the 10-session average', 0.4 / 0.3],
      ['Volume 30% of the 10-session average', 0.4 / 0.3],
    ]);
    expect(anomalyChips(quiet, { lastIsDeveloping: true })).toEqual([]);
  });

  it('z-scores the value area once complete and the IB as soon as it is done', () => {
    const sd = Math.sqrt((8 * 0.25) / 7);
    const wide = [...baseline(8), s({ va: 5 + 3 * sd, ib: 4 - 2.5 * sd })];
    const chips = anomalyChips(wide);
    expect(chips.map((c) => c.text)).toEqual([
      'Value area 3.0σ wider than the 8-session norm',
      'IB 2.5σ narrower than the 8-session norm',
    ]);
    expect(chips[0].severity).toBeCloseTo(1.5, 9);
    expect(chips[1].tip).toBe(
      'Z-score against the trailing completed sessions (mean and standard deviation). Descriptive, not a signal.',
    );
    expect(anomalyChips(wide, { lastIsDeveloping: true }).map((c) => c.id)).toEqual(['anom-ibw']);
    // An IB still forming is not measured.
    const forming = [...baseline(8), s({ ib: 4 - 2.5 * sd, periods: 2 })];
    expect(anomalyChips(forming, { lastIsDeveloping: true })).toEqual([]);
  });

  it('keeps the two most severe, over at most twenty trailing sessions', () => {
    const old = Array.from({ length: 5 }, () => s({ range: 1000 }));
    const loud = [...old, ...baseline(20), s({ range: 30, volume: 2600, va: 12 })];
    const chips = anomalyChips(loud);
    expect(chips.map((c) => c.id)).toEqual(['anom-vaw', 'anom-range']);
    expect(chips[1].text).toBe('Range 300% of the 20-session average');
  });
});
