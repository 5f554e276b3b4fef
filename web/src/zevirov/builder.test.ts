import { describe, expect, it } from 'vitest';
import {
  barGapTicks,
  buildZevirov,
  cachedZevirov,
  computeValueArea,
  filterOutlierBars,
  findPoc,
  initialBalance,
  isSaneBar,
  markVolumeNodes,
  periodLabel,
  pocMigration,
  vwapSumsOfBar,
} from './builder';
import type { Bar, Level, VapCell, VapSource, ZevirovConfig } from './types';

const MIN = 60_000;
// Monday 2026-01-05 14:30 UTC = 09:30 New York (winter).
const T0 = Date.UTC(2026, 0, 5, 14, 30);

function bar(time: number, low: number, high: number, volume = 0, open = low, close = high): Bar {
  return { time, open, high, low, close, volume };
}

/** Rows 0..n−1 at price = tickIndex = position, with the given TPO counts and volumes. */
function rows(tpo: number[], volume: number[] = tpo.map(() => 0)): Level[] {
  return tpo.map((t, i) => ({
    price: i,
    tickIndex: i,
    tpoCount: t,
    letters: [],
    volume: volume[i],
    bv: 0,
    av: 0,
    inValueArea: false,
    node: 'normal',
  }));
}

function vapOf(cells: Record<number, VapCell[]>, key = 'k'): VapSource {
  return { key, at: (t) => cells[t] };
}

function rowMap(levels: readonly Level[], pick: (l: Level) => unknown): Record<number, unknown> {
  return Object.fromEntries(levels.map((l) => [l.tickIndex, pick(l)]));
}

describe('computeValueArea', () => {
  it.each([
    // Pair: above 4+4 ties below 4+4, so the top moves; the target (18 of 30) is met there.
    ['pair tie goes up', [1, 4, 4, 12, 4, 4, 1], 0.6, 'pair', 3, 5, 20],
    // Pinned top: only the bottom can move, even though its next pair (1+0) is tiny.
    ['pinned top moves the bottom', [5, 5, 1, 0, 10], 0.7, 'pair', 0, 4, 21],
    // The first row above (5) already reaches 12.6 of 18; its pair partner still comes in.
    ['pair adds both rows past the target', [1, 1, 10, 5, 1], 0.7, 'pair', 2, 4, 16],
    ['single stops at the target', [1, 1, 10, 5, 1], 0.7, 'single', 2, 3, 15],
    ['single tie goes up', [3, 6, 3], 0.7, 'single', 1, 2, 9],
    ['single takes the larger side', [5, 6, 1], 0.7, 'single', 0, 1, 11],
    // All zero: POC is the middle row and the area is that row alone.
    ['zero total', [0, 0, 0], 0.7, 'pair', 1, 1, 0],
    ['one row', [7], 0.7, 'pair', 0, 0, 7],
  ])('%s', (_name, tpo, percent, expansion, valPos, vahPos, captured) => {
    const va = computeValueArea(rows(tpo), percent, 'tpo', expansion);
    expect([va.valPos, va.vahPos, va.capturedMetric]).toEqual([valPos, vahPos, captured]);
    expect([va.val, va.vah]).toEqual([valPos, vahPos]);
    expect(va.totalMetric).toBe(tpo.reduce((a, b) => a + b, 0));
  });

  it('uses volume only when the metric is "volume"', () => {
    const levels = rows([1, 1, 9], [9, 1, 1]);
    expect(computeValueArea(levels, 0.5, 'volume', 'pair').pocPos).toBe(0);
    expect(computeValueArea(levels, 0.5, 'Volume', 'pair').pocPos).toBe(2);
  });

  it('answers no positions and NaN prices for no rows', () => {
    expect(computeValueArea([], 0.7, 'tpo', 'pair')).toEqual({
      pocPos: -1,
      vahPos: -1,
      valPos: -1,
      poc: NaN,
      vah: NaN,
      val: NaN,
      capturedMetric: 0,
      totalMetric: 0,
    });
  });
});

describe('findPoc', () => {
  it.each([
    ['largest wins', [1, 5, 2, 3], 1],
    // Range 0..8, middle 4: the tie at 1 (3 away) loses to the tie at 5 (1 away).
    ['tie nearest the middle', [0, 4, 0, 0, 0, 4, 0, 0, 0], 5],
    // Rows 2 and 6 are both 2 from the middle: the lower one.
    ['equal distance goes low', [0, 0, 4, 0, 0, 0, 4, 0, 0], 2],
    ['no rows', [], -1],
  ])('%s', (_name, tpo, expected) => {
    expect(findPoc(rows(tpo), 'tpo')).toBe(expected);
  });
});

describe('markVolumeNodes', () => {
  it.each([
    ['peak and troughs', [1, 1, 9, 1, 1], ['lvn', 'hvn', 'hvn', 'hvn', 'lvn']],
    ['flat profile', [4, 4, 4, 4], ['normal', 'normal', 'normal', 'normal']],
  ])('%s', (_name, volume, nodes) => {
    const levels = rows(
      volume.map(() => 1),
      volume,
    );
    expect(markVolumeNodes(levels).map((l) => l.node)).toEqual(nodes);
  });

  it('leaves the marks alone when there is no volume', () => {
    const levels = rows([1, 1], [0, 0]);
    levels[0].node = 'hvn';
    expect(markVolumeNodes(levels).map((l) => l.node)).toEqual(['hvn', 'normal']);
  });
});

describe('initialBalance', () => {
  const periods = [
    { high: 10, low: 5 },
    { high: 12, low: 6 },
    { high: 20, low: 1 },
  ];
  it.each([
    [2, { high: 12, low: 5, width: 7, periodsUsed: 2 }],
    [0, { high: 10, low: 5, width: 5, periodsUsed: 1 }],
    [9, { high: 20, low: 1, width: 19, periodsUsed: 3 }],
  ])('count %d', (count, expected) => {
    expect(initialBalance(periods, count)).toEqual(expected);
  });
  it('is NaN without periods', () => {
    expect(initialBalance([], 2)).toEqual({ high: NaN, low: NaN, width: NaN, periodsUsed: 0 });
  });
});

describe('periodLabel', () => {
  it.each([
    [0, undefined, 'A'],
    [23, undefined, 'X'],
    [25, undefined, 'Z'],
    [26, undefined, 'a'],
    [52, undefined, 'AA'],
    [23, 'ABCDEFGHIJKLMNOPQRSTUVWXabcdefghijklmnopqrstuvwx', 'X'],
    [24, 'ABCDEFGHIJKLMNOPQRSTUVWXabcdefghijklmnopqrstuvwx', 'a'],
    [47, 'ABCDEFGHIJKLMNOPQRSTUVWXabcdefghijklmnopqrstuvwx', 'x'],
    [48, 'ABCDEFGHIJKLMNOPQRSTUVWXabcdefghijklmnopqrstuvwx', 'AA'],
    [49, 'ABCDEFGHIJKLMNOPQRSTUVWXabcdefghijklmnopqrstuvwx', 'AB'],
    [95, 'ABCDEFGHIJKLMNOPQRSTUVWXabcdefghijklmnopqrstuvwx', 'Ax'],
    [96, 'ABCDEFGHIJKLMNOPQRSTUVWXabcdefghijklmnopqrstuvwx', 'BA'],
    [2351, 'ABCDEFGHIJKLMNOPQRSTUVWXabcdefghijklmnopqrstuvwx', 'xx'],
  ])('%d → %s', (n, alphabet, label) => {
    expect(periodLabel(n, alphabet)).toBe(label);
  });
});

describe('bar screens', () => {
  it.each([
    ['10,000 ticks of range', bar(0, 4000, 6500), true],
    ['10,001 ticks of range', bar(0, 4000, 6500.25), false],
    ['a price that is not a number', bar(0, NaN, 4000), false],
    ['a tick index beyond safe integers', bar(0, 4000, 1e20), false],
    ['a high below its low', bar(0, 4001, 4000), false],
  ])('%s', (_name, b, sane) => {
    expect(isSaneBar(b, 0.25)).toBe(sane);
  });

  it.each([
    ['overlap', bar(0, 10, 12), bar(0, 11, 13), 0],
    ['above', bar(0, 10, 12), bar(0, 13, 14), 4],
    ['below', bar(0, 10, 12), bar(0, 8, 9), 4],
  ])('gap when %s', (_name, a, b, ticks) => {
    expect(barGapTicks(a, b, 0.25)).toBe(ticks);
    expect(barGapTicks(b, a, 0.25)).toBe(ticks);
  });

  // 29 bars at 4000–4001, then the bars under test; tick 0.25, so 10,000 ticks = 2,500.
  const base = Array.from({ length: 29 }, (_, i) => bar(i * MIN, 4000, 4001));
  const after = (...tail: [number, number][]) => [
    ...base,
    ...tail.map(([lo, hi], i) => bar((29 + i) * MIN, lo, hi)),
  ];
  it.each([
    // 12,000 ticks above the last bar: dropped. The next bar is 11,000 from the last kept
    // bar (dropped too) although only 1,000 from the dropped one; then one close by is kept.
    ['jump and the bar after it', after([7001, 7001], [6751, 6751], [4002, 4003]), [29, 30], 2],
    ['gap of exactly 10,000 ticks', after([6501, 6501]), [], 0],
    ['gap of 10,001 ticks', after([6501.25, 6501.25]), [29], 1],
    ['range filter counts too', after([4000, 6600]), [29], 1],
  ])('%s', (_name, bars, droppedAt, dropped) => {
    const { kept, dropped: count } = filterOutlierBars(bars, 0.25);
    const gone = bars.map((b, i) => (kept.includes(b) ? -1 : i)).filter((i) => i >= 0);
    expect(gone).toEqual(droppedAt);
    expect(count).toBe(dropped);
  });

  it('seeds the reference with the median, so a bad first bar goes', () => {
    const bars = [bar(0, 9000, 9000), ...base.map((b) => ({ ...b, time: b.time + MIN }))];
    const { kept, dropped } = filterOutlierBars(bars, 0.25);
    expect(kept[0]).toBe(bars[1]);
    expect(dropped).toBe(1);
  });

  // A field that is not a number (as bars read back from JSON may hold) acts as it always has:
  // the session builds as it does with the number it stands for.
  it.each([
    ['time null', 'time', null, NaN],
    ['volume null', 'volume', null, 0],
    ['volume missing', 'volume', undefined, 0],
    ['volume as text', 'volume', '7', 7],
    ['close null', 'close', null, 0],
  ])('a bar with its %s', (_name, field, odd, same) => {
    const bars = Array.from({ length: 90 }, (_, i) =>
      bar(T0 + i * MIN, 4000 + (i % 7) * 0.25, 4001 + (i % 7) * 0.25 + (i % 5) * 0.25, 10 + i),
    );
    const withField = (value: unknown) =>
      bars.map((b, i) => (i === 40 ? ({ ...b, [field]: value } as unknown as Bar) : b));
    const seen = (value: unknown) => {
      const z = buildZevirov(withField(value), { tickSize: 0.25 });
      return {
        levels: z.levels.map((l) => [l.price, l.tpoCount, l.volume, l.letters.join('')]),
        periods: z.periods.map((p) => [p.startTime, p.endTime, p.high, p.low, p.volume]),
        numbers: [z.poc, z.vah, z.val, z.vwap, z.totalVolume, z.droppedBars, z.rangeLow, z.rangeHigh],
      };
    };
    expect(seen(odd)).toEqual(seen(same));
  });

  it('sorts the kept bars by time', () => {
    const bars = [bar(2 * MIN, 1, 2), bar(0, 1, 2), bar(MIN, 1, 2)];
    expect(filterOutlierBars(bars, 0.25).kept.map((b) => b.time)).toEqual([0, MIN, 2 * MIN]);
  });
});

describe('vwapSumsOfBar', () => {
  it.each([
    ['typical price', bar(0, 9, 12, 2, 10, 9), undefined, { pv: 20, v: 2, pv2: 200 }],
    ['negative volume', bar(0, 9, 12, -2), undefined, undefined],
    [
      'cells, skipping bad ones',
      bar(0, 9, 12, 99),
      [
        { p: 40, v: 2, bv: 0, av: 0 },
        { p: NaN, v: 5, bv: 0, av: 0 },
        { p: 41, v: -1, bv: 0, av: 0 },
        { p: 41, v: Infinity, bv: 0, av: 0 },
      ],
      { pv: 20, v: 2, pv2: 200 },
    ],
  ])('%s', (_name, b, cells, expected) => {
    expect(vwapSumsOfBar(b, 0.25, cells)).toEqual(expected);
  });
});

describe('buildZevirov', () => {
  it('gives the empty profile when no bar is kept', () => {
    const z = buildZevirov([bar(0, NaN, 1)]);
    expect([z.poc, z.vah, z.val, z.tpoc, z.vpoc, z.ibHigh, z.ibLow, z.vwap]).toEqual(Array(8).fill(NaN));
    expect([z.totalTpo, z.totalVolume, z.valueAreaTpo, z.valueAreaVolume]).toEqual([0, 0, 0, 0]);
    expect([z.levels, z.periods, z.periodVolumes]).toEqual([[], [], []]);
    expect(z.vwapSums).toEqual({ pv: 0, v: 0 });
    expect([z.droppedBars, z.hasSide]).toEqual([1, false]);
    expect(z.config.tickSize).toBe(0.25);
  });

  it('letters every row of a period, counts periods and reads bars in any order', () => {
    const cfg = { tickSize: 1 };
    const bars = [
      bar(T0 + 31 * MIN, 3, 4, 20, 3, 4), // B
      bar(T0, 0, 1, 10, 1, 0), // A
      bar(T0 + 10 * MIN, 5, 6, 10), // A again, leaving 2..4 untraded in A
    ];
    const z = buildZevirov(bars, cfg);
    expect(rowMap(z.levels, (l) => l.letters.join(''))).toEqual({
      0: 'A',
      1: 'A',
      2: 'A',
      3: 'AB',
      4: 'AB',
      5: 'A',
      6: 'A',
    });
    expect(rowMap(z.levels, (l) => l.volume)).toEqual({ 0: 5, 1: 5, 2: 0, 3: 10, 4: 10, 5: 5, 6: 5 });
    expect(
      z.periods.map((p) => [p.index, p.letter, p.startTime, p.endTime, p.low, p.high, p.volume]),
    ).toEqual([
      [0, 'A', T0, T0 + 11 * MIN, 0, 6, 20],
      [1, 'B', T0 + 31 * MIN, T0 + 32 * MIN, 3, 4, 20],
    ]);
    expect([z.open, z.close, z.rangeLow, z.rangeHigh, z.totalTpo, z.totalVolume]).toEqual([
      1, 4, 0, 6, 9, 40,
    ]);
    // Rows 3 and 4 hold two TPOs; 3 is the middle of 0..6.
    expect(z.tpoc).toBe(3);
    expect(z.ibHigh).toBe(6);
    const b = z.periodVolumes[1];
    expect([b.letter, [...b.byTick], b.sorted]).toEqual([
      'B',
      [
        [3, 10],
        [4, 10],
      ],
      [10, 10],
    ]);
    expect([b.byTick.get(2), b.byTick.get(4), b.byTick.has(5), b.byTick.size]).toEqual([
      undefined,
      10,
      false,
      2,
    ]);
    expect(z.periodVolumes[0].sorted).toEqual([5, 5, 5, 5]);
  });

  it('keeps the order of new highs and lows inside a period', () => {
    const bars = [bar(T0, 10, 12), bar(T0 + MIN, 9, 13), bar(T0 + 2 * MIN, 11, 12), bar(T0 + 3 * MIN, 8, 11)];
    const { order } = buildZevirov(bars, { tickSize: 1 }).periods[0];
    expect(order.ups).toEqual([12, 8, 0, 13, 8, 1]);
    expect(order.downs).toEqual([10, 13, 0, 9, 12, 1, 8, -Infinity, 3]);
  });

  it('counts letters from the first period that holds bars', () => {
    // 10:30, 11:00 and 12:00 New York: periods 2, 3 and 5 of a 09:30 session.
    const times = [60, 90, 150].map((m) => T0 + m * MIN);
    const bars = times.map((t) => bar(t, 1, 2));
    const windowed = {
      sessionStartMinuteUtc: 570,
      sessionEndMinuteUtc: 960,
      sessionZone: 'America/New_York',
    };
    expect(buildZevirov(bars, windowed).periods.map((p) => p.letter)).toEqual(['A', 'B', 'D']);
    expect(buildZevirov(bars).periods.map((p) => p.letter)).toEqual(['A', 'B', 'D']);
  });

  it('labels the 49th period "AA" and the 97th "BA"', () => {
    const bars = Array.from({ length: 97 }, (_, i) => bar(T0 + i * MIN, 1, 2));
    const letters = buildZevirov(bars, { periodMinutes: 1 }).periods.map((p) => p.letter);
    expect([letters[47], letters[48], letters[96]]).toEqual(['x', 'AA', 'BA']);
  });

  // 00:20 New York on 2026-01-06: the 18:00–17:00 session began at 18:00 the evening before,
  // 380 minutes earlier, although 00:20 − 18:00 is negative on the clock.
  const night = Date.UTC(2026, 0, 6, 5, 20);
  it.each([
    // 25-minute periods from 18:00: 00:15–00:40 holds both bars. Measured from 18:00 of the
    // wrong day (a bare `%`), the boundary would fall at 00:30.
    [25, 1],
    // 30-minute periods: 00:00–00:30 and 00:30–01:00. From the first bar, both would share one.
    [30, 2],
  ])('anchors %d-minute periods at the session start before midnight', (periodMinutes, count) => {
    const bars = [bar(night, 1, 2), bar(night + 15 * MIN, 1, 2)];
    const cfg = {
      periodMinutes,
      sessionStartMinuteUtc: 1080,
      sessionEndMinuteUtc: 1020,
      sessionZone: 'America/New_York',
    };
    expect(buildZevirov(bars, cfg).periods).toHaveLength(count);
  });

  it('keeps only bars inside the session window, without counting the rest as dropped', () => {
    const bars = [bar(T0 - MIN, 1, 2), bar(T0, 1, 2), bar(T0 + 390 * MIN, 1, 2)];
    const z = buildZevirov(bars, {
      sessionStartMinuteUtc: 570,
      sessionEndMinuteUtc: 960,
      sessionZone: 'America/New_York',
    });
    expect(z.periods.map((p) => p.startTime)).toEqual([T0]);
    expect(z.droppedBars).toBe(0);
  });

  it('maps four ticks to a row centred on a whole point', () => {
    // Tick indexes 38..45 = prices 9.5..11.25: rows 10 (38..41), 11 (42..45).
    const z = buildZevirov([bar(T0, 9.5, 11.25, 8)], { ticksPerLevel: 4 });
    expect(z.levels.map((l) => [l.tickIndex, l.price, l.volume])).toEqual([
      [10, 10, 4],
      [11, 11, 4],
    ]);
  });

  // A stray cell a few rows off its bar, and one hundreds of rows off (and below).
  it.each([50, -400])(
    'takes volume at price from cells, spreads bars without them (stray at %d)',
    (stray) => {
      const t1 = T0 + MIN;
      const cells = (side: number): Record<number, VapCell[]> => ({
        [T0]: [
          { p: 40, v: 10, bv: 6 * side, av: 3 * side },
          { p: 41, v: 5, bv: 0, av: 0 },
          { p: stray, v: 1, bv: 0, av: 0 }, // outside the bar: a row without TPO
          { p: NaN, v: 7, bv: 0, av: 0 }, // no row and no VWAP
        ],
      });
      const bars = [bar(T0, 10, 10.25, 100), bar(t1, 10, 10.5, 9)];
      const z = buildZevirov(bars, { vap: vapOf(cells(1)) });
      expect(rowMap(z.levels, (l) => [l.tpoCount, l.volume, l.bv, l.av])).toEqual({
        40: [1, 13, 6, 3],
        41: [1, 8, 0, 0],
        42: [1, 3, 0, 0],
        [stray]: [0, 1, 0, 0],
      });
      expect(z.hasSide).toBe(true);
      expect(z.totalVolume).toBe(25);
      expect([...z.periodVolumes[0].byTick].sort((x, y) => x[0] - y[0])).toEqual(
        [
          [40, 13],
          [41, 8],
          [42, 3],
          [stray, 1],
        ].sort((x, y) => x[0] - y[0]),
      );
      expect(z.periodVolumes[0].byTick.get(45)).toBeUndefined();
      // Cells at 10, 10.25 and the stray with 10, 5, 1; the plain bar at its typical price (10 + 10.5 + 10.5) / 3.
      expect(z.vwapSums.v).toBe(25);
      expect(z.vwapSums.pv).toBeCloseTo(100 + 51.25 + stray * 0.25 + 9 * (31 / 3), 9);
      expect(buildZevirov(bars, { vap: vapOf(cells(0)) }).hasSide).toBe(false);
    },
  );

  it('keeps rows exact when cells spread a session over hundreds of thousands of rows', () => {
    // 28 bars at 1000 (tick 4000), each with one cell 10,000 ticks above the last: 270,000 rows apart, 28 used.
    const bars = Array.from({ length: 28 }, (_, i) => bar(T0 + i * MIN, 1000, 1000, 1));
    const cells: Record<number, VapCell[]> = {};
    bars.forEach((b, i) => (cells[b.time] = [{ p: 4000 + i * 10_000, v: 1, bv: 0, av: 0 }]));
    const z = buildZevirov(bars, { periodMinutes: 1, vap: vapOf(cells) });
    expect(z.droppedBars).toBe(0);
    expect(z.levels.map((l) => l.tickIndex)).toEqual(Array.from({ length: 28 }, (_, k) => 4000 + k * 10_000));
    expect(z.levels[0].tpoCount).toBe(28);
    expect(z.levels[27].letters).toEqual([]);
    expect([...z.periodVolumes[27].byTick]).toEqual([[274_000, 1]]);
    expect([z.tpoc, z.totalVolume]).toEqual([1000, 28]);
  });

  it('marks the value area and its totals', () => {
    const bars = [bar(T0, 1, 5, 50), bar(T0 + 30 * MIN, 2, 4, 30), bar(T0 + 60 * MIN, 3, 3, 20)];
    const z = buildZevirov(bars, { tickSize: 1, valueAreaPercent: 0.6 });
    // TPO 1,2,3,2,1 over rows 1..5: POC 3, then the pair 4+5 (3) ties 1+2 (3) and goes up.
    expect(z.levels.filter((l) => l.inValueArea).map((l) => l.tickIndex)).toEqual([3, 4, 5]);
    expect([z.poc, z.val, z.vah, z.valueAreaTpo]).toEqual([3, 3, 5, 6]);
    expect(z.valueAreaVolume).toBeCloseTo(40 + 20 + 10, 9);
  });
});

describe('pocMigration', () => {
  it('follows the developing POC with ties to the middle of the range seen so far', () => {
    const bars = [bar(T0, 10, 12), bar(T0 + 30 * MIN, 12, 14), bar(T0 + 60 * MIN, 13, 15)];
    const z = buildZevirov(bars, { tickSize: 1 });
    // After A: 10..12 tied, middle 11. After B: 12 holds two. After C: 12, 13, 14 hold two;
    // the middle of 10..15 is 12.5, and 12 and 13 are equally near: the lower one.
    expect(z.tpoc).toBe(12);
    expect(pocMigration(z)).toEqual({ current: 12, trail: [{ letter: 'A', price: 11 }] });
  });

  it('uses the profile POC with nothing to replay', () => {
    expect(pocMigration(buildZevirov([]))).toEqual({ current: NaN, trail: [] });
  });
});

describe('cachedZevirov', () => {
  const bars = [bar(T0, 1, 2, 5), bar(T0 + 30 * MIN, 1, 3, 5)];
  const vap = vapOf({});
  const base: Partial<ZevirovConfig> = {
    vap,
    sessionStartMinuteUtc: 0,
    sessionEndMinuteUtc: 1440,
    sessionZone: 'UTC',
  };

  it('answers the identical profile for the same list and values, and writes the label', () => {
    const a = cachedZevirov(bars, { ...base }, 'Mon');
    expect(cachedZevirov(bars, { ...base, tickSize: 0.25 }, 'Mon')).toBe(a);
    expect(a.label).toBe('Mon');
    expect(cachedZevirov([...bars], base, 'Mon')).not.toBe(a);
  });

  it.each<[string, Partial<ZevirovConfig>, string | undefined]>([
    ['label absent', {}, undefined],
    ['empty label', {}, ''],
    ['tickSize', { tickSize: 0.5 }, 'Mon'],
    ['pricePrecision', { pricePrecision: 3 }, 'Mon'],
    ['periodMinutes', { periodMinutes: 15 }, 'Mon'],
    ['valueAreaPercent', { valueAreaPercent: 0.68 }, 'Mon'],
    ['valueAreaMetric', { valueAreaMetric: 'volume' }, 'Mon'],
    ['valueAreaExpansion', { valueAreaExpansion: 'single' }, 'Mon'],
    ['initialBalancePeriods', { initialBalancePeriods: 1 }, 'Mon'],
    ['ticksPerLevel', { ticksPerLevel: 2 }, 'Mon'],
    ['tpoCharacters', { tpoCharacters: 'AB' }, 'Mon'],
    ['session start', { sessionStartMinuteUtc: 1 }, 'Mon'],
    ['session end', { sessionEndMinuteUtc: 1439 }, 'Mon'],
    ['sessionZone', { sessionZone: 'America/New_York' }, 'Mon'],
    ['vap key', { vap: vapOf({}, 'k2') }, 'Mon'],
  ])('misses when %s differs', (_name, change, label) => {
    const a = cachedZevirov(bars, base, 'Mon');
    const b = cachedZevirov(bars, { ...base, ...change }, label);
    expect(b).not.toBe(a);
    expect(cachedZevirov(bars, { ...base, ...change }, label)).toBe(b);
  });

  it('sees a configuration changed in place', () => {
    const cfg: Partial<ZevirovConfig> = { tickSize: 0.25 };
    const a = cachedZevirov(bars, cfg);
    cfg.tickSize = 0.5;
    expect(cachedZevirov(bars, cfg)).not.toBe(a);
    expect(cachedZevirov(bars, cfg).config.tickSize).toBe(0.5);
  });

  it('keeps text values apart where they meet', () => {
    const a = cachedZevirov(bars, { valueAreaMetric: 'a|b', valueAreaExpansion: 'c' });
    const b = cachedZevirov(bars, { valueAreaMetric: 'a', valueAreaExpansion: 'b|c' });
    expect(b).not.toBe(a);
  });
});

describe('bars no session can hold', () => {
  it('refuses bars that would stretch a session past 20,000 rows, and counts them', () => {
    // 1,380 bars ramping 9,999 ticks a bar: each bar is within a far jump of the one before.
    const bars = Array.from({ length: 1380 }, (_, i) =>
      bar(T0 + i * MIN, 1000 + i * 9999 * 0.25, 1001 + i * 9999 * 0.25, 10),
    );
    const started = performance.now();
    const z = buildZevirov(bars);
    expect(performance.now() - started).toBeLessThan(2000);
    // Bars 0 and 1 span 10,004 rows; bar 2 would make 20,003 and is refused; the rest jump too far from bar 1.
    expect(z.droppedBars).toBe(1378);
    expect([z.levels.length, z.totalTpo, z.totalVolume]).toEqual([10_004, 10_004, 20]);
    expect(filterOutlierBars(bars, 0.25).dropped).toBe(1378);
  });

  it('drops a bar at no time instead of labelling its period forever', () => {
    for (const n of [Infinity, -Infinity, NaN]) expect(periodLabel(n)).toBe('');
    const bars = [bar(T0, 1, 2, 5), bar(Infinity, 1, 2, 5), bar(NaN, 1, 2, 5)];
    const z = buildZevirov(bars, { tickSize: 1 });
    expect([z.droppedBars, z.periods.length, z.totalVolume]).toEqual([2, 1, 5]);
    expect(z.periods[0].letter).toBe('A');
  });

  it('counts NaN, infinite and negative bar volumes as 0', () => {
    const bars = [
      bar(T0, 1, 2, NaN),
      bar(T0 + MIN, 1, 2, -5),
      bar(T0 + 2 * MIN, 1, 2, Infinity),
      bar(T0 + 3 * MIN, 1, 2, 10, 1, 2),
    ];
    const z = buildZevirov(bars, { tickSize: 1, valueAreaMetric: 'volume' });
    expect(z.levels.map((l) => l.volume)).toEqual([5, 5]);
    expect([z.totalVolume, z.periods[0].volume, z.vwap, z.vwapSums.v]).toEqual([10, 10, 5 / 3, 10]);
    expect(z.periodVolumes[0].sorted).toEqual([5, 5]);
    expect([z.poc, z.vah, z.val]).toEqual([1, 2, 1]);
  });
});

describe('fields made on first read', () => {
  it('are made once and handed to every reader alike', () => {
    const bars = [bar(T0, 10, 12, 3), bar(T0 + MIN, 11, 14, 4), bar(T0 + 31 * MIN, 12, 13, 5)];
    const z = buildZevirov(bars, { tickSize: 1 });
    const row = z.levels.find((l) => l.tickIndex === 12)!;
    expect(row.letters).toEqual(['A', 'B']);
    expect(row.letters).toBe(row.letters);
    expect(z.periods[0].order).toBe(z.periods[0].order);
    expect(z.periods[0].order).toEqual({ ups: [12, 11, 0, 14, Infinity, 1], downs: [10, 14, 0] });
    expect(z.periodVolumes).toBe(z.periodVolumes);
    expect(z.periodVolumes[1].sorted).toBe(z.periodVolumes[1].sorted);
    expect(z.periodVolumes[1].sorted).toEqual([2.5, 2.5]);
  });

  it('keep the row and period views through a copy by spreading, assignment and a new label', () => {
    const bars = [bar(T0, 10, 12, 3), bar(T0 + 31 * MIN, 12, 13, 5)];
    const z = buildZevirov(bars, { tickSize: 1 });
    const spread = { ...z };
    expect(spread.levels).toBe(z.levels);
    expect(spread.periods).toBe(z.periods);
    expect(z.levels.map((l) => [l.price, l.tpoCount, l.letters.join('')])).toEqual([
      [10, 1, 'A'],
      [11, 1, 'A'],
      [12, 2, 'AB'],
      [13, 1, 'B'],
    ]);
    expect(z.periods.map((p) => [p.letter, p.low, p.high])).toEqual([
      ['A', 10, 12],
      ['B', 12, 13],
    ]);
    expect(Object.keys(z)).toEqual(expect.arrayContaining(['levels', 'periods']));
    const other = buildZevirov(bars, { tickSize: 1 });
    const fewer = other.levels.slice(1);
    other.levels = fewer;
    expect(other.levels).toBe(fewer);
    expect(z.levels).toHaveLength(4);
  });

  it('count only the rows a period traded on, gaps inside its range left out', () => {
    // Period A trades rows 10–11 and 14–15; rows 12–13 carry its letter but no volume.
    const bars = [bar(T0, 10, 11, 4), bar(T0 + MIN, 14, 15, 6), bar(T0 + 31 * MIN, 12, 12, 1)];
    const z = buildZevirov(bars, { tickSize: 1 });
    const a = z.periodVolumes[0].byTick;
    expect(a.size).toBe(4);
    expect([10, 11, 12, 13, 14, 15].map((r) => a.get(r))).toEqual([2, 2, undefined, undefined, 3, 3]);
    expect([...a.keys()]).toEqual([10, 11, 14, 15]);
    expect(z.periodVolumes[0].sorted).toEqual([2, 2, 3, 3]);
    expect(z.levels.map((l) => l.letters.join(''))).toEqual(['A', 'A', 'AB', 'A', 'A', 'A']);
    expect(
      z.periods.map((p) => [p.index, p.letter, p.startTime, p.endTime, p.low, p.high, p.volume]),
    ).toEqual([
      [0, 'A', T0, T0 + 2 * MIN, 10, 15, 10],
      [1, 'B', T0 + 31 * MIN, T0 + 32 * MIN, 12, 12, 1],
    ]);
  });
});
