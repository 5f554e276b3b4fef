import { describe, expect, it, vi } from 'vitest';
import { recordingContext, type Op } from '../../paint/recordingContext';
import type { Bar } from '../../types';
import type { BarDrawing, DrawingProjection, DrawingTool, PlotBounds, RenderContext } from '../contract';
import { FORECAST_TOOLS, GREEN, RED, forecastLabel, positionLabels } from './forecast';
import { PATTERN_TOOLS, ratioLabels } from './patterns';
import { TEXT_TOOLS, fitPicture } from './text';
import { validateDrawings } from '../validate';

const ALL = [...FORECAST_TOOLS, ...PATTERN_TOOLS, ...TEXT_TOOLS];
const toolOf = (id: string): DrawingTool => ALL.find((t) => t.id === id)!;

// One pixel per second, prices upward from y 500.
const proj: DrawingProjection = { x: (t) => t / 1000, y: (p) => 500 - p };
const bounds: PlotBounds = { left: 0, right: 800, top: 0, bottom: 500 };
const MINUTE = 60_000;

function drawing(tool: string, pts: [number, number][], extra: Partial<BarDrawing> = {}): BarDrawing {
  const t = toolOf(tool);
  return {
    id: 'd1',
    tool,
    points: pts.map(([x, y]) => ({ time: x * 1000, price: 500 - y })),
    style: { ...t.defaultStyle },
    ...extra,
  };
}

function paint(d: BarDrawing, bars: Bar[] = [], getImage: RenderContext['getImage'] = () => undefined): Op[] {
  const { ctx, ops } = recordingContext();
  const extra = ctx as unknown as Record<string, unknown>;
  extra.clip = () => ops.push({ op: 'clip', args: [], fill: '', stroke: '', alpha: 1, dash: [], width: 1 });
  extra.rect = (...a: number[]) =>
    ops.push({ op: 'rect', args: a, fill: '', stroke: '', alpha: 1, dash: [], width: 1 });
  extra.drawImage = (_i: unknown, ...a: number[]) =>
    ops.push({ op: 'drawImage', args: a, fill: '', stroke: '', alpha: 1, dash: [], width: 1 });
  const indexForTime = (t: number) => t / MINUTE;
  toolOf(d.tool).render(d, { ctx, proj, bounds, style: d.style, bars, indexForTime, getImage });
  return ops;
}

const hit = (d: BarDrawing, x: number, y: number, bars: Bar[] = []) =>
  toolOf(d.tool).hitTest(d, x, y, proj, bounds, { bars, indexForTime: (t) => t / MINUTE });
const texts = (ops: Op[]) => ops.filter((o) => o.op === 'fillText').map((o) => o.text);

describe('the tool tables', () => {
  it('hold 40 distinct ids in their categories', () => {
    const ids = ALL.map((t) => t.id);
    expect(new Set(ids).size).toBe(40);
    expect(FORECAST_TOOLS.every((t) => t.category === 'forecast')).toBe(true);
    expect(PATTERN_TOOLS.every((t) => t.category === 'patterns')).toBe(true);
    expect(TEXT_TOOLS.every((t) => t.category === 'text')).toBe(true);
  });
});

describe('position boxes', () => {
  it.each([
    ['long', 'Long', 100, 95, 110, ['+10.00  +10.00%', '-5.00  -5.00%', 'Long  R:R 2.00']],
    ['short', 'Short', 100, 104, 90, ['-10.00  -10.00%', '+4.00  +4.00%', 'Short  R:R 2.50']],
    ['long', 'Long', 100, 100, 110, ['+10.00  +10.00%', '+0.0000  +0.00%', 'Long  R:R —']],
    // Spreads trade at 0: the percent is 0, never Infinity or NaN.
    ['long', 'Long', 0, -2, 3, ['+3.00  +0.00%', '-2.00  +0.00%', 'Long  R:R 1.50']],
  ] as const)('%s %s entry %d stop %d target %d', (side, label, entry, stop, target, want) => {
    const l = positionLabels(side, label, entry, stop, target);
    expect([l.target, l.stop, l.entry]).toEqual(want);
  });

  it('paints the risk zone red and the reward zone green, labelled, and is hit in either zone', () => {
    const d = drawing('shortpos', [
      [100, 300],
      [160, 280],
      [100, 350],
    ]);
    const ops = paint(d);
    const fills = ops.filter((o) => o.op === 'fillRect' && o.alpha === 0.16);
    expect(fills.map((o) => [o.fill, ...o.args])).toEqual([
      [RED, 100, 280, 60, 20],
      [GREEN, 100, 300, 60, 50],
    ]);
    expect(texts(ops)).toEqual(['-50.00  -25.00%', '+20.00  +10.00%', 'Short  R:R 2.50']);
    expect(hit(d, 130, 290)).toBe(true);
    expect(hit(d, 130, 340)).toBe(true);
    expect(hit(d, 130, 250)).toBe(false);
    // The box is at least 44 px wide.
    expect(
      hit(
        drawing('longpos', [
          [100, 300],
          [102, 320],
          [100, 280],
        ]),
        140,
        310,
      ),
    ).toBe(true);
  });

  it('forecasts from an entry at 0 with a 0 % change', () => {
    expect(forecastLabel({ time: 0, price: 0 }, { time: 5_400_000, price: -1.5 })).toBe(
      '-1.50  +0.00% · 1h 30m',
    );
    expect(forecastLabel({ time: 0, price: 200 }, { time: 60_000, price: 210 })).toBe('+10.00  +5.00% · 1m');
  });
});

describe('ranges', () => {
  it('turns a date & price range dragged downward red with a negative change', () => {
    const down = paint(
      drawing('measure', [
        [100, 100],
        [200, 150],
      ]),
    );
    expect(down.find((o) => o.op === 'fillRect' && o.alpha === 0.14)?.fill).toBe(RED);
    expect(texts(down)).toEqual(['-50.00  -12.50%']);
    const up = paint(
      drawing('measure', [
        [100, 150],
        [200, 100],
      ]),
    );
    expect(up.find((o) => o.op === 'fillRect' && o.alpha === 0.14)?.fill).toBe(GREEN);
  });

  it('counts bars and time in a date range', () => {
    const ops = paint(
      drawing('dateRange', [
        [600, 100],
        [60, 120],
      ]),
    );
    expect(texts(ops)).toEqual(['9 bars · 9m']);
  });
});

describe('volume tools', () => {
  const flat: Bar[] = Array.from({ length: 10 }, (_, i) => ({
    time: i * MINUTE,
    open: 5,
    high: 5,
    low: 5,
    close: 5,
    volume: 100,
  }));
  const wavy: Bar[] = flat.map((b, i) => ({ ...b, high: 10 + (i % 3), low: 8 - (i % 2), close: 9 }));

  it('draws no profile over bars that share one high and low, and is not hit', () => {
    const d = drawing('frvp', [
      [0, 0],
      [540, 0],
    ]);
    expect(paint(d, flat)).toEqual([]);
    expect(hit(d, 100, 495, flat)).toBe(false);
  });

  it('draws rows and the point-of-control line for a real range, hit inside its box', () => {
    const d = drawing('avp', [[60, 0]]);
    const ops = paint(d, wavy);
    const rows = ops.filter((o) => o.op === 'rect');
    expect(rows.length).toBeGreaterThan(1);
    expect(rows.every((o) => o.args[0] === 60)).toBe(true);
    expect(ops.filter((o) => o.op === 'fill').map((o) => o.alpha)).toEqual([0.5, 0.3, 0.14]);
    expect(ops.some((o) => o.op === 'stroke' && o.width === 1.5)).toBe(true);
    expect(hit(d, 300, 491, wavy)).toBe(true);
    expect(hit(d, 300, 470, wavy)).toBe(false);
  });

  it('draws a VWAP over crowded bars as at most two points per pixel column of the plot', () => {
    // 8,000 bars a tenth of a pixel apart: 800 px of line, all inside the plot.
    const many: Bar[] = Array.from({ length: 8000 }, (_, i) => ({
      time: i * 100,
      open: 100,
      high: 101 + (i % 50) / 10,
      low: 99,
      close: 100 + Math.sin(i / 300) * 40,
      volume: 10 + (i % 7),
    }));
    const { ctx, ops } = recordingContext();
    const pts: number[][] = [];
    vi.stubGlobal(
      'Path2D',
      class {
        moveTo = (x: number, y: number) => pts.push([x, y]);
        lineTo = (x: number, y: number) => pts.push([x, y]);
      },
    );
    const d = drawing('avwap', [[0, 0]]);
    const idx = (t: number) => t / 100;
    toolOf('avwap').render(d, {
      ctx,
      proj,
      bounds,
      style: d.style,
      bars: many,
      indexForTime: idx,
      getImage: () => undefined,
    });
    expect(pts.length).toBeGreaterThan(10);
    expect(pts.length).toBeLessThanOrEqual(2 * 801);
    expect(pts.every(([x]) => x >= -1 && x <= 801)).toBe(true);
    const ys = pts.map(([, y]) => y);
    // The VWAP starts at the first bar's typical price and stays inside the bars' range.
    expect(Math.max(...ys)).toBeLessThanOrEqual(500 - 99);
    expect(Math.min(...ys)).toBeGreaterThanOrEqual(500 - 146);
    expect(ops.find((o) => o.op === 'stroke')?.width).toBe(1);
    // Painted again at the same view, the traced line is stroked as it was.
    const traced = pts.length;
    toolOf('avwap').render(d, {
      ctx,
      proj,
      bounds,
      style: d.style,
      bars: many,
      indexForTime: idx,
      getImage: () => undefined,
    });
    expect(pts.length).toBe(traced);
    expect(ops.filter((o) => o.op === 'stroke')).toHaveLength(2);
    // A new vertical scale traces it afresh.
    const taller = { x: proj.x, y: (p: number) => 500 - 2 * p };
    toolOf('avwap').render(d, {
      ctx,
      proj: taller,
      bounds,
      style: d.style,
      bars: many,
      indexForTime: idx,
      getImage: () => undefined,
    });
    expect(pts.length).toBeGreaterThan(2 * traced);
    vi.unstubAllGlobals();
  });

  it('stamps copied bars shifted to p2, one high–low line per pixel column when crowded', () => {
    const run: Bar[] = Array.from({ length: 3000 }, (_, i) => ({
      time: i * 100,
      open: 100 + (i % 10),
      high: 104 + (i % 10),
      low: 98 + (i % 10),
      close: 101 + (i % 10),
      volume: 1,
    }));
    const { ctx } = recordingContext();
    const xs: number[] = [];
    const ys: number[] = [];
    const extra = ctx as unknown as Record<string, unknown>;
    extra.moveTo = (x: number, y: number) => (xs.push(x), ys.push(y));
    extra.lineTo = (x: number, y: number) => (xs.push(x), ys.push(y));
    extra.rect = () => xs.push(NaN);
    // Copies bars 0..2000 (0.1 px apart) to start at x 100, price 300: shifted by 200.
    const d = drawing('barpattern', [
      [0, 0],
      [200, 0],
      [100, 200],
    ]);
    toolOf('barpattern').render(d, {
      ctx,
      proj,
      bounds,
      style: d.style,
      bars: run,
      indexForTime: (t) => t / 100,
      getImage: () => undefined,
    });
    expect(xs.some((x) => Number.isNaN(x))).toBe(false);
    expect(xs.length).toBeLessThanOrEqual(2 * 201);
    expect(Math.min(...xs)).toBeGreaterThanOrEqual(100);
    expect(Math.max(...xs)).toBeLessThan(301);
    // Highest copied high 113 + 200, lowest low 98 + 200.
    expect(Math.min(...ys)).toBe(500 - 313);
    expect(Math.max(...ys)).toBe(500 - 298);
    expect(hit(d, 220, 200, run)).toBe(true);
    expect(hit(d, 240, 200, [])).toBe(false);
  });

  it('hits an anchored VWAP near its line only', () => {
    const d = drawing('avwap', [[0, 0]]);
    expect(hit(d, 300, 491, wavy)).toBe(true);
    expect(hit(d, 300, 470, wavy)).toBe(false);
    expect(hit(d, 300, 491, [])).toBe(false);
  });
});

describe('patterns', () => {
  it('labels ratios from the second leg on, none after a flat leg', () => {
    expect(ratioLabels([0, 100, 38.2, 38.2, 165, 40])).toEqual([
      [2, '0.618'],
      [3, '0'],
      [5, '0.986'],
    ]);
  });

  it('writes the point labels of the matching points only', () => {
    const pts: [number, number][] = [
      [10, 300],
      [50, 200],
      [90, 260],
      [130, 150],
      [170, 230],
    ];
    expect(texts(paint(drawing('xabcd', pts)))).toEqual(['0.6', '1.833', '0.727', 'X', 'A', 'B', 'C', 'D']);
    expect(texts(paint(drawing('trianglePattern', pts.slice(0, 4))))).toEqual([]);
    expect(texts(paint(drawing('headShoulders', pts)))).toEqual(['LS', 'H', 'RS']);
  });

  it.each([
    [
      'cyclic',
      [
        [200, 0],
        [202, 0],
      ],
      203,
      true,
    ],
    [
      'cyclic',
      [
        [200, 0],
        [202, 0],
      ],
      207,
      false,
    ],
    [
      'cyclic',
      [
        [200, 0],
        [300, 0],
      ],
      95,
      true,
    ],
    [
      'timecycles',
      [
        [200, 0],
        [300, 0],
      ],
      95,
      false,
    ],
    [
      'timecycles',
      [
        [200, 0],
        [300, 0],
      ],
      196,
      true,
    ],
    [
      'timecycles',
      [
        [200, 0],
        [300, 0],
      ],
      505,
      true,
    ],
  ] as const)('%s %j hit at x %d: %s', (tool, pts, x, want) => {
    expect(
      hit(
        drawing(
          tool,
          pts.map((p) => [...p]),
        ),
        x,
        250,
      ),
    ).toBe(want);
  });

  it('hits the sine within 8 px of the curve', () => {
    const d = drawing('sine', [
      [100, 250],
      [140, 230],
    ]);
    expect(hit(d, 110, 270 + 8)).toBe(true);
    expect(hit(d, 110, 270 + 9)).toBe(false);
    expect(hit(d, 130, 230 - 7)).toBe(true);
  });

  it('hits a sector inside its sweep across the ±π seam', () => {
    // Centre (300, 300); p1 just above the −x axis, p2 just below: a narrow sweep through π.
    const d = drawing('sector', [
      [300, 300],
      [200, 290],
      [200, 310],
    ]);
    expect(hit(d, 220, 300)).toBe(true);
    expect(hit(d, 380, 300)).toBe(false);
    expect(hit(d, 300, 200)).toBe(false);
  });
});

describe('text tools', () => {
  it('paints nothing for an empty emoji, icon or text, and centres the emoji', () => {
    for (const tool of ['emoji', 'icon', 'text'])
      expect(paint(drawing(tool, [[100, 100]], { text: '' }))).toEqual([]);
    const ops = paint(drawing('emoji', [[100, 100]], { text: '🚀' }));
    expect(ops).toHaveLength(1);
    expect(ops[0].args).toEqual([100, 100]);
  });

  it('writes the price note without trailing blanks and hits near its box', () => {
    const d = drawing('pricenote', [[100, 100]], { text: '' });
    expect(texts(paint(d))).toEqual(['400.00']);
    expect(hit(d, 93, 100)).toBe(true);
    expect(hit(d, 100 + 2 + 54, 100)).toBe(true);
    expect(hit(d, 100 + 2 + 55, 100)).toBe(false);
  });

  it('clips each table cell to its box, heading row in the style colour', () => {
    const long = 'a cell text far wider than ninety-six pixels';
    const d = drawing('table', [[100, 100]], { table: { rows: 2, cols: 2, cells: ['Head', '', long, ''] } });
    const ops = paint(d);
    const written = ops.filter((o) => o.op === 'fillText');
    expect(written.map((o) => [o.text, o.fill, ...o.args])).toEqual([
      ['Head', d.style.color, 106, 112],
      [long, '#d6deea', 106, 136],
    ]);
    expect(ops.filter((o) => o.op === 'clip')).toHaveLength(2);
    expect(hit(d, 291, 147)).toBe(true);
    expect(hit(d, 293, 147)).toBe(false);
  });

  it('fits a picture keeping its proportions, or paints the placeholder', () => {
    expect(fitPicture(400, 200, { x: 0, y: 0, w: 100, h: 100 })).toEqual({ x: 0, y: 25, w: 100, h: 50 });
    const d = drawing('stickerbmp', [[100, 100]], { src: 'data:image/png;base64,AA' });
    const placeholder = paint(d);
    expect(placeholder.find((o) => o.op === 'strokeRect')?.dash).toEqual([5, 4]);
    const img = { naturalWidth: 32, naturalHeight: 64 } as unknown as CanvasImageSource;
    const drawn = paint(d, [], (src) => (src === d.src ? img : undefined));
    expect(drawn.map((o) => [o.op, ...o.args])).toEqual([['drawImage', 84, 68, 32, 64]]);
  });
});

describe('stored drawings of these tools', () => {
  it('survive validation with their text, picture and table', () => {
    const pt = (i: number) => ({ time: i * MINUTE, price: 100 + i });
    const stored = ALL.map((t, i) => ({
      id: `s${i}`,
      tool: t.id,
      points: Array.from({ length: t.points as number }, (_, k) => pt(k)),
      style: { color: '#c77dff', width: 2.5, dash: 'dotted' },
      text: 'hi',
      ...(t.id === 'image' || t.id === 'stickerbmp' ? { src: 'data:image/png;base64,AAAA' } : {}),
      ...(t.id === 'table' ? { table: { rows: 2, cols: 2, cells: ['a', 'b', 'c'] } } : {}),
    }));
    const kept = validateDrawings(stored);
    expect(kept.map((d) => d.tool)).toEqual(ALL.map((t) => t.id));
    expect(kept.find((d) => d.tool === 'table')?.table).toEqual({
      rows: 2,
      cols: 2,
      cells: ['a', 'b', 'c', ''],
    });
    expect(kept.find((d) => d.tool === 'image')?.src).toBe('data:image/png;base64,AAAA');
    expect(kept.find((d) => d.tool === 'emoji')?.text).toBe('hi');
  });
});
