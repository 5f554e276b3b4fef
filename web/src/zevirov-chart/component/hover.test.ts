import { describe, expect, it } from 'vitest';
import { layoutGroups, type DayGroup } from '../layout';
import { CHART_THEMES } from '../themes';
import { level, periods, profile } from '../testFixtures';
import {
  balanceAreasOnLayout,
  columnTagBox,
  expandBarX,
  hoverCardAt,
  hoverCardPlacement,
  nearestHline,
  type ChartLevelDrawing,
  type HoverSources,
} from './hover';
import type { PlotBox } from './view';

// Scale 1 and pxp 1: price p sits at screen y = 1000 − p, content x = screen x.
const CAM = { scale: 1, tx: 0, ty: 1000 };
const PLOT: PlotBox = { left: 8, right: 808, top: 30, bottom: 430, axisWidth: 60, k: 1 };

const day = profile({ levels: [level(2000, 'AB'), level(2040, 'A')], periods: periods(2) });
const comp = profile({ levels: [level(2000, 'A'), level(2040, 'A')], periods: periods(2) });
const GROUPS: DayGroup[] = [
  { label: 'Mon', date: '3/2/26', cols: [{ zevirov: day, style: { showTpo: true }, setId: 'rth' }] },
  { label: 'Comp', composite: true, cols: [{ zevirov: comp, style: { showTpo: true }, setId: 'rth' }] },
];
const LAYOUT = layoutGroups(GROUPS);
const dayCol = LAYOUT.cols[0];
const compCol = LAYOUT.cols[1];

function sources(over: Partial<HoverSources> = {}): HoverSources {
  return {
    layout: LAYOUT,
    camera: CAM,
    pxp: 1,
    precision: 2,
    theme: CHART_THEMES.dark,
    hoverCardsOn: true,
    ...over,
  };
}

describe('hover card candidates', () => {
  it('keys the VWAP card of a column by its date and set, accent the VWAP colour', () => {
    const vwapView = {
      byZevirov: new Map([[day, { steps: [{ endTime: day.periods[0].endTime, vwap: 505 }] }]]),
    };
    const card = hoverCardAt(sources({ vwapView }), dayCol.x + 1, 1000 - 507);
    expect(card).toMatchObject({
      title: 'VWAP · 505.00',
      key: 'vwap|3/2/26|rth|path|0',
      accent: CHART_THEMES.dark.vwap,
    });
    expect(hoverCardAt(sources({ vwapView, hoverCardsOn: false }), dayCol.x + 1, 1000 - 507)).toBeNull();
  });

  it('offers rays only with card lines, at their line price, and the nearest candidate wins', () => {
    const rays = [
      {
        price: 520,
        linePrice: 521,
        color: '#111111',
        lineColor: '#222222',
        label: 'nVPOC',
        cardLines: ['Naked.'],
      },
      { price: 530, color: '#333333', label: 'silent' },
    ];
    const refs = [{ price: 524, color: '#444444', label: 'Line', cardLines: ['Yours.'] }];
    const s = sources({ virginRays: rays, references: refs });
    expect(hoverCardAt(s, 300, 1000 - 522)).toMatchObject({ title: 'nVPOC', price: 521, accent: '#222222' });
    expect(hoverCardAt(s, 300, 1000 - 523)).toMatchObject({ title: 'Line · 524.00', lines: ['Yours.'] });
    // Right on the silent ray, the reference 7 px away is still the nearest card.
    expect(hoverCardAt(s, 300, 1000 - 531)).toMatchObject({ title: 'Line · 524.00' });
    expect(hoverCardAt(s, 300, 1000 - 540)).toBeNull();
  });

  it('offers the IB-zone card of a day column but not of a composite', () => {
    const zones = { up: { mid: 512, stretch: 516 }, down: null };
    const onDay = hoverCardAt(
      sources({ ibCone: { zevirov: day, ...zones } }),
      dayCol.segs.tpo!.x0 + 1,
      1000 - 514,
    );
    expect(onDay).toMatchObject({ key: 'ibzone|up', accent: CHART_THEMES.dark.up });
    const onComp = hoverCardAt(
      sources({ ibCone: { zevirov: comp, ...zones } }),
      compCol.segs.tpo!.x0 + 1,
      1000 - 514,
    );
    expect(onComp).toBeNull();
  });

  it('maps balance areas onto their day spans, 2 units wider each side, and remembers the mapping', () => {
    const areas = [
      { dates: ['3/2/26'], valueLow: 505, valueHigh: 508, priceLow: 500, priceHigh: 510, active: true },
      { dates: ['1/1/26'], valueLow: 0, valueHigh: 1, priceLow: 0, priceHigh: 1 },
    ];
    const mapped = balanceAreasOnLayout(areas, LAYOUT);
    const span = LAYOUT.groupSpans[0];
    expect(mapped).toEqual([
      expect.objectContaining({ id: '0', x0: span.x0 - 2, x1: span.x1 + 2, active: true }),
    ]);
    expect(balanceAreasOnLayout(areas, LAYOUT)).toBe(mapped);
    const card = hoverCardAt(
      sources({
        balanceAreas: mapped,
        balanceStyle: {
          fillColor: '#abcdef',
          fillOpacity: 0,
          edgeColor: '',
          edgeWidth: 0,
          rangeColor: '',
          rangeWidth: 1,
        },
      }),
      span.x0 - 1,
      1000 - 509,
    );
    expect(card).toMatchObject({ key: 'balance|0|upper', accent: CHART_THEMES.dark.textMuted });
  });
});

describe('hover geometry', () => {
  const lines: ChartLevelDrawing[] = [
    { id: 'a', tool: 'hline', points: [{ price: 500 }] },
    { id: 'b', tool: 'hline', points: [{ price: 504 }], locked: true },
    { id: 'c', tool: 'priceNote', points: [{ price: 502 }] },
    { id: 'd', tool: 'hline', points: [{ price: 496 }], hidden: true },
  ];

  it.each([
    [1000 - 502, false, 'b'],
    [1000 - 502, true, 'a'],
    [1000 - 497, true, 'a'],
    [1000 - 494, false, null],
    [1000 - 509, false, 'b'],
    [1000 - 510, false, null],
  ])('the line near y %d (drag: %s) is %s', (y, forDrag, id) => {
    expect(nearestHline(lines, y, CAM, 1, forDrag)?.id ?? null).toBe(id);
  });

  it('a later line wins a tie', () => {
    const tie = [lines[0], { ...lines[0], id: 'z', points: [{ price: 504 }] }];
    expect(nearestHline(tie, 1000 - 502, CAM, 1, true)?.id).toBe('z');
  });

  it.each([
    [100, false, 110],
    [300, true, 290],
  ])('a card for a line at y %d sits above it: %s, at y %d', (y, above, top) => {
    expect(hoverCardPlacement(y, PLOT, 868)).toEqual({ x: 868 - 60 - 284, y: top, above });
  });

  it('keeps the column tag inside the plot and below its top', () => {
    const text = 'x'.repeat(20);
    const w = 6.1 * 20 + 14;
    expect(columnTagBox(text, 100, 200, PLOT)).toEqual({ x: 114, y: 174, w, h: 18 });
    expect(columnTagBox(text, 790, 40, PLOT)).toEqual({ x: 808 - w, y: 32, w, h: 18 });
  });

  it.each([
    [-41, false],
    [-39, true],
    [880, false],
  ])('a pending-expand column centred %d px past the plot edge shows its bar: %s', (off, shows) => {
    const centre = dayCol.x + dayCol.w / 2;
    const edge = off < 0 ? PLOT.left + off : PLOT.right + (off - 808);
    const cam = { ...CAM, tx: edge - centre };
    const x = expandBarX(LAYOUT, cam, PLOT, { setId: 'rth', date: '3/2/26' });
    expect(x !== null).toBe(shows);
  });
});
