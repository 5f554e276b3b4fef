import { describe, expect, it } from 'vitest';
import type { Zevirov } from '../zevirov/types';
import {
  cessationText,
  classifyDay,
  dataGapChips,
  normalizeWatchList,
  rotationalEdgeChips,
  shortDayType,
  summaryRows,
  tempoChips,
  valuePosition,
  watchSummary,
  zevirovCessation,
  zevirovChips,
  type Tempo,
  type TrendState,
} from '.';
import { day, STEP_UP } from './testFixtures';

const last = (r: readonly [number, number][]) => r[r.length - 1][1];
const make = (r: readonly [number, number][], close = last(r)) => day(r, { open: r[0][0], close });

// One single-print run of C between the IB and D.
const TWO_PARTS: [number, number][] = [
  [5000, 5010],
  [5000, 5010],
  [5005, 5020],
  [5015, 5025],
];

describe('day type', () => {
  it.each([
    [
      'Neutral day (held the IB)',
      'neutral',
      [
        [4990, 5010],
        [4992, 5008],
        [4987, 5000],
        [5000, 5013],
      ],
    ],
    ['Range-Extension (up)', 'trend', STEP_UP],
    ['Double-distribution day (elongated)', 'double', TWO_PARTS],
    // A P whose thin low is revisited by F, with A's single prints: voided, and a distribution day.
    [
      'Double-distribution day',
      'double',
      [
        [5000, 5012],
        [5008, 5020],
        [5012, 5020],
        [5012, 5020],
        [5013, 5020],
        [5000, 5001],
      ],
    ],
  ] as const)('reads %s', (text, tag, ranges) => {
    const read = classifyDay(make(ranges as unknown as [number, number][]));
    expect(read.dayType).toBe(text);
    expect(read.dayTypeTag).toBe(tag);
  });

  it('never reads a distribution while the day develops, and marks the voided P', () => {
    expect(classifyDay(make(TWO_PARTS), { developing: true }).dayType).toBe('Range-Extension (up)');
    const voided = make([
      [5000, 5012],
      [5008, 5020],
      [5012, 5020],
      [5012, 5020],
      [5013, 5020],
      [5000, 5001],
    ]);
    expect(classifyDay(voided).features.pbVoided).toBe('P');
    expect(classifyDay(make(STEP_UP), { developing: true }).closeLocation).toBe(
      'Trading near the high (above value), so far',
    );
  });

  it('counts an early period exactly one row off the low as touching it on a decimal tick', () => {
    // Tick 0.1: A's low 64.4 is one row above the session low 64.3, which D prints later; the
    // rest of the day builds at the top, and only B to D ever trade in the low band.
    const ranges: [number, number][] = [
      [64.4, 67.3],
      [65.1, 67.3],
      [65.1, 67.3],
      [64.3, 64.4],
      [66.3, 67.3],
      [66.3, 67.3],
      [66.3, 67.3],
      [66.3, 67.3],
    ];
    const read = classifyDay(day(ranges, { open: 64.4, close: 67, tickSize: 0.1 }));
    expect(read.features.poorLow).toBe(true);
    expect(read.dayType).toBe('P-shape (short-covering)');
    expect(read.features.pbVoided).toBeUndefined();
  });

  it('puts a row exactly a third of the range off an extreme into that third on a decimal tick', () => {
    // Four rows of two letters, at 0, 1/3, 2/3 and 1 of the range.
    const f = classifyDay(
      day(
        [
          [60.1, 60.4],
          [60.1, 60.4],
        ],
        { tickSize: 0.1 },
      ),
    ).features;
    expect([f.bottomThirdShare, f.topThirdShare]).toEqual([0.5, 0.5]);
  });

  it('drops conviction a step on a balance-type day', () => {
    const prior = make([
      [4970, 4980],
      [4972, 4982],
    ]);
    const neutral = make(
      [
        [4990, 5010],
        [4992, 5008],
        [4987, 5000],
        [5000, 5013],
      ],
      5013,
    );
    const read = classifyDay(neutral, { prior });
    expect(read.bias).toBe('long');
    expect(read.conviction).toBe('Medium'); // the score alone reads High
    expect(read.biasText).toBe(`Lean long while price holds above ${neutral.val.toFixed(2)} (VAL).`);
    expect(read.levels.at(-1)).toEqual({
      label: 'Prior close',
      price: prior.close,
      kind: 'prior',
      note: 'Yesterday’s settlement',
    });
  });
});

describe('structures and scenarios', () => {
  it('counts a set at the close by its direction, once', () => {
    // C's single prints are an "up" set anchored at 5010.25; a close right there counts it above only.
    const p = make(TWO_PARTS, 5025);
    const at = { ...p, close: 5010.25 } as Zevirov;
    const labels = classifyDay(at).structures.map((s) => s.label);
    expect(labels).toContain('Unfilled single prints above');
    expect(labels).not.toContain('Unfilled single prints below');
    // A "down" set (C's prints under the IB, anchored at 5014.75) above the close is above only,
    // and at the close it is below only.
    const down = make([
      [5015, 5025],
      [5015, 5025],
      [5000, 5020],
      [4990, 5005],
    ]);
    const unfilled = (p: Zevirov) =>
      classifyDay(p)
        .structures.filter((s) => s.label.startsWith('Unfilled'))
        .map((s) => s.label);
    expect(unfilled(down)).toEqual(['Unfilled single prints above']);
    expect(unfilled({ ...down, close: 5014.75 } as Zevirov)).toEqual(['Unfilled single prints below']);
  });

  it('sets the IB scenarios on good excess', () => {
    const read = classifyDay(
      make([
        [5000, 5008],
        [5002, 5010],
      ]),
      { developing: true },
    );
    expect(read.dayState).toBe('ib');
    expect(read.scenarios[0]).toMatchObject({
      trigger: 'Good excess above the IB high 5010.00 (5010.50)',
      then: 'trend up begins (first iteration)',
      arm: { direction: 'long', crossAbove: 5010.5, target: 5010 },
    });
    expect(read.scenarios[2]).toEqual({
      trigger: 'Inside the IB',
      then: 'nothing official yet; the first hour sets the reference',
    });
  });

  it('names the nearest naked POC in a trend up and reads the gap clock line', () => {
    const p = make(STEP_UP);
    const read = classifyDay(p, {
      nakedAbove: [5040, 5030.5],
      gap: {
        dir: 'up',
        gapPts: 4,
        fillLevel: 4996,
        phase: 'unfilled',
        insideMinutes: 0,
        final: false,
        confirmedAt: null,
      },
    });
    expect(read.structures).toContainEqual({ label: 'Naked POC 11 pts above (5030.50)', tone: 'up' });
    expect(read.scenarios[0].then).toBe('trend up intact; next reference above 5030.50');
    expect(read.gapClock?.line).toBe(
      'Gap up 4.00 pts, unfilled (fill level 4996.00): gap-and-go if it survives the IB.',
    );
  });
});

describe('chips', () => {
  it('shows one-timeframing with its tip, and the cessation line text', () => {
    const p = make(STEP_UP);
    const [otf] = zevirovChips(p);
    expect(otf).toMatchObject({ id: 'otf-up', text: 'One-timeframing up · 3 periods', tone: 'up' });
    expect(otf.tip).toMatch(/^A period printing a higher high/);
    expect(cessationText(zevirovCessation(p), 2)).toBe('Cessation of the Trend Up is currently 5008.50');
    expect(cessationText(null)).toBeNull();
  });

  it('adds inside-day and value chips against the prior', () => {
    const prior = make([
      [4990, 5030],
      [4990, 5030],
    ]);
    const chips = zevirovChips(make(STEP_UP), prior);
    expect(chips.map((c) => [c.id, c.text])).toEqual([
      ['otf-up', 'One-timeframing up · 3 periods'],
      ['inside', 'Inside day'],
      ['value', 'Value overlapping lower'],
    ]);
    expect(summaryRows(chips)).toEqual([{ label: 'Inside day', value: 'yes' }]);
  });

  it('reads tempo and data-gap chips', () => {
    const t: Tempo = {
      paceClass: 'fast',
      pace: 9,
      q1: 1,
      q3: 3,
      samples: 20,
      paceSpeaking: true,
      shrinkingPeriods: 3,
      shrinkFloor: 3,
    };
    expect(tempoChips(t).map((c) => c.text)).toEqual(['Tempo: fast', 'Tempo slowing: 3 shrinking periods']);
    expect(tempoChips({ ...t, paceSpeaking: false, shrinkingPeriods: 2 })).toEqual([]);
    const gap = { fromTime: 0, toTime: 1, minutes: 5, priceJump: 1 };
    expect(dataGapChips([gap])).toMatchObject([
      { id: 'data-gap', text: 'Data gap: 5 min missing', tone: 'warn' },
    ]);
  });

  it('holds the rotational edge while the close drifts within the release distance', () => {
    const state: TrendState = {
      phase: 'rotational',
      dir: null,
      iteration: 1,
      range: { high: 5020, low: 5000 },
      attempt: null,
      ceasedBy: null,
      ceasedDir: null,
      brokeOutBy: null,
      brokeOutDir: null,
    };
    const step = (memo: { side: 'high' | 'low' | null } | null, close: number) =>
      rotationalEdgeChips(memo, { state, close, letterHeight: 0.25 });
    const a = step(null, 5019.75);
    expect(a.chips.map((c) => c.text)).toEqual(['Testing the rotational range high']);
    expect(step(a.memo, 5019.5).memo.side).toBe('high'); // exactly two letters off still holds
    expect(step(a.memo, 5019.25).memo.side).toBeNull();
    expect(step(null, 5019.5).chips).toEqual([]);
    const broke = rotationalEdgeChips(null, {
      state: { ...state, phase: 'trend', brokeOutBy: 'F', brokeOutDir: 'up' },
      close: 5021,
    });
    expect(broke.chips[0]).toMatchObject({
      id: 'rot-break-high',
      text: 'Breakout of the rotational range high',
      tone: 'live',
    });
  });
});

describe('watch board glance', () => {
  it.each([
    ['Range-Extension (up)', 'trend', 'Range-Ext up'],
    ['Balance Day', 'balanced', 'Balance'],
    ['Triple-distribution day', 'double', '3-dist'],
    ['Multi-distribution day (3 single-print sets)', 'double', 'Multi-dist'],
    ['Normal-variation (downward lean)', 'normal', 'Normal (down)'],
    ['b-shape (liquidation)', 'bshape', 'b-shape'],
  ])('%s reads %s → %s', (text, tag, short) => {
    expect(shortDayType(text, tag)).toBe(short);
  });

  it('sums up the latest session against the prior', () => {
    const prior = make([
      [4990, 5004],
      [4990, 5004],
    ]);
    const g = watchSummary([prior, make(STEP_UP)]);
    expect(g).toMatchObject({ last: 5020, dayType: { text: 'Range-Ext up', tag: 'trend' } });
    expect(g.changeAbs).toBeCloseTo(5020 - prior.close);
    expect(g.valuePos).toMatchObject({ id: 'above-range', text: 'Above yday range', tone: 'up' });
    expect(valuePosition(NaN, prior)).toBeNull();
    expect(watchSummary([])).toEqual({
      last: null,
      changeAbs: null,
      changePct: null,
      valuePos: null,
      dayType: null,
      chips: [],
    });
    expect(normalizeWatchList(['es', 'ES', 'nq ', 'ABCDEFGH'])).toEqual(['ES', 'NQ']);
    expect(normalizeWatchList('ES')).toEqual([]);
  });
});
