import { describe, expect, it } from 'vitest';
import { similarDays, daySignature, type SimilarProfile } from './similarDays';
import { day, STEP_UP } from './testFixtures';

/** A plain session over 100–110 with TPOs piled at `heavy`. */
function sp(heavy: number, o: Partial<SimilarProfile> = {}): SimilarProfile {
  const levels = Array.from({ length: 11 }, (_, i) => ({
    price: 100 + i,
    tpoCount: 100 + i === heavy ? 6 : 1,
  }));
  return {
    levels,
    rangeHigh: 110,
    rangeLow: 100,
    poc: heavy,
    open: 101,
    close: 108,
    vah: 109,
    val: 103,
    ibHigh: 106,
    ibLow: 102,
    config: { tickSize: 0.25 },
    ...o,
  };
}

describe('similarDays', () => {
  it('scores a copy of the target 100, breaks ties by index and keeps the top five', () => {
    const target = sp(105, { label: 'T' });
    const profiles = [
      sp(101),
      { ...target, label: 'a' },
      sp(108),
      { ...target, label: 'b' },
      sp(102),
      sp(109),
      sp(103),
      target,
    ];
    const r = similarDays(profiles, 7);
    expect(r.candidates).toBe(7);
    expect(r.analogs).toHaveLength(5);
    expect(r.analogs.slice(0, 2).map((a) => [a.index, a.label, a.similarity, a.distance])).toEqual([
      [1, 'a', 100, 0],
      [3, 'b', 100, 0],
    ]);
    const d = r.analogs.map((a) => a.distance);
    expect([...d].sort((x, y) => x - y)).toEqual(d);
    expect(r.targetBins!.reduce((s, x) => s + x, 0)).toBeCloseTo(1, 12);
  });

  it('never compares the developing newest session and reads the next completed one', () => {
    const profiles = [sp(105), sp(105, { close: 104, vah: 108, val: 102 }), sp(105, { rangeHigh: 112 })];
    const developing = similarDays(profiles, 0, { lastIsDeveloping: true });
    expect(developing.candidates).toBe(1);
    expect(developing.analogs.map((a) => a.index)).toEqual([1]);
    expect(developing.analogs[0].next).toBeNull();
    expect(developing.agg.n).toBe(0);
    expect(similarDays(profiles, 2, { lastIsDeveloping: true }).targetDeveloping).toBe(true);

    const done = similarDays(profiles, 0);
    expect(done.candidates).toBe(2);
    const first = done.analogs.find((a) => a.index === 1)!;
    expect(first.next).toMatchObject({ index: 2, closePts: 4, dir: 'up', brokeHigh: true, brokeLow: false });
    expect(first.next!.migrationId).toBe('overlap-higher');
  });

  it('counts the flat rule in whole ticks', () => {
    const cl = (close: number): SimilarProfile =>
      sp(105, { close, config: { tickSize: 0.01 }, rangeLow: 100, rangeHigh: 110 });
    const r = similarDays([cl(50.02), cl(50.04), cl(50.05), cl(50.02)], 3);
    const byIndex = new Map(r.analogs.map((a) => [a.index, a.next]));
    // 50.04 − 50.02 is 1.99… in floats but two whole ticks.
    expect(byIndex.get(0)!.dir).toBe('up');
    expect(byIndex.get(1)!.dir).toBe('flat');
    expect(byIndex.get(2)!.dir).toBe('down');
    expect(r.agg).toMatchObject({ n: 3, closedHigher: 1, closedFlat: 1, closedLower: 1, valueOverlap: 3 });
  });

  it('has no signature without TPOs or range', () => {
    expect(daySignature(sp(105, { levels: [] }))).toBeNull();
    expect(daySignature(sp(105, { rangeHigh: 100 }))).toBeNull();
    expect(daySignature(sp(105, { ibHigh: NaN }))).toBeNull();
    expect(similarDays([sp(105, { levels: [] }), sp(105)], 0).analogs).toEqual([]);
    // Built sessions carry a signature.
    expect(daySignature(day(STEP_UP))!.bins).toHaveLength(20);
  });
});
