import { describe, expect, it } from 'vitest';
import { buildZevirov } from '../zevirov/builder';
import type { Bar } from '../zevirov/types';
import {
  baseRateCache,
  baseRates,
  baseRatesFootnote,
  ratesForSession,
  type BaseRateOptions,
} from './baseRates';
import { findLvns } from './lvns';
import { singlePrintFillStats } from './referenceStats';
import { day, MIN, periodBars, T0 } from './testFixtures';

const DAY = 86_400_000;
const on = (k: number, ranges: [number, number][], open?: number) =>
  day(ranges, { start: T0 + k * DAY, open });

const plain = (k: number, lo = 5003, hi = 5009) =>
  on(k, [
    [lo, lo + 3],
    [lo + 1, hi],
  ]);
/** Two periods at 5010: a poor high. */
const poorHigh = (k: number) =>
  on(k, [
    [5000, 5010],
    [5002, 5010],
    [5001, 5006],
  ]);

const row = (r: ReturnType<typeof baseRates>, id: string) => {
  const x = r.rows.find((q) => q.id === id);
  return x ? [x.hits, x.n] : null;
};

describe('baseRates', () => {
  it('prints the small-history footnote below eight sessions', () => {
    const seven = Array.from({ length: 7 }, (_, k) => plain(k));
    const r = baseRates(seven);
    expect(r.sessions).toBe(7);
    expect(baseRatesFootnote(r.sessions)).toBe(
      'Small history (7 sessions): treat these as anecdotes, not rates.',
    );
    expect(baseRatesFootnote(8)).toBe('Base rates over the loaded history. History, not a signal.');
    expect(ratesForSession(r, 3).length).toBeGreaterThan(0);
    expect(ratesForSession(r, 3).every((x) => x.n > 0)).toBe(true);
  });

  it('counts a gap touched in its own session in every horizon', () => {
    const gapUp = on(
      1,
      [
        [5009, 5012],
        [5007, 5011],
      ],
      5009,
    ); // open 4 ticks above 5008, back to 5007
    const r = baseRates([
      plain(0, 5000, 5008),
      gapUp,
      plain(2, 5007, 5011),
      plain(3, 5007, 5011),
      plain(4, 5007, 5011),
    ]);
    expect(r.facts[1]!.gapDir).toBe('up');
    expect(row(r, 'gap-filled-same')).toEqual([1, 1]);
    expect(row(r, 'gap-filled-1')).toEqual([1, 1]);
    expect(row(r, 'gap-filled-3')).toEqual([1, 1]);
    expect(row(r, 'gap-filled-4')).toBeNull();
    expect(r.rows.find((x) => x.id === 'gap-filled-3')!.label).toBe('filled within 3 sessions');
    expect(ratesForSession(r, 1).map((x) => x.id)).toContain('gap-filled-same');
  });

  it('reads a gap in whole ticks', () => {
    const cl = (k: number, lo: number, hi: number, open?: number) =>
      day(
        [
          [lo, hi],
          [lo, hi],
        ],
        { start: T0 + k * DAY, open, tickSize: 0.01 },
      );
    const r = baseRates([cl(0, 49.9, 50.02), cl(1, 50.04, 50.1, 50.04)]);
    expect(r.facts[1]!.gapDir).toBe('up');
  });

  it('repairs a poor high two sessions later within three, not the next session', () => {
    const days = [poorHigh(0), plain(1, 5000, 5008), plain(2, 5003, 5011), plain(3)];
    const r = baseRates(days);
    expect(r.facts[0]!.poorHigh).toBe(true);
    expect(row(r, 'poor-high-repaired-1')).toEqual([0, 1]);
    expect(row(r, 'poor-high-repaired-3')).toEqual([1, 1]);
    expect(row(baseRates(days.slice(0, 3)), 'poor-high-repaired-3')).toBeNull();
  });

  it('takes facts but no samples from the developing newest session', () => {
    const days = [poorHigh(0), plain(1, 5000, 5008), plain(2, 5003, 5011), plain(3)];
    const r = baseRates(days, { lastIsDeveloping: true });
    expect(r.facts[3]).not.toBeNull();
    expect(row(r, 'poor-high-repaired-3')).toBeNull();
    const gapUp = on(
      1,
      [
        [5009, 5012],
        [5007, 5011],
      ],
      5009,
    );
    const g = baseRates([plain(0, 5000, 5008), gapUp], { lastIsDeveloping: true });
    expect(g.facts[1]!.gapDir).toBe('up');
    expect(row(g, 'gap-filled-same')).toBeNull();
    expect(g.rows.filter((x) => x.id.startsWith('after-'))).toEqual([]);
    // The newest completed session still gives its own-session samples.
    expect(row(baseRates([plain(0, 5000, 5008), gapUp]), 'gap-filled-same')).toEqual([1, 1]);
    expect(row(baseRates([poorHigh(0), poorHigh(1)]), 'ib-ext-inside')).toEqual([2, 2]);
    expect(row(baseRates([poorHigh(0), poorHigh(1)], { lastIsDeveloping: true }), 'ib-ext-inside')).toEqual([
      1, 1,
    ]);
  });

  it('reads the gap kind and the closing spike from the bars', () => {
    const withBars = (k: number, ranges: [number, number][], o: { open?: number; close?: number } = {}) => {
      const shape = { start: T0 + k * DAY, ...o };
      return { p: day(ranges, shape), bars: periodBars(ranges, shape) };
    };
    const prior = withBars(0, [
      [5000, 5004],
      [5001, 5008],
    ]);
    const go = withBars(
      1,
      [
        [5010, 5014],
        [5011, 5015],
        [5012, 5016],
      ],
      { open: 5010 },
    );
    const chop = withBars(
      1,
      [
        [5009, 5010],
        [5005, 5008],
        [5005, 5008],
      ],
      { open: 5009 },
    );
    const spike = withBars(
      1,
      [...Array<[number, number]>(6).fill([5000, 5004]), [5004, 5010], [5004, 5010]],
      {
        close: 5009,
      },
    );
    const after = withBars(2, [
      [5006, 5012],
      [5007, 5013],
    ]);
    const run = (
      days: { p: ReturnType<typeof day>; bars: ReturnType<typeof periodBars> }[],
      developing = false,
    ) =>
      baseRates(
        days.map((d) => d.p),
        { bars: days.map((d) => d.bars), lastIsDeveloping: developing },
      );

    const g = run([prior, go, after]);
    expect(g.facts[1]).toMatchObject({ gapDir: 'up', gapKind: 'go' });
    expect(row(g, 'gap-go-held')).toEqual([1, 1]);
    expect(ratesForSession(g, 1).map((x) => x.id)).toContain('gap-go-held');
    expect(row(run([prior, go], true), 'gap-go-held')).toBeNull();
    expect(baseRates([prior.p, go.p]).facts[1]!.gapKind).toBeNull();

    const c = run([prior, chop]);
    expect(c.facts[1]!.gapKind).toBe('chop');
    expect(c.rows.find((x) => x.id === 'gap-chop-inside')).toMatchObject({
      group: 'Gap-and-chop days',
      label: "closed back inside the previous day's range",
      hits: 1,
      n: 1,
    });

    const s = run([spike, after]);
    expect(s.facts[0]!.spike).toEqual({ dir: 'up', base: 5004, extreme: 5010 });
    expect(s.rows.find((x) => x.id.startsWith('spike-'))).toMatchObject({
      id: 'spike-up-inside',
      group: 'After an up spike',
      label: 'opened inside the spike, closed higher that session',
      hits: 1,
      n: 1,
    });
    expect(run([spike], true).facts[0]!.spike).toBeNull();
  });

  it('counts a pushaway from a poor high inside the day or in a session before the repair', () => {
    // Third period tops at 5006, 16 rows under the twice-touched 5010 high.
    expect(row(baseRates([poorHigh(0), plain(1, 5003, 5011)]), 'poor-high-pushaway')).toEqual([1, 1]);
    // Third period tops at 5009.5: two rows clear, short of three.
    const close = on(0, [
      [5000, 5010],
      [5002, 5010],
      [5005, 5009.5],
    ]);
    expect(row(baseRates([close, plain(1, 5003, 5011)]), 'poor-high-pushaway')).toEqual([0, 1]);
    expect(
      row(baseRates([close, plain(1, 5003, 5011)], { pushawayLetters: 2 }), 'poor-high-pushaway'),
    ).toEqual([1, 1]);
    expect(row(baseRates([close, plain(1, 5000, 5008), plain(2, 5003, 5011)]), 'poor-high-pushaway')).toEqual(
      [1, 1],
    );
    // Never repaired: no sample.
    expect(row(baseRates([close, plain(1, 5000, 5008)]), 'poor-high-pushaway')).toBeNull();
    const r = baseRates([poorHigh(0), plain(1, 5003, 5011)]);
    expect(r.rows.find((x) => x.id === 'poor-high-pushaway')!.label).toBe(
      'pushed away first (3 or more letters clear), then returned and repaired',
    );
  });

  it('reuses cached sessions only up to the first change and matches an uncached run', () => {
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const walk = (k: number, from: number, minutes = 180): Bar[] =>
      Array.from({ length: minutes }, (_, m) => {
        from += Math.floor(random() * 9) - 4;
        return {
          time: T0 + k * 86_400_000 + m * MIN,
          open: from / 4,
          high: from / 4 + 1,
          low: from / 4 - 1,
          close: from / 4,
          volume: 5,
        };
      });
    const config = { tickSize: 0.25, periodMinutes: 30, initialBalancePeriods: 2 };
    const bars = Array.from({ length: 20 }, (_, k) => walk(k, 20000 + (k % 5) * 40));
    const profiles = bars.map((b) => buildZevirov(b, config));
    const cache = baseRateCache();
    const same = (o: Omit<BaseRateOptions, 'bars'> = {}) => {
      const cached = baseRates(profiles, { bars, ...o }, cache);
      expect(cached).toEqual(baseRates(profiles, { bars, ...o }));
      return cache.rebuilt;
    };
    expect(same()).toBe(20);
    expect(same()).toBe(1);
    // A new bar in the newest session.
    bars[19] = [
      ...bars[19],
      { ...bars[19][bars[19].length - 1], time: bars[19][bars[19].length - 1].time + MIN, high: 6000 },
    ];
    profiles[19] = buildZevirov(bars[19], config);
    expect(same()).toBe(1);
    // A changed session mid-history rebuilds it and every later one.
    bars[10] = walk(10, 21000);
    profiles[10] = buildZevirov(bars[10], config);
    expect(same()).toBe(10);
    // Another key empties the cache; the developing tip is never reused.
    expect(same({ lastIsDeveloping: true })).toBe(20);
    expect(same({ lastIsDeveloping: true })).toBe(1);
    // While developing, a new bar on the tip keeps the closed sessions' counts; a changed
    // closed session counts again.
    const tip = bars[19][bars[19].length - 1];
    bars[19] = [...bars[19], { ...tip, time: tip.time + MIN, low: 4000 }];
    profiles[19] = buildZevirov(bars[19], config);
    expect(same({ lastIsDeveloping: true })).toBe(1);
    bars[18] = walk(18, 19000);
    profiles[18] = buildZevirov(bars[18], config);
    expect(same({ lastIsDeveloping: true })).toBe(2);
    expect(same({ lastIsDeveloping: true, pushawayLetters: 4 })).toBe(20);
  });

  it('keeps a naked VPOC through the cache until a later session trades it', () => {
    const cache = baseRateCache();
    const far = [plain(0, 5000, 5006), plain(1, 5010, 5016), plain(2, 5020, 5026)];
    const virgin = (ps: typeof far) => {
      const r = baseRates(ps, {}, cache);
      expect(r).toEqual(baseRates(ps));
      return r.facts.map((f) => f?.virginVpoc);
    };
    expect(virgin(far)).toEqual([true, true, true]);
    expect(virgin([far[0], plain(1, 5000, 5016), far[2]])).toEqual([false, true, true]);
    expect(virgin([far[0], far[1], plain(2, 4990, 5030)])).toEqual([false, false, true]);
    expect(virgin(far)).toEqual([true, true, true]);
  });

  it('counts single prints inside their own session, the newest too, and LVN revisits by horizon', () => {
    // B leaves a single-print tail that C trades back into: the fill happens inside the
    // session, whatever follows it.
    const ranges: [number, number][] = [
      [5000, 5005],
      [5004, 5010],
      [5005, 5008],
      [5006, 5009],
      [5009, 5015],
    ];
    const bars = [0, 1, 2].map((k) => periodBars(ranges, { start: T0 + k * DAY }));
    const profiles = bars.map((b) =>
      buildZevirov(b, { tickSize: 0.25, periodMinutes: 30, initialBalancePeriods: 2 }),
    );
    const fills = bars.map((b, k) => singlePrintFillStats(profiles[k], b));
    expect(fills[2].fill1.n).toBeGreaterThan(0);
    const r = baseRates(profiles, { bars, lvnThresholds: [40, 20] });
    const sum = (c: 'fill1' | 'fill2' | 'held') => [
      fills.reduce((a, f) => a + f[c].hits, 0),
      fills.reduce((a, f) => a + f[c].n, 0),
    ];
    expect(row(r, 'singles-fill-1')).toEqual(sum('fill1'));
    expect(row(r, 'singles-fill-2')).toEqual(sum('fill2'));
    expect(row(r, 'singles-fill-held')).toEqual(sum('held'));
    // Every LVN lies inside the next sessions' ranges (the same day again): the 1-session row
    // counts the first two sessions' LVNs, the 3-session row none (too few sessions after).
    const lvns = findLvns(profiles[0].levels, { interiorMax: 40, edgeMax: 20 });
    const interior = lvns.filter((n) => n.kind === 'interior').length;
    expect(interior).toBeGreaterThan(0);
    expect(row(r, 'lvn-int-touch-1')).toEqual([2 * interior, 2 * interior]);
    expect(row(r, 'lvn-int-touch-3')).toBeNull();
    expect(ratesForSession(r, 2).map((x) => x.id)).toEqual(
      expect.arrayContaining(['singles-fill-1', 'lvn-int-touch-1']),
    );
  });

  it('counts a weak high made at yesterday’s high as repaired when the next session trades two letters through', () => {
    const ranges: [number, number][][] = [
      [
        [5000, 5010],
        [5000, 5010],
      ],
      // Stops one letter above yesterday's 5010.00 and comes off: a lone weak high at 5010.00.
      [
        [5004, 5008],
        [5005, 5010.25],
        [5003, 5007],
      ],
      // 5011.00 is two letters through.
      [
        [5005, 5011],
        [5006, 5009],
      ],
    ];
    const bars = ranges.map((r, k) => periodBars(r, { start: T0 + k * DAY }));
    const profiles = bars.map((b) =>
      buildZevirov(b, { tickSize: 0.25, periodMinutes: 30, initialBalancePeriods: 2 }),
    );
    const r = baseRates(profiles, { bars });
    expect(r.facts[1]?.weak).toEqual({ lone: 1, stacked: 0 });
    expect(row(r, 'weak-lone-repaired-1')).toEqual([1, 1]);
    expect(r.rows.find((x) => x.id === 'weak-lone-repaired-1')?.label).toBe(
      'a lone weak repaired next session',
    );
    expect(row(r, 'weak-lone-repaired-3')).toBeNull();
    expect(ratesForSession(r, 1).map((x) => x.id)).toContain('weak-lone-repaired-1');
    // Without bars there are no weak samples.
    expect(row(baseRates(profiles), 'weak-lone-repaired-1')).toBeNull();
  });
});
