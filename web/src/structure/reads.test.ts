import { describe, expect, it } from 'vitest';
import type { Level, Period } from '../zevirov/types';
import {
  carrySinglePrintBases,
  cessationLevel,
  classifyOpen,
  closingSpike,
  findDataGaps,
  findSinglePrintSets,
  gapClock,
  goodExcessAbove,
  goodExcessBelow,
  liquidationLegs,
  oneTimeframing,
  openDisplay,
  pbVoided,
  planDayOf,
  readCalibration,
  singlesFreshness,
  tailsAndPoorExtremes,
  tempoKnobs,
  tempoRead,
  trendRotationState,
  valueMigration,
  volumeFlow,
  type SinglePrintSet,
} from '.';
import { bar, day, MIN, T0 } from './testFixtures';

function lv(price: number, letters: string): Level {
  return {
    price,
    tickIndex: Math.round(price / 0.25),
    tpoCount: letters.length,
    letters: [...letters],
    volume: 0,
    bv: 0,
    av: 0,
    inValueArea: false,
    node: 'normal',
  };
}

/** Levels from the bottom, a quarter apart, each given by its letters. */
function ladder(from: number, rows: string[]): Level[] {
  return rows.map((l, i) => lv(from + i * 0.25, l));
}

function per(letter: string, low: number, high: number, order?: Period['order']): Period {
  return {
    index: 0,
    letter,
    startTime: 0,
    endTime: 0,
    high,
    low,
    volume: 0,
    order: order ?? { ups: [], downs: [] },
  };
}

describe('row arithmetic and decimal ticks', () => {
  it('places good excess two rows beyond a level, also on wide rows', () => {
    expect(goodExcessAbove(5010, { rowHeight: 0.25, tickSize: 0.25 })).toBe(5010.5);
    expect(goodExcessBelow(5000, { rowHeight: 0.25, tickSize: 0.25 })).toBe(4999.5);
    // Four-tick rows: 5010 is row 5010; two rows up starts at tick (5012 × 4 − 2).
    expect(goodExcessAbove(5010, { rowHeight: 1, tickSize: 0.25 })).toBe(5011.5);
    expect(goodExcessBelow(5010, { rowHeight: 1, tickSize: 0.25 })).toBe(5008.25);
  });

  it.each([
    // tick, prior low, open below it by exactly two ticks
    [0.25, 5000, 4999.5],
    [0.1, 1800.1, 1799.9],
    [0.01, 50.01, 49.99],
  ])('an open exactly two ticks under the prior low gaps down (tick %s)', (tick, prevLow, open) => {
    const prevHigh = prevLow + 100 * tick;
    expect(openDisplay({ gap: null, open, prevHigh, prevLow, tick, insideZone: false })).toBe(
      'Gap down open',
    );
    const bars = [{ time: T0, open, high: open, low: open, close: open, volume: 1 }];
    expect(gapClock(bars, { open, prevHigh, prevLow, tick })?.dir).toBe('down');
    const up = prevHigh + 2 * tick;
    expect(
      openDisplay({ gap: null, open: Number(up.toFixed(2)), prevHigh, prevLow, tick, insideZone: false }),
    ).toBe('Gap up open');
  });

  it.each([
    [0.25, 5000.5, 5000],
    [0.1, 1800.3, 1800.1],
    [0.01, 70.03, 70.01],
  ])('a period two letters under the prior low breaks an up run (row %s)', (row, prevLow, low) => {
    const ps = [
      per('A', 10, 11),
      per('B', 10, 11),
      per('C', prevLow, prevLow + 1),
      per('D', low, prevLow + 2),
    ];
    expect(oneTimeframing(ps, { rowHeight: row, ibPeriods: 2 })).toMatchObject({
      dir: null,
      brokenBy: 'D',
      brokenDir: 'up',
    });
  });
});

describe('single prints', () => {
  const sets = (rows: string[], poc = 0) => findSinglePrintSets(ladder(100, rows), poc);

  it('skips tails at the extremes and points a set by its heavy side', () => {
    expect(sets(['A', 'A', 'AB', 'ABC'])).toEqual([]);
    // B's run sits between two heavy rows: later letter above (C) points it up, anchored at its bottom.
    expect(sets(['A', 'AB', 'B', 'B', 'BC', 'C'])).toEqual([{ anchor: 100.5, letter: 'B', dir: 'up' }]);
    expect(sets(['AB', 'B', 'BC'])).toEqual([{ anchor: 100.25, letter: 'B', dir: 'up' }]);
    expect(sets(['BC', 'C', 'CA'])).toEqual([{ anchor: 100.25, letter: 'C', dir: 'down' }]);
    expect(sets(['AB', 'C', 'D'])).toEqual([{ anchor: 100.25, letter: 'C', dir: 'up' }]);
    expect(sets(['A', 'C', 'CD', 'D'])[0]).toEqual({ anchor: 100.25, letter: 'C', dir: 'down' });
  });

  it('falls back to the latest neighbour letter, then to the POC side', () => {
    expect(sets(['A', 'A', 'C', 'B', 'B'])).toEqual([{ anchor: 100.5, letter: 'C', dir: 'up' }]);
    expect(sets(['B', 'B', 'C', 'A', 'A'])).toEqual([{ anchor: 100.5, letter: 'C', dir: 'down' }]);
    expect(sets(['D', 'C', 'D'], 200)).toEqual([{ anchor: 100.25, letter: 'C', dir: 'down' }]);
    expect(sets(['D', 'C', 'D'], 100)).toEqual([{ anchor: 100.25, letter: 'C', dir: 'up' }]);
  });

  it('keeps a base open on the day that made it and fills a down base at an exact touch later', () => {
    const down: SinglePrintSet = { anchor: 5010, letter: 'C', dir: 'down' };
    const days = [
      { date: 'd1', sets: [{ setId: 's', generates: true, bases: [down], high: 5020, low: 5000 }] },
      { date: 'd2', sets: [{ setId: 's', generates: true, bases: [], high: 5009.75, low: 4990 }] },
    ];
    expect(carrySinglePrintBases(days, { mode: 'own' })).toHaveLength(1);
    const d3 = { date: 'd3', sets: [{ setId: 's', generates: true, bases: [], high: 5010, low: 4995 }] };
    expect(carrySinglePrintBases([...days, d3], { mode: 'own' })).toEqual([]);
    // Another set fills it only when the rule lets it.
    const other = { date: 'd3', sets: [{ setId: 't', generates: false, bases: [], high: 5030, low: 4995 }] };
    expect(carrySinglePrintBases([...days, other], { mode: 'own' })).toHaveLength(1);
    expect(carrySinglePrintBases([...days, other], { mode: 'specific', setIds: ['t'] })).toEqual([]);
    expect(carrySinglePrintBases([...days, other], { mode: 'any' })).toEqual([]);
  });

  it('ages sets into momentum and back to magnet when price returns past the post period', () => {
    const levels = ladder(100, ['AB', 'B', 'BC']);
    const ps = [
      per('A', 100, 100.25),
      per('B', 100, 100.5),
      per('C', 100.5, 101),
      per('D', 100.75, 101),
      per('E', 100.8, 101),
    ];
    const [f] = singlesFreshness(levels, 100, ps, 0.25, { freshTpo: 2, revertLetters: 1 });
    expect(f).toMatchObject({
      letter: 'B',
      dir: 'up',
      printIndex: 1,
      ageTpo: 3,
      state: 'momentum',
      reconfirm: 0,
      postLetter: 'C',
    });
    const back = [...ps, per('F', 100.25, 101)];
    expect(singlesFreshness(levels, 100, back)[0]).toMatchObject({
      state: 'magnet-again',
      revertBy: 'F',
      reconfirm: 0,
    });
    expect(singlesFreshness(levels, 100, ps.slice(0, 3))[0]).toMatchObject({ state: 'fresh', ageTpo: 1 });
  });
});

describe('trend and rotation', () => {
  const o = { ibHigh: 5010, ibLow: 5000, ibPeriods: 2, rowHeight: 0.25, tickSize: 0.25 };
  const ib = [per('A', 5000, 5008), per('B', 5002, 5010)];

  it('starts a trend on good excess and gives the cessation price under the next-to-last low', () => {
    const ps = [...ib, per('C', 5005, 5012), per('D', 5008, 5014)];
    expect(trendRotationState(ps, o)).toMatchObject({ phase: 'trend', dir: 'up', iteration: 1, range: null });
    expect(cessationLevel(ps, o)).toEqual({ price: 5004.5, dir: 'up' });
    expect(cessationLevel([...ib, per('C', 5005, 5010.25)], o)).toBeNull(); // one tick above is not good excess
  });

  it('ceases two rows through the prior low and sets the rotational range', () => {
    const ps = [...ib, per('C', 5005, 5012), per('D', 5004.5, 5013)];
    expect(trendRotationState(ps, o)).toMatchObject({
      phase: 'rotational',
      dir: null,
      range: { high: 5013, low: 5000 },
      ceasedBy: 'D',
      ceasedDir: 'up',
    });
    // The cessation note describes only the last period.
    expect(trendRotationState([...ps, per('E', 5005, 5010)], o).ceasedBy).toBeNull();
  });

  it('sends a period spanning both triggers to the side it reached first, or nowhere without order', () => {
    const wide = (order?: Period['order']) => [...ib, per('C', 4998, 5012, order)];
    const upFirst = { ups: [5011, 5001.75, 3], downs: [4998, 5012, 10] };
    expect(trendRotationState(wide(upFirst), o)).toMatchObject({ phase: 'trend', dir: 'up' });
    expect(trendRotationState(wide({ ups: [5012, 4998, 9], downs: [4999, 5010.25, 2] }), o)).toMatchObject({
      dir: 'down',
    });
    expect(trendRotationState(wide(), o).phase).toBe('ib');
  });

  it('ceases inside the breakout period when it falls two rows after its breakout minute', () => {
    // C reaches 5010.50 at minute 4, then trades down to 5001.50, two rows under B's low 5002.
    const c = per('C', 5001.5, 5011, { ups: [5010.5, 5001.5, 4, 5011, 5001.5, 6], downs: [] });
    expect(trendRotationState([...ib, c], o)).toMatchObject({
      phase: 'rotational',
      iteration: 1,
      ceasedBy: 'C',
      ceasedDir: 'up',
    });
  });

  it('widens the range by a failed attempt and reports a breakout beyond the attempt', () => {
    const base = [...ib, per('C', 5005, 5012), per('D', 5004.5, 5013)]; // rotational 5000–5013
    const tryUp = [...base, per('E', 5006, 5014)]; // attempt up, extreme 5014
    expect(trendRotationState(tryUp, o).attempt).toEqual({ dir: 'up', extreme: 5014, by: 'E' });
    const failed = [...tryUp, per('F', 5005, 5010)];
    expect(trendRotationState(failed, o)).toMatchObject({ range: { high: 5014, low: 5000 }, attempt: null });
    const out = [...tryUp, per('F', 5010, 5014.5)];
    expect(trendRotationState(out, o)).toMatchObject({
      phase: 'trend',
      dir: 'up',
      iteration: 2,
      brokeOutBy: 'F',
    });
  });
});

describe('opening reads', () => {
  it.each([
    [[5000, 5004], [5003, 5008], 'Open-Drive (up)'],
    [[4998, 5002], [4999, 5008], 'Open-Test-Drive (up)'],
    [[4996, 5000], [4992, 4997], 'Open-Drive (down)'],
    [[4998, 5002], [4998, 5002], 'Open-Auction'],
  ] as const)('A %j, B %j from 5000: %s', (a, b, text) => {
    const p = {
      open: 5000,
      periods: [per('A', a[0], a[1]), per('B', b[0], b[1])],
      config: { tickSize: 0.25 },
    };
    expect(classifyOpen(p, 0.5, 0.5)).toBe(text);
  });

  it('reads an open type whose edges sit exactly two ticks off the open on a 0.01 tick', () => {
    const at = (open: number, a: [number, number], b: [number, number]) =>
      classifyOpen({ open, periods: [per('A', ...a), per('B', ...b)], config: { tickSize: 0.01 } }, 0.5, 0.5);
    // B holds exactly two ticks above (below) the open, the tolerance.
    expect(at(32.02, [32.02, 32.1], [32.04, 32.2])).toBe('Open-Drive (up)');
    expect(at(32.04, [31.96, 32.04], [31.86, 32.02])).toBe('Open-Drive (down)');
  });

  it('reads the open against the prior range edge', () => {
    const at = (open: number, insideZone: boolean) =>
      openDisplay({ gap: null, open, prevHigh: 5000, prevLow: 4980, tick: 0.25, insideZone });
    expect(at(5000.25, false)).toBe('Opened at the prior range edge');
    expect(at(5000, true)).toBe('Inside open (chop zone)');
  });

  // Gap up from a prior high of 5000: open 5004, fill level 5000.
  const g = (bars: ReturnType<typeof bar>[], sessionOver = false) =>
    gapClock(bars, {
      open: 5004,
      prevHigh: 5000,
      prevLow: 4980,
      tick: 0.25,
      ibPeriods: 2,
      periodMinutes: 30,
      sessionOver,
    });

  it('runs the gap clock through its phases', () => {
    const above = Array.from({ length: 20 }, (_, m) => bar(m, 5002, 5004));
    expect(g(above)).toMatchObject({ phase: 'unfilled', final: false, gapPts: 4, fillLevel: 5000 });
    expect(g(above, true)).toMatchObject({ phase: 'go', final: true });
    expect(g([...above, bar(60, 5002, 5004)])).toMatchObject({ phase: 'go', final: true });
    // Filled at minute 20, then 30 minutes strictly inside.
    const inside = Array.from({ length: 30 }, (_, m) => bar(20 + m, 4995, 4999.75));
    expect(g([...above, ...inside])).toMatchObject({ phase: 'chop', insideMinutes: 30, final: true });
    expect(g([...above, ...inside.slice(0, 29)])).toMatchObject({ phase: 'filling', insideMinutes: 29 });
    const back = [...above, ...inside.slice(0, 5), bar(25, 5001, 5004)];
    expect(g(back)).toMatchObject({ phase: 'fill-and-go', insideMinutes: 5, confirmedAt: T0 + 26 * MIN });
  });
});

describe('shape reads', () => {
  it('counts tails, flags poor extremes, and sorts value migration', () => {
    const p = day([
      [5000, 5010],
      [5000, 5008],
      [5002, 5010],
    ]);
    expect(tailsAndPoorExtremes(p)).toEqual({ lowSingles: 0, highSingles: 0, poorHigh: true, poorLow: true });
    const q = day([
      [5000, 5010],
      [5003, 5008],
      [5004, 5007],
    ]);
    expect(tailsAndPoorExtremes(q)).toMatchObject({
      lowSingles: 12,
      highSingles: 8,
      poorHigh: false,
      poorLow: false,
    });
    const prior = { vah: 5010, val: 5000 };
    expect(valueMigration({ vah: 5020, val: 5011 }, prior).id).toBe('higher');
    expect(valueMigration({ vah: 5012, val: 5002 }, prior).text).toBe('Overlapping to higher value');
    expect(valueMigration({ vah: 5012, val: 4998 }, prior).id).toBe('engulfing');
    expect(valueMigration({ vah: 5008, val: 5002 }, prior).id).toBe('inside');
    expect(valueMigration({ vah: 5010, val: 5002 }, prior).id).toBe('unchanged');
  });

  it('voids a P once trade leaves the low band and comes back into it', () => {
    const ps = [per('A', 5000, 5005), per('B', 5008, 5020), per('C', 5004, 5020)];
    expect(pbVoided(ps, 5020, 5000, 20, 0.25, 'P')).toBe(true);
    expect(pbVoided(ps.slice(0, 2), 5020, 5000, 20, 0.25, 'P')).toBe(false);
    // On a 0.1 tick a period exactly one row off the extreme touches it: A starts the P (and
    // the b), C leaves the band and D comes back into it.
    const ps2 = [per('A', 64.4, 66), per('B', 65, 67.3), per('C', 66, 67.3), per('D', 64.3, 66)];
    expect(pbVoided(ps2, 67.3, 64.3, 3, 0.1, 'P')).toBe(true);
    const bs = [per('A', 65, 71.8), per('B', 65, 69.6), per('C', 65, 69.6), per('D', 65, 71)];
    expect(pbVoided(bs, 71.9, 64.3, 7.6, 0.1, 'b')).toBe(true);
  });
});

describe('tape reads', () => {
  const run = (n: number, from = 0, step = 0.25) =>
    Array.from({ length: n }, (_, m) => bar(from + m, 5000 + m * step, 5000.5 + m * step));

  it('finds holes of three minutes or more and refuses a spike across one', () => {
    const bars = [...run(10), ...run(10, 15)];
    expect(findDataGaps(bars)).toEqual([
      { fromTime: T0 + 10 * MIN, toTime: T0 + 15 * MIN, minutes: 5, priceJump: 2.25 },
    ]);
    expect(findDataGaps([...run(10), ...run(5, 12)])).toEqual([]);
    expect(closingSpike(bars, { cutoffMs: T0 + 18 * MIN })).toBeNull();
    const s = closingSpike(run(20), { cutoffMs: T0 + 15 * MIN });
    expect(s).toMatchObject({ dir: 'up', base: 5000.5 + 14 * 0.25, confirmed: true, startAt: T0 + 16 * MIN });
  });

  it('stays normal below the sample floor and holds a class through hysteresis', () => {
    const three = run(8); // samples from minute 5 on
    expect(tempoRead(three, { knobs: { windowMin: 5 } })).toMatchObject({
      samples: 3,
      paceClass: 'normal',
      paceSpeaking: false,
    });
    // A quiet stretch, then two fast minutes.
    const flat = Array.from({ length: 30 }, (_, m) => bar(m, 5000, 5000.5, 5000 + ((m + 1) % 3) * 0.25));
    const fast1 = [...flat, bar(30, 5003, 5004, 5004)];
    const fast2 = [...fast1, bar(31, 5006, 5008, 5008)];
    expect(tempoRead(fast1, { knobs: { hysteresis: 1 } }).paceClass).toBe('fast');
    expect(tempoRead(fast1, { knobs: { hysteresis: 2 } }).paceClass).toBe('normal');
    expect(tempoRead(fast2, { knobs: { hysteresis: 2 } }).paceClass).toBe('fast');
    // A hole inside the window takes the sample away.
    const holed = [...flat.slice(0, 25), bar(29, 5000, 5000.5), bar(30, 5003, 5004, 5004)];
    expect(tempoRead(holed).samples).toBe(tempoRead(flat.slice(0, 25)).samples);
    expect(volumeFlow([...flat, bar(30, 5000, 5001, 5000, 100)])).toBe('growing');
  });

  it('reads the volume flow past a bar whose volume is not a number', () => {
    const vols = [10, 10, NaN, 10, 10, 10, 10, 10, 10, 10, 50, 50, 50, 50, 50];
    const bars = vols.map((v, m) => bar(m, 5000, 5000.5, 5000.25, v));
    // The bad bar counts as no volume, as profiles count it; the last five minutes carry the most.
    expect(volumeFlow(bars)).toBe('growing');
    expect(volumeFlow(bars.map((b) => ({ ...b, volume: -1 })))).toBeNull();
    expect(volumeFlow(bars.map((b) => ({ ...b, volume: NaN })))).toBeNull();
  });

  it('reports a liquidation leg only once it halts, never across a hole', () => {
    const quiet = Array.from({ length: 25 }, (_, m) => bar(m, 5000, 5000.5, 5000.25));
    const drop = [4999, 4997, 4995, 4993].map((p, i) => bar(25 + i, p, p + 0.5, p));
    const running = [...quiet, ...drop];
    expect(liquidationLegs(running, { rowHeight: 0.25 })).toEqual([]);
    const calm = Array.from({ length: 6 }, (_, i) => bar(29 + i, 4993.5, 4994.5, 4994));
    const [leg] = liquidationLegs([...running, ...calm], { rowHeight: 0.25 });
    expect(leg).toMatchObject({
      dir: 'down',
      originPrice: 5000.5,
      extremePrice: 4993,
      haltReason: 'quiet',
      recoveredOrigin: false,
    });
    expect(leg.triggerAt).toBe(T0 + 27 * MIN); // 5000.5 − 4995 = 5.5 pts, past 8 letters (2 pts) and the pace
    // Later bars back at the origin and under the extreme mark the halted leg.
    const later = [bar(36, 4994, 5000.5), bar(37, 4992, 4994)];
    expect(liquidationLegs([...running, ...calm, ...later], { rowHeight: 0.25 })[0]).toMatchObject({
      haltReason: 'quiet',
      recoveredOrigin: true,
      extremeBrokeAfterHalt: true,
    });
    const holed = [
      ...quiet,
      ...drop.map((b) => ({ ...b, time: b.time + 5 * MIN })),
      ...calm.map((b) => ({ ...b, time: b.time + 5 * MIN })),
    ];
    expect(liquidationLegs(holed, { rowHeight: 0.25 })).toEqual([]);
  });

  it('triggers a leg of exactly the least size on a decimal tick', () => {
    // Letters of 0.01: 70.01 down to 69.93 is 8 letters, the least size, and far past the pace.
    const quiet = Array.from({ length: 25 }, (_, m) => bar(m, 70, 70.01, 70));
    const drop = [69.98, 69.96, 69.93].map((p, i) => bar(25 + i, p, p + 0.01, p));
    const calm = Array.from({ length: 6 }, (_, i) => bar(28 + i, 69.93, 69.94, 69.94));
    const legs = liquidationLegs([...quiet, ...drop, ...calm], { rowHeight: 0.01 });
    expect(legs).toHaveLength(1);
    expect(legs[0]).toMatchObject({
      dir: 'down',
      originPrice: 70.01,
      extremePrice: 69.93,
      triggerAt: T0 + 28 * MIN,
    });
  });
});

describe('plan day and calibration', () => {
  it('rolls an evening before a holiday weekend to the next open day', () => {
    // Thursday 2026-12-24 17:00 New York is 22:00 UTC.
    expect(planDayOf(Date.UTC(2026, 11, 24, 22))).toBe('2026-12-28');
    expect(planDayOf(Date.UTC(2026, 11, 28, 15))).toBe('2026-12-28');
  });

  it('keeps known finite knobs, clamped, and hands defaults for the rest', () => {
    const c = readCalibration({
      'tempo.windowMin': 500,
      'tempo.minSample': 'x',
      'liq.haltMin': 7,
      bogus: 1,
      'read.weakStackMin': NaN,
    });
    expect(c).toEqual({ 'tempo.windowMin': 60, 'liq.haltMin': 7 });
    expect(tempoKnobs(c)).toEqual({ windowMin: 60, minSample: 4, hysteresis: 1, shrinkMin: 3 });
    expect(readCalibration([1, 2])).toEqual({});
  });
});
