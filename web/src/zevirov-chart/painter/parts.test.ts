import { describe, expect, it } from 'vitest';
import { CHART_THEMES } from '../themes';
import { paintFullReferences } from './content';
import type { Frame } from './frame';
import { letterColor, paletteOf } from './palette';
import { recordingContext } from './recordingContext';
import { tailBounds } from './profileInfo';
import { fitLabel, placeLabels, type LabelSlot } from './rayLabels';
import { axisStep } from './screen';
import { cellFontSize, cellText } from './split';

describe('letter colour precedence', () => {
  const style = {
    cLetter: 'in',
    cSingle: 'single',
    cOut: 'out',
    tpocColor: 'tpoc',
    tpocTrailColor: 'trail',
    cTpoHigh: 'high',
    cTpoMid: 'mid',
    cTpoLow: 'low',
  };
  const sorted = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10];
  // scheme, showTpoc, POC row, trail holds the letter, tpoCount, in value area, volume → colour
  it.each([
    ['tovrin', true, true, false, 1, false, 1, 'tpoc'],
    ['tovrin', true, false, true, 3, true, 1, 'trail'],
    ['tovrin', true, false, false, 1, false, 1, 'in'],
    ['tovrin', false, true, true, 1, false, 1, 'in'],
    ['volume', true, false, false, 1, true, 10, 'high'],
    ['volume', true, false, false, 1, true, 5, 'mid'],
    ['volume', true, false, false, 1, true, 1, 'low'],
    ['classic', true, false, false, 1, true, 1, 'single'],
    ['classic', true, false, false, 2, true, 1, 'in'],
    ['classic', true, false, false, 2, false, 1, 'out'],
    ['classic', true, true, false, 1, false, 1, 'tpoc'],
  ] as const)(
    '%s, showTpoc %s, poc %s, trail %s, %s TPO, in VA %s, volume %s → %s',
    (scheme, showTpoc, poc, trail, tpo, inVa, vol, want) => {
      const p = paletteOf({ ...style, tpoColorScheme: scheme, showTpoc }, CHART_THEMES.dark);
      expect(
        letterColor(
          p,
          { tpoCount: tpo, inValueArea: inVa, volume: vol },
          'C',
          poc,
          trail ? ['B', 'C'] : ['B'],
          sorted,
        ),
      ).toBe(want);
    },
  );

  it('falls back to the theme letter colours', () => {
    const p = paletteOf({ tpoColorScheme: 'classic' }, CHART_THEMES.calm);
    expect(letterColor(p, { tpoCount: 1, inValueArea: true, volume: 0 }, 'A', false, undefined, [])).toBe(
      CHART_THEMES.calm.tpoSingle,
    );
    expect(letterColor(p, { tpoCount: 2, inValueArea: false, volume: 0 }, 'A', false, undefined, [])).toBe(
      CHART_THEMES.calm.tpoOut,
    );
  });
});

describe('current-period tiers', () => {
  it("fall back to the set tiers and cut, not to the data numbers' own", () => {
    const p = paletteOf(
      {
        tierVolume: true,
        cVolHigh: '#aa0000',
        cVolMid: '#00aa00',
        cVolLow: '#0000aa',
        tierTopPct: 20,
        tierBotPct: 40,
        dataTiered: false,
        cDataHigh: '#111111',
        cDataMid: '#222222',
        cDataLow: '#333333',
        dataTierTopPct: 15,
        dataTierBotPct: 55,
      },
      CHART_THEMES.dark,
    );
    expect(p.cpTiered).toBe(true);
    expect(p.cpTiers).toEqual({ high: '#aa0000', mid: '#00aa00', low: '#0000aa' });
    // Top 20 % and bottom 40 %: high from 0.8, low below 0.4.
    expect(p.cpCut).toEqual({ hi: 0.8, lo: 0.4 });
  });
});

describe('full-width reference labels', () => {
  it('write the label in its own colour, else the line colour', () => {
    const { rec, ctx } = recordingContext();
    const f = { ctx, pxp: 1, scale: 1, ty: 0 } as unknown as Frame;
    const plot = { left: 0, right: 400, top: 0, bottom: 300 };
    paintFullReferences(
      f,
      [
        { price: -100, color: '#a855f7', textColor: '#00ff00', label: 'Cessation', full: true },
        { price: -200, color: '#8fb3d9', label: 'PDH', full: true },
      ],
      plot,
    );
    const texts = rec.calls.filter((c) => c.op === 'fillText');
    expect(texts.map((c) => [c.args[0], c.fillStyle])).toEqual([
      ['Cessation', '#00ff00'],
      ['PDH', '#8fb3d9'],
    ]);
  });
});

describe('tail bounds', () => {
  it.each([
    ['all single prints', [1, 1, 1], 3, -1],
    ['no rows', [], 0, -1],
    ['both tails', [1, 1, 2, 1, 3, 1], 2, 4],
    ['no tails', [2, 1, 2], 0, 2],
    ['rows without TPO count as tail', [0, 1, 2, 2], 2, 3],
  ])('%s', (_n, counts, a, b) => {
    expect(tailBounds(counts.map((tpoCount) => ({ tpoCount })))).toEqual({ a, b });
  });
});

describe('cell number font', () => {
  it.each([
    // row, unit, characters → size
    [40, 28, 8, (0.92 * 28) / 4.8],
    [4, 28, 3, 3],
    [40, 56, 1, 0.75 * 40],
  ])('row %s, width %s, %s characters', (row, unit, chars, size) => {
    expect(cellFontSize(row, unit, chars)).toBeCloseTo(size, 9);
  });
});

describe('cell texts', () => {
  it.each([
    // mode, v, bv, av, full → text
    ['bidask', 2199, 1200, 999, false, '999×1.2K'],
    ['bidask', 2199, 1200, 999, true, '999×1200'],
    ['delta', 10, 5, 5, false, '0'],
    ['delta', 2000, 1500, 300, false, '+1.2K'],
    ['delta', 2000, 300, 1500, true, '-1200'],
    ['total', 2500000, 0, 0, false, '2.50M'],
    ['total', 0, 0, 0, false, ''],
    ['off', 10, 5, 5, false, ''],
  ] as const)('%s of %s (%s bought, %s sold), whole %s', (mode, v, bv, av, full, want) => {
    expect(cellText(mode, v, bv, av, full)).toBe(want);
  });
});

describe('ray label placement', () => {
  const slots = (...ys: (number | [number, boolean])[]): LabelSlot[] =>
    ys.map((y) => (Array.isArray(y) ? { y: y[0], full: y[1], at: NaN } : { y, full: false, at: NaN }));

  it('keeps labels a row apart, nearest to the anchor first, below before above', () => {
    const s = slots(100, 100, 100);
    placeLabels(s, 3, 100, 10, 0, 500);
    expect(s.map((x) => x.at)).toEqual([100, 110, 90]);
  });

  it('a full-width ray yields to a nearby one, and a crowded label finds no room', () => {
    const s = slots([100, true], 104);
    placeLabels(s, 2, 100, 10, 0, 500);
    expect(s[1].at).toBe(104);
    expect(Math.abs(s[0].at - 104)).toBeGreaterThanOrEqual(10);
    const crowd = slots(...Array.from({ length: 9 }, () => 100));
    placeLabels(crowd, 9, 100, 10, 0, 500);
    expect(crowd.filter((x) => Number.isNaN(x.at))).toHaveLength(2);
  });

  it('stays inside the plot', () => {
    const s = slots(3);
    placeLabels(s, 1, 3, 10, 0, 500);
    // 3 would stick out above the plot; half a row lower fits.
    expect(s[0].at).toBe(8);
  });

  it.each([
    ['short enough', 'VPOC 5000.25', 100, 'VPOC 5000.25'],
    ['cut with an ellipsis', 'naked VPOC of Monday 5000.25', 60, 'naked VPO…'],
    ['never below 8 characters', 'naked VPOC of Monday 5000.25', 6, 'naked VP…'],
  ])('%s', (_n, text, max, want) => {
    expect(fitLabel(text, 6, max)).toBe(want);
  });
});

describe('axis step', () => {
  it.each([
    // tick, pixels wanted, k, pxp, scale → step
    [0.25, 34, 1, 40, 1, 1],
    [0.25, 14, 1, 40, 1, 0.5],
    [0.25, 34, 1, 40, 4, 0.25],
    [0.25, 34, 1, 40, 0.02, 50],
    [0.25, 34, 1, 40, 0.0001, 200],
  ])('tick %s, %s px', (tick, px, k, pxp, scale, step) => {
    expect(axisStep(tick, px, k, pxp, scale)).toBe(step);
  });
});
