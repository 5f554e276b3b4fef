import { describe, expect, it } from 'vitest';
import { recordingContext } from '../../paint/recordingContext';
import type { Bar } from '../../types';
import type { BarDrawing, DrawingPoint, HitData, PlotBounds, RenderContext } from '../contract';
import { drawingRegistry, toolFor } from '../registry';
import { regressionFit } from './lines';

// Pixels are the points themselves: time is x, price is y.
const proj = { x: (t: number) => t, y: (p: number) => p };
const bounds: PlotBounds = { left: 0, right: 800, top: 0, bottom: 500 };
const NO_BARS: HitData = { bars: [], indexForTime: () => 0 };

const pts = (...xy: number[]): DrawingPoint[] => {
  const out: DrawingPoint[] = [];
  for (let i = 0; i < xy.length; i += 2) out.push({ time: xy[i], price: xy[i + 1] });
  return out;
};
const drawing = (tool: string, points: DrawingPoint[]): BarDrawing => ({
  id: 'd',
  tool,
  points,
  style: { ...toolFor(tool)!.defaultStyle },
});
const hit = (tool: string, points: DrawingPoint[], x: number, y: number, data = NO_BARS, p = proj) =>
  toolFor(tool)!.hitTest(drawing(tool, points), x, y, p, bounds, data);

describe('hit tests', () => {
  it.each([
    ['trendline on the segment', 'trendline', pts(100, 100, 200, 200), 150, 155, true],
    ['trendline past its end', 'trendline', pts(100, 100, 200, 200), 260, 260, false],
    ['ray past its second point', 'ray', pts(100, 100, 200, 100), 700, 104, true],
    ['ray behind its start', 'ray', pts(100, 100, 200, 100), 90, 100, false],
    ['ray of coincident points runs right', 'ray', pts(100, 100, 100, 100), 500, 100, true],
    ['extended behind its start', 'extended', pts(100, 100, 200, 100), 10, 100, true],
    ['hline anywhere across', 'hline', pts(300, 100), 5, 106, true],
    ['hray at point − 6', 'hray', pts(300, 100), 294, 100, true],
    ['hray left of point − 6', 'hray', pts(300, 100), 293, 100, false],
    ['vline', 'vline', pts(300, 100), 306, 450, true],
    ['crossline either line', 'crossline', pts(300, 100), 10, 100, true],
    ['pchannel copy line', 'pchannel', pts(100, 100, 300, 100, 200, 150), 250, 152, true],
    ['pchannel middle is not a main line', 'pchannel', pts(100, 100, 300, 100, 200, 150), 250, 125, false],
    ['flatchannel inside', 'flatchannel', pts(100, 100, 300, 50, 200, 200), 150, 150, true],
    ['pitchfork median line far out', 'pitchfork', pts(0, 100, 100, 50, 100, 150), 600, 100, true],
    ['pitchfork upper tine', 'pitchfork', pts(0, 100, 100, 50, 100, 150), 400, 50, true],
    ['pitchfork between tines', 'pitchfork', pts(0, 100, 100, 50, 100, 150), 400, 75, false],
    ['fib retracement left of its start', 'fibretr', pts(300, 100, 400, 200), 20, 150, true],
    ['fib retracement between levels', 'fibretr', pts(300, 100, 400, 200), 350, 110, false],
    ['fib extension 1.618', 'fibext', pts(0, 200, 100, 100, 200, 150), 500, 150 - 161.8, true],
    ['rectangle inside', 'rectangle', pts(100, 100, 200, 200), 150, 150, true],
    ['ellipse thinner than 1 px', 'ellipse', pts(100, 100, 300, 100.5), 200, 100.2, false],
    ['ellipse near its rim', 'ellipse', pts(100, 100, 300, 200), 305, 150, true],
    ['circle of radius 0.5', 'circle', pts(100, 100, 100.5, 100), 100, 100, false],
    ['circle within 6 of its rim', 'circle', pts(100, 100, 150, 100), 155, 100, true],
    ['triangle inside', 'triangle', pts(100, 100, 200, 100, 150, 200), 150, 130, true],
    ['rrect inside', 'rrect', pts(100, 100, 200, 200, 150, 50), 150, 150 - 30, true],
    ['curve near its middle', 'curve', pts(0, 0, 100, 100, 200, 0), 100, 50, true],
    ['curve at its control point', 'curve', pts(0, 0, 100, 100, 200, 0), 100, 100, false],
    ['brush 8 px off', 'brush', pts(0, 0, 100, 0), 50, 8, true],
    ['brush 9 px off', 'brush', pts(0, 0, 100, 0), 50, 9, false],
    ['highlighter 10 px off', 'highlighter', pts(0, 0, 100, 0), 50, 10, true],
    ['highlighter 11 px off', 'highlighter', pts(0, 0, 100, 0), 50, 11, false],
    ['price zone inside', 'hband', pts(0, 100, 10, 200), 700, 150, true],
    ['date zone edge', 'vband', pts(100, 0, 200, 10), 206, 400, true],
  ])('%s', (_name, tool, points, x, y, want) => expect(hit(tool, points, x, y)).toBe(want));
});

describe('regression channel', () => {
  const closes = [10, 12, 11, 15, 14];
  const bars: Bar[] = closes.map((c, i) => ({ time: i * 10, open: c, high: c, low: c, close: c, volume: 1 }));
  const data: HitData = { bars, indexForTime: (t) => t / 10 };

  it('fits the closes by hand', () => {
    // x = 0..4, Σx 10, Σy 62, Σxy 135, Σx² 30 → m = (5·135 − 620) / (150 − 100) = 1.1, b = 10.2.
    const f = regressionFit(bars, 0, 4)!;
    expect(f.slope).toBeCloseTo(1.1);
    expect(f.intercept).toBeCloseTo(10.2);
    // Residuals −0.2, 0.7, −1.4, 1.5, −0.6 → σ = √(5.1 / 5).
    expect(f.sigma).toBeCloseTo(Math.sqrt(5.1 / 5));
  });

  it('is hit on its bands and never over one bar or without bars', () => {
    // 20 px a price unit, so the bands lie 40 px from the centre line.
    const tall = { x: (t: number) => t, y: (p: number) => p * 20 };
    const at = (k: number) => (12.4 + k * 2 * Math.sqrt(5.1 / 5)) * 20;
    expect(hit('regression', pts(40, 0, 0, 0), 20, at(0), data, tall)).toBe(true);
    expect(hit('regression', pts(0, 0, 40, 0), 20, at(1), data, tall)).toBe(true);
    expect(hit('regression', pts(0, 0, 40, 0), 20, at(-1) + 3, data, tall)).toBe(true);
    expect(hit('regression', pts(0, 0, 40, 0), 20, at(0.5), data, tall)).toBe(false);
    expect(hit('regression', pts(0, 0, 40, 0), 50, at(0), data, tall)).toBe(false);
    expect(hit('regression', pts(20, 12, 20, 0), 20, 240, data, tall)).toBe(false);
    expect(hit('regression', pts(0, 0, 40, 0), 20, at(0), NO_BARS, tall)).toBe(false);
    const { ctx, ops } = recordingContext();
    const rc: RenderContext = {
      ctx,
      proj,
      bounds,
      style: toolFor('regression')!.defaultStyle,
      getImage: () => undefined,
      ...data,
    };
    toolFor('regression')!.render(drawing('regression', pts(20, 12, 21, 0)), rc);
    expect(ops).toHaveLength(0);
  });
});

describe('anchors and defaults', () => {
  it('freehand strokes have no handles; other tools use their points', () => {
    expect(toolFor('brush')!.anchors!(drawing('brush', pts(0, 0, 1, 1)))).toEqual([]);
    expect(toolFor('highlighter')!.anchors!(drawing('highlighter', pts(0, 0, 1, 1)))).toEqual([]);
    expect(toolFor('trendline')!.anchors).toBeUndefined();
  });

  it.each([
    ['trendline', 2, '#e8b04b', 1.5, 'solid'],
    ['vline', 1, '#8a97ab', 1, 'dashed'],
    ['dchannel', 4, '#e8b04b', 1.5, 'solid'],
    ['regression', 2, '#c77dff', 1.5, 'solid'],
    ['fibext', 3, '#35c5d8', 1, 'solid'],
    ['brush', 'variable', '#35c5d8', 2, 'solid'],
    ['vband', 2, '#c77dff', 1, 'solid'],
  ])('%s takes %s points, %s %d %s', (id, points, color, width, dash) => {
    const t = toolFor(id)!;
    expect([t.points, t.defaultStyle]).toEqual([points, { color, width, dash }]);
  });
});

describe('zoomed in far', () => {
  // Drawings a few hundred units across at 3,000 pixels a unit: every line runs far beyond the plot.
  const offsets = [-120, 60, 90, -80, 150, 100, -60, -110, 30, 40, -150, -20];
  const zoomed = { x: (t: number) => t * 3000 + 400.3, y: (p: number) => p * 3000 + 250.7 };

  /** The length of the dashed lines stroked; curves and arcs the recording leaves out. */
  function dashedLength(ops: { op: string; args: number[]; dash: number[] }[]): number {
    let len = 0;
    let path: number[][] = [];
    for (const o of ops) {
      if (o.op === 'beginPath') path = [];
      else if (o.op === 'moveTo') path.push([...o.args]);
      else if (o.op === 'lineTo') path[path.length - 1]?.push(...o.args);
      else if (o.op === 'stroke' && o.dash.length > 0)
        for (const xy of path)
          for (let i = 2; i + 1 < xy.length; i += 2)
            len += Math.hypot(xy[i] - xy[i - 2], xy[i + 1] - xy[i - 1]);
    }
    return len;
  }

  it.each(drawingRegistry.ids())('%s dashes only lines near the plot', (id) => {
    const tool = toolFor(id)!;
    const n = tool.points === 'variable' ? 4 : tool.points;
    const points = Array.from({ length: n }, (_, i) => ({
      time: offsets[(2 * i) % 12] + i * 3,
      price: offsets[(2 * i + 1) % 12],
    }));
    const { ctx, ops } = recordingContext(true);
    const d: BarDrawing = {
      id: 'd',
      tool: id,
      points,
      style: { ...tool.defaultStyle, dash: 'dashed' },
      text: 'Note',
    };
    const rc: RenderContext = {
      ctx,
      proj: zoomed,
      bounds,
      style: d.style,
      bars: [],
      indexForTime: () => 0,
      getImage: () => undefined,
    };
    tool.render(d, rc);
    expect(dashedLength(ops)).toBeLessThan(10 * 2 * (bounds.right + bounds.bottom));
  });
});
