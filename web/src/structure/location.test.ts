import { describe, expect, it } from 'vitest';
import {
  balanceSentence,
  balanceShortText,
  balanceState,
  bracketFade,
  bracketFillAlpha,
  bracketOverlays,
  bracketStats,
  buildBrackets,
  confluenceLabel,
  edgeClass,
  edgeFactors,
  edgeRead,
  edgeSummary,
  findConfluence,
  findMagnets,
  planLevelKey,
  showBrackets,
  type BalanceSession,
  type EdgeInput,
  type MagnetProfile,
} from '.';

interface Shape {
  low: number;
  high: number;
  periods: [number, number][];
  poc?: number;
  vpoc?: number;
  open?: number;
  close?: number;
  tick?: number;
}

/** A profile two TPOs deep at every row, so it has no tails and no thin spots. */
function prof(s: Shape): MagnetProfile {
  const tick = s.tick ?? 0.25;
  const levels = [];
  for (let k = 0; k <= Math.round((s.high - s.low) / tick); k++) {
    levels.push({ price: s.low + k * tick, volume: 500, tpoCount: 2 });
  }
  return {
    levels,
    periods: s.periods.map(([low, high]) => ({ low, high })),
    poc: s.poc ?? NaN,
    vpoc: s.vpoc ?? NaN,
    rangeLow: s.low,
    rangeHigh: s.high,
    open: s.open ?? s.low,
    close: s.close ?? (s.low + s.high) / 2,
    config: { tickSize: tick, ticksPerLevel: 1 },
  };
}

const older = prof({
  low: 5000,
  high: 5010,
  poc: 5005,
  vpoc: 5005,
  periods: [
    [5000, 5010],
    [5002, 5008],
  ],
});
const poorToday = prof({
  low: 5012,
  high: 5017,
  periods: [
    [5012, 5017],
    [5013, 5017],
  ],
  close: 5015,
});

describe('magnets', () => {
  it('counts the older POC unless today traded it, and today own poor high', () => {
    const read = findMagnets([older, poorToday]);
    expect(read.refPrice).toBe(5015);
    expect(read.above.map((m) => [m.kinds, m.price, m.ageSessions])).toEqual([[['poorHigh'], 5017, 0]]);
    expect(read.below.map((m) => [m.kinds, m.price, m.distanceTicks, m.evidence])).toEqual([
      [['gap'], 5010, 20, 1],
      [['poc', 'vpoc'], 5005, 40, 0],
    ]);
    const traded = prof({
      low: 5004,
      high: 5017,
      periods: [
        [5012, 5017],
        [5004, 5017],
      ],
      open: 5012,
      close: 5015,
    });
    expect(findMagnets([older, traded]).below).toEqual([]);
    expect(findMagnets([poorToday])).toMatchObject({ above: [], below: [], refPrice: NaN });
  });

  it('keeps a POC and a different VPOC apart, stacks them and cuts each side', () => {
    const split = { ...older, vpoc: 5005.75 };
    const read = findMagnets([split, poorToday], { maxPerSide: 2, travelDir: 'down' });
    expect(read.below.map((m) => [m.kinds, m.cluster])).toEqual([
      [['gap'], undefined],
      [['vpoc'], 1],
    ]);
    expect(read.moreBelow).toBe(1);
    expect(read.firstInPath).toEqual({ side: 'below', price: 5010 });
  });

  it('reads the closed sessions once and still follows the newest and a replaced one', () => {
    const mid = prof({ low: 5020, high: 5030, poc: 5025, vpoc: 5026, periods: [[5020, 5030]], open: 5022 });
    const wide = prof({ low: 5000, high: 5030, poc: 5025, vpoc: 5025, periods: [[5000, 5030]] });
    const back = prof({ low: 5004, high: 5040, periods: [[5004, 5040]], open: 5035, close: 5038 });
    // Copies miss whatever was kept for the originals.
    const fresh = (ps: MagnetProfile[], o = {}) =>
      findMagnets(
        ps.map((p) => ({ ...p })),
        o,
      );
    const prices = (ps: MagnetProfile[]) => findMagnets(ps).below.map((m) => m.price);
    for (const o of [{}, { tickSize: 10 }, { minGapTicks: 100 }])
      for (const ps of [
        [older, mid, poorToday],
        [older, mid, back],
        [older, wide, poorToday],
        [older, mid, poorToday],
        [{ ...older, poc: 5022, vpoc: 5022 }, mid, poorToday],
      ])
        expect(findMagnets(ps, o)).toEqual(fresh(ps, o));
    expect(prices([older, mid, poorToday])).toEqual(expect.arrayContaining([5010, 5005]));
    expect(prices([older, mid, back])).not.toContain(5005);
    expect(prices([older, wide, poorToday])).not.toContain(5005);
  });

  it.each([
    [0.25, 5010, 5010.5, true],
    [0.25, 5010, 5010.25, false],
    [0.01, 50.02, 50.04, true],
    [0.01, 50.02, 50.03, false],
  ])('at tick %f, a high of %f and an open of %f: gap magnet %s', (tick, high, open, gap) => {
    const a = prof({ low: high - 50 * tick, high, periods: [[high - 50 * tick, high]], tick });
    const b = prof({ low: open, high: open + 50 * tick, periods: [[open, open + 50 * tick]], open, tick });
    const kinds = findMagnets([a, b], { tickSize: tick }).below.flatMap((m) => m.kinds);
    expect(kinds.includes('gap')).toBe(gap);
  });
});

describe('confluence', () => {
  const rec = (key: string, kind: string, price: number) => ({ key, kind, price });
  it('orders clusters by kinds, members, distance and names them', () => {
    const shelf = [
      rec('virgin|rth|vpoc|5010.0000', 'virgin', 5010),
      rec('lvn|rth|lvn|5010.5000', 'lvn', 5010.5),
      rec('lvn|rth|lvn|5010.7500', 'lvn', 5010.75),
    ];
    const far = [rec('weak|a', 'weak', 4990), rec('weak|b', 'weak', 4990.25), rec('weak|c', 'weak', 4990.5)];
    const near = [rec('weak|d', 'weak', 5001), rec('weak|e', 'weak', 5001.25), rec('weak|f', 'weak', 5001.5)];
    const lone = rec('gap|x', 'gap', 5020);
    const r = findConfluence([...far, lone, ...near, ...shelf], 5000, 0.25);
    expect(r.totalLevels).toBe(10);
    expect(r.clusters.map((c) => [c.lo, c.side, c.distanceTicks])).toEqual([
      [5010, 'above', 40],
      [5001, 'above', 4],
      [4990, 'below', 38],
    ]);
    expect(confluenceLabel(r.clusters[0], 2)).toBe('Confluence 5010.00–5010.75 (3 refs, 2 kinds)');
    expect(confluenceLabel(r.clusters[1], 2)).toBe('Confluence 5001.00–5001.50 (3 refs, 1 kind)');
    expect(findConfluence(shelf.slice(0, 2), NaN, 0.25).clusters[0]).toMatchObject({
      key: 'cluster:1jl5v09',
      side: 'at',
      kinds: ['lvn', 'virgin'],
    });
  });
});

const S = (day: string, val: number, vah: number, low: number, high: number): BalanceSession => ({
  day,
  val,
  vah,
  low,
  high,
  close: (val + vah) / 2,
});
const A = S('A', 5000, 5010, 4995, 5015);
const B = S('B', 5002, 5012, 4998, 5014);
const C = S('C', 5009, 5029, 5006, 5032);
const D = S('D', 5003, 5011, 5000, 5013);
const G = S('G', 5030, 5040, 5028, 5042);
const H = S('H', 5035, 5045, 5033, 5047);
const settings = { letterSize: 0.25 };
const px = (x: number) => x.toFixed(2);

describe('balance areas', () => {
  it('takes a partial fail back in when the next session joins', () => {
    const build = buildBrackets([A, B, C, D], settings);
    expect(build.brackets).toHaveLength(1);
    expect(build.active).toMatchObject({
      id: 'A',
      days: ['A', 'B', 'C', 'D'],
      valueLow: 5000,
      valueHigh: 5012,
      priceLow: 4995,
      priceHigh: 5032,
      tests: [{ day: 'C', side: 'top', outcome: 'rejected' }],
      closedBy: null,
    });
    const state = balanceState(build, true, 5011);
    expect(balanceShortText(state, px)).toBe(
      'Balance area · day 5 · 5000.00-5012.00 · upper third · tests: 1 top · looked above C and failed',
    );
    expect(balanceSentence(state, px)).toBe(
      'Inside the 4-day 5000.00-5012.00 balance area; historically responsive conditions at the edges. Its edges have turned back 1 test so far.',
    );
    const pending = buildBrackets([A, B, C], settings);
    expect(pending.pendingFailDay).toBe('C');
    expect(balanceShortText(balanceState(pending, false, 4999), px)).toBe(
      'Balance area · day 2 · 5000.00-5012.00 · poking below · value shift unconfirmed',
    );
  });

  it('puts a partial fail centred on the bracket value on top, on a decimal tick too', () => {
    // (100.2 + 100.4) / 2 and (99.8 + 100.8) / 2 differ in doubles; both are 100.3.
    const day = (d: string, val: number, vah: number) => S(d, val, vah, val - 5, vah + 5);
    const build = buildBrackets(
      [day('A', 100.2, 100.4), day('B', 100.2, 100.4), day('P', 99.8, 100.8), day('D', 100.2, 100.4)],
      { letterSize: 0.1 },
    );
    expect(build.active?.tests).toEqual([{ day: 'P', side: 'top', outcome: 'rejected' }]);
  });

  it('reads a price on the edge of a third of the value in that third, on a decimal tick too', () => {
    const cases: [number, number, number, string][] = [
      [10, 10.3, 10.2, 'upper'],
      [10.1, 10.7, 10.3, 'lower'],
      [5000, 5003, 5002, 'upper'],
      [5000, 5003, 5001, 'lower'],
    ];
    for (const [val, vah, price, position] of cases) {
      const build = buildBrackets([S('A', val, vah, val - 1, vah + 1), S('B', val, vah, val - 1, vah + 1)], {
        letterSize: 0.1,
      });
      expect(balanceState(build, false, price), `${price} in ${val}-${vah}`).toMatchObject({ position });
    }
  });

  it('drops a one-member bracket a session leaves fully, and reads initiative after a break', () => {
    const E = S('E', 5020, 5030, 5018, 5032);
    const F = S('F', 5022, 5031, 5019, 5033);
    expect(buildBrackets([A, E, F], settings).brackets.map((b) => b.days)).toEqual([['E', 'F']]);
    const build = buildBrackets([A, B, G], settings);
    expect(build.active).toBeNull();
    expect(build.brackets[0]).toMatchObject({
      closedBy: 'acceptance-above',
      tests: [{ day: 'G', outcome: 'broke' }],
    });
    const state = balanceState(build, false, 5041);
    expect(balanceShortText(state, px)).toBe(
      'Initiative · day 1 above the 2-day balance area 5000.00-5012.00',
    );
    expect(balanceSentence(state, px)).toBe('Day 1 of initiative trade above the prior 2-day balance area.');
    expect(balanceState(buildBrackets([A], settings), false, 5000)).toEqual({ kind: 'none' });
  });

  it('counts edge tests by order, failed looks and acceptance follow-through', () => {
    const stat = (sessions: BalanceSession[]) =>
      Object.fromEntries(bracketStats(sessions, settings).rows.map((r) => [r.id, [r.hits, r.n]]));
    expect(stat([A, B, C, D, G, H])).toEqual({
      'bracket-test-1-broke': [0, 1],
      'bracket-test-2-broke': [1, 1],
      'bracket-test-3-broke': [0, 0],
      'bracket-lookfail-opposite': [0, 1],
      'bracket-acceptance-follow': [1, 1],
    });
    // D now tests the bottom too: both looks see the opposite edge trade.
    const low = { ...D, low: 4995 };
    expect(stat([A, B, C, low, G])).toMatchObject({
      'bracket-test-1-broke': [0, 2],
      'bracket-lookfail-opposite': [2, 2],
      'bracket-acceptance-follow': [0, 0],
    });
    expect(bracketStats([A], settings).rows[0].pct).toBeNaN();
  });

  it('shows, fades and fills brackets by rank', () => {
    const list = [1, 2, 3, 4, 5, 6];
    expect(['all', 'current', 'plus1', 'plus2', 'other'].map((m) => showBrackets(list, m).length)).toEqual([
      6, 1, 2, 3, 4,
    ]);
    expect([bracketFade(true, 3, true), bracketFade(false, 0, false), bracketFade(false, 1, true)]).toEqual([
      1, 1, 0.6,
    ]);
    expect(bracketFade(false, 9, true)).toBe(0.15);
    expect(bracketFillAlpha(0.2, false, 0.5)).toBeCloseTo(0.05);
    // A–B breaks up at G, G–H stays open.
    const overlays = bracketOverlays(buildBrackets([A, B, G, H], settings));
    expect(overlays.map((o) => [o.id, o.active, o.closedRank, o.topTests])).toEqual([
      ['A', false, 0, ['G']],
      ['G', true, null, []],
    ]);
  });
});

describe('edge read', () => {
  const poking = balanceState(buildBrackets([A, B, D], settings), false, 5013);
  const base: EdgeInput = { price: 5013, minuteEt: 720 };

  it('reads poking above the balance against the long side', () => {
    const f = edgeFactors({ ...base, bracket: poking }).find((x) => x.id === 'bracket');
    expect(f).toEqual({
      id: 'bracket',
      text: 'Balance map: poking above the balance, unaccepted',
      contribution: -1.5625,
    });
    const r = edgeRead({ ...base, bracket: poking });
    expect([r.long.class, r.short.class, r.short.score]).toEqual(['extended', 'edge', 1.5625]);
  });

  it('withholds a long edge in a trend down', () => {
    const lower = { ...poking, position: 'lower' as const };
    const r = edgeRead({
      ...base,
      price: 5002.25,
      developingVa: { val: 5000, vah: 5010 },
      bracket: lower,
      otfDir: 'down',
    });
    expect(r.long.score).toBeCloseTo(1.3);
    expect(r.long.class).toBe('neutral');
    expect(r.long.factors.at(-1)).toEqual({
      id: 'trend-veto',
      text: 'Trend down in force: counter-trend edge withheld until cessation',
      contribution: 0,
    });
    expect(edgeSummary(r)).toEqual({
      long: 'neutral',
      short: 'extended',
      factors: [
        'Balance map: lower third of the balance',
        'Trend down in force: counter-trend edge withheld until cessation',
      ],
    });
  });

  it('weighs the nearest shelf and the nearest magnet against a 35% day range', () => {
    const f = edgeFactors({
      ...base,
      price: 5005,
      dayRange: { low: 4990, high: 5010 },
      clusters: [5003, 5020],
      magnets: [5008],
    });
    expect(f.find((x) => x.id === 'confluence')?.text).toBe('Confluence: nearest shelf sits below');
    expect(f.find((x) => x.id === 'confluence')?.contribution).toBeCloseTo(0.75 * (5 / 7));
    expect(f.find((x) => x.id === 'magnets')?.text).toBe('Magnets: nearest untested level is above');
    expect(f.find((x) => x.id === 'magnets')?.contribution).toBeCloseTo(0.5 * (4 / 7));
    expect(edgeFactors(base).find((x) => x.id === 'magnets')?.text).toBe('Magnets: none to read');
  });

  it('reads a price at the value mid, and levels as far above as below, as even on a decimal tick', () => {
    const input: EdgeInput = {
      price: 75.3,
      minuteEt: 720,
      developingVa: { val: 75.2, vah: 75.4 },
      dayRange: { low: 74.5, high: 76.5 },
      clusters: [74.9, 75.7],
      magnets: [75.2, 75.4],
      otfDir: 'up',
    };
    const read = (id: string) => {
      const f = edgeFactors(input).find((x) => x.id === id);
      return [f?.text, f?.contribution];
    };
    expect(read('value-position')).toEqual(["Today's value: at the value mid", 0]);
    expect(read('confluence')).toEqual(['Confluence: no shelf nearby', 0]);
    expect(read('magnets')).toEqual(['Magnets: none nearby', 0]);
    expect(edgeSummary(edgeRead(input)).factors).toEqual(['Trend up is active']);
  });

  it('classes a price at the value low as a long edge and a short extension on a decimal tick', () => {
    // (10 + 10.4) / 2 − 10 over (10.4 − 10) / 2 is just under 1 in doubles.
    const r = edgeRead({ price: 10, minuteEt: 720, developingVa: { val: 10, vah: 10.4 } });
    expect([r.long.class, r.short.class]).toEqual(['edge', 'extended']);
    expect([edgeClass(0.999), edgeClass(-0.999)]).toEqual(['neutral', 'neutral']);
  });

  it('keeps the phase sign on the short side and reads the IB stretch', () => {
    const r = edgeRead({
      price: 5030,
      minuteEt: 600,
      ib: { low: 5000, high: 5010, complete: true },
      cone: { upStretch: 2, downStretch: 2 },
    });
    const phase = (s: typeof r.long) => s.factors.find((f) => f.id === 'phase')?.contribution;
    expect([phase(r.long), phase(r.short)]).toEqual([-0.25, -0.25]);
    expect(r.long.factors.find((f) => f.id === 'ib-extension')).toMatchObject({
      text: 'IB extension: 2.00x above the IB (stretch 2.00x)',
      contribution: -0.75,
    });
    expect(planLevelKey('target', 2)).toBe('g2');
  });
});
