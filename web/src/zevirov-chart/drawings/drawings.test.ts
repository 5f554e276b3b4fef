import { describe, expect, it } from 'vitest';
import type { ChartLayout } from '../layout';
import { atLeastOneTick, measureReadout, positionPrices, riskReward } from './geometry';
import { labelApplies, labelGeometry, labelText } from './labels';
import { parseDrawingList, strokeWidth, type ZevirovDrawing } from './model';
import { drawingVisible } from './paint';
import type { ShapeEnv } from './DrawingShape';
import { pinPoint, placePinned } from './pins';

/** Days as [date, x0, x1, columns as [setId, x, w]]. */
function layoutOf(days: [string, number, number, [string, number, number][]][]): ChartLayout {
  return {
    groupSpans: days.map(([date, x0, x1]) => ({ label: date, date, x0, x1, comp: false })),
    cols: days.flatMap(([date, , , cols]) =>
      cols.map(
        ([setId, x, w]) =>
          ({ date, setId, x, w, composite: false }) as unknown as ChartLayout['cols'][number],
      ),
    ),
    totalW: 0,
    priceMin: 0,
    priceMax: 0,
  };
}

const line = (a: number, b: number, layout: ChartLayout): ZevirovDrawing => ({
  id: 'cd:1:1',
  tool: 'trendline',
  color: '#e8b04b',
  points: [a, b].map((xf) => ({ xf, price: 100, pin: pinPoint(xf, layout) ?? undefined })),
});

describe('pins', () => {
  const before = layoutOf([
    [
      'd1',
      0,
      100,
      [
        ['rth', 10, 40],
        ['on', 60, 30],
      ],
    ],
    ['d2', 120, 220, [['rth', 130, 40]]],
  ]);

  it('pins to the nearer day and to the nearest column of that day', () => {
    expect(pinPoint(115, before)).toMatchObject({ date: 'd2', ddx: -5, setId: 'rth', dx: -15 });
    expect(pinPoint(105, before)).toMatchObject({ date: 'd1', ddx: 105, setId: 'on', dx: 45 });
    expect(pinPoint(-30, before)).toMatchObject({ date: 'd1', ddx: -30, setId: 'rth' });
    expect(pinPoint(5, layoutOf([]))).toBeNull();
  });

  it.each([
    [
      'days added on the left',
      layoutOf([
        ['d0', 0, 100, [['rth', 10, 40]]],
        [
          'd1',
          120,
          220,
          [
            ['rth', 130, 40],
            ['on', 180, 30],
          ],
        ],
        ['d2', 240, 340, [['rth', 250, 40]]],
      ]),
      [140, 260],
    ],
    [
      'a column widened',
      layoutOf([
        [
          'd1',
          0,
          160,
          [
            ['rth', 10, 100],
            ['on', 120, 30],
          ],
        ],
        ['d2', 180, 280, [['rth', 190, 40]]],
      ]),
      [20, 200],
    ],
    [
      'its set switched off',
      layoutOf([
        ['d1', 0, 60, [['on', 10, 30]]],
        ['d2', 80, 180, []],
      ]),
      [20, 100],
    ],
  ])('keeps each end on its day: %s', (_name, after, xs) => {
    const d = line(20, 140, before);
    const [moved] = placePinned([d], after);
    expect(moved.points.map((p) => p.xf)).toEqual(xs);
  });

  it('passes unchanged drawings on as they are', () => {
    const list = [line(20, 140, before)];
    expect(placePinned(list, before)).toBe(list);
  });
});

describe('stored lists', () => {
  it.each([
    ['missing', null, 0],
    ['unreadable', '{not json', 0],
    ['not a list', '{"a":1}', 0],
    [
      'with non-drawings',
      '[1,{"id":"x"},{"id":"cd:1:2","tool":"rect","color":"#112233","points":[{"xf":1,"price":2}]}]',
      1,
    ],
  ])('%s', (_name, text, n) => {
    expect(parseDrawingList(text)).toHaveLength(n);
  });
});

describe('drawing geometry', () => {
  it.each([
    [0.25, 5000.0, 5000.25, true],
    [0.25, 5000.0, 5000.1, false],
    [0.1, 2000.1, 2000.2, true],
    [0.1, 2000.3, 2000.4, true],
    [0.01, 70.01, 70.02, true],
    [0.01, 70.29, 70.3, true],
    [0.01, 70.57, 70.57, false],
  ])('tick %s: %s to %s measures at least one tick: %s', (tick, a, b, yes) => {
    expect(atLeastOneTick(a, b, tick)).toBe(yes);
  });

  it('mirrors the stop of a position below the entry until the third point', () => {
    const pts = [
      { xf: 0, price: 100 },
      { xf: 10, price: 104 },
    ];
    expect(positionPrices(pts)).toEqual({ entry: 100, target: 104, stop: 96 });
    expect(positionPrices([...pts, { xf: 10, price: 98 }]).stop).toBe(98);
    expect(riskReward(100, 104, 98)).toBe('2.00');
    expect(riskReward(100, 104, 100)).toBe('0.00');
  });

  it('stroke widths default by tool', () => {
    expect([
      strokeWidth({ tool: 'pen' }),
      strokeWidth({ tool: 'highlighter' }),
      strokeWidth({ tool: 'rect' }),
    ]).toEqual([2, 9, 1.5]);
    expect(strokeWidth({ tool: 'highlighter', width: 16 })).toBe(16);
  });

  it('places the measure readout and keeps it inside the plot', () => {
    const plot = { left: 0, right: 500, top: 0, bottom: 400 };
    const r = measureReadout(100, 101, 0.25, 2, 300, 200, plot, 11, 'left', 'above');
    expect(r.lines).toEqual(['100.00 → 101.00', '+1.00 · 4t · 1.00%']);
    expect(r.box).toMatchObject({ x: 12, y: 200 - 4 - 40, w: 150, h: 40 });
    const low = measureReadout(100, 99, 0.25, 2, 20, 30, plot, 22, 'right', 'above');
    expect(low.up).toBe(false);
    expect(low.box).toMatchObject({ x: 500 - 12 - 300, y: 4 });
    expect(low.lines[1]).toBe('−1.00 · 4t · -1.00%');
  });
});

describe('painting only what can show', () => {
  // Plot 0..1000 × 0..500, camera identity with one pixel a price unit: y = -price.
  const env = {
    cam: { scale: 1, tx: 0, ty: 0 },
    pxp: 1,
    plot: { left: 0, right: 1000, top: 0, bottom: 500 },
  } as unknown as ShapeEnv;
  const at = (tool: string, pts: [number, number][], extra: Partial<ZevirovDrawing> = {}) =>
    ({
      id: 'cd:1:1',
      tool,
      color: '#fff',
      points: pts.map(([xf, price]) => ({ xf, price })),
      ...extra,
    }) as ZevirovDrawing;
  it.each([
    [
      'a line inside',
      at('trendline', [
        [10, -10],
        [20, -20],
      ]),
      true,
    ],
    [
      'a line crossing the plot from outside both ends',
      at('trendline', [
        [-50, -10],
        [1100, -20],
      ]),
      true,
    ],
    [
      'a line far right of the plot',
      at('trendline', [
        [2000, -10],
        [2100, -20],
      ]),
      false,
    ],
    [
      'a line far above the plot',
      at('trendline', [
        [10, 200],
        [20, 300],
      ]),
      false,
    ],
    [
      'a line left of the plot whose text may reach in',
      at('long', [
        [-200, -100],
        [-150, -90],
        [-150, -110],
      ]),
      true,
    ],
    [
      'a box far left of the plot',
      at('rect', [
        [-900, -100],
        [-800, -90],
      ]),
      false,
    ],
    ['a horizontal line anchored far to the left', at('hline', [[-5000, -100]]), true],
    ['a horizontal ray starting left of the plot', at('hray', [[-5000, -100]]), true],
    ['a horizontal ray starting right of the plot', at('hray', [[5000, -100]]), false],
    [
      'a ray pointing in from outside',
      at('ray', [
        [-5000, 4000],
        [-4999, 3999],
      ]),
      true,
    ],
    ['a long note whose box reaches in', at('note', [[-700, -100]], { text: 'x'.repeat(80) }), true],
  ])('%s', (_, d, shown) => expect(drawingVisible(d, env)).toBe(shown));
});

describe('line and box labels', () => {
  it.each([
    [{ tool: 'hline' }, false, '5000.25'],
    [{ tool: 'hline', labelSide: 'right' }, true, '5000.25'],
    [{ tool: 'hray', text: ' Pivot ', labelPrice: false }, true, 'Pivot'],
    [{ tool: 'rect', text: 'Box', labelStats: true }, true, 'Box 1.00 · 4t'],
    [{ tool: 'rect', labelStats: false }, true, ''],
    [{ tool: 'trendline', text: 'x' }, false, 'x 5000.25'],
  ])('%o', (d, applies, text) => {
    expect(labelApplies(d)).toBe(applies);
    expect(labelText(d, d.tool === 'rect' ? '1.00 · 4t' : '5000.25')).toBe(text);
  });

  it('puts the overlay text 0.4z above and the painter baseline 0.8z above', () => {
    const g = labelGeometry('abc', 'right', 'above', 0, 200, 100, 10);
    expect(g).toMatchObject({ x: 195, y: 96, anchor: 'end' });
    expect(g.box.w).toBeCloseTo(24);
    expect(labelGeometry('abc', 'left', 'below', 0, 200, 100, 10, true)).toMatchObject({
      x: 5,
      y: 108,
      anchor: 'start',
    });
  });
});
