// The Fibonacci tools: retracement, trend-based extension and channel.

import { HIT_TOLERANCE, project, type BarDrawing, type DrawingTool, type PlotBounds } from '../contract';
import { add, channelOffset, nearSegment } from '../geometry';
import { fillPolygon, labelBox, levelLabel, strokeLine } from '../primitives';

export const RETRACEMENT_LEVELS = [0, 0.236, 0.382, 0.5, 0.618, 0.786, 1] as const;
export const EXTENSION_LEVELS = [0, 0.382, 0.618, 1, 1.618, 2.618] as const;
export const CHANNEL_LEVELS = [0, 0.618, 1, 1.618, 2.618, 4.236] as const;

type Proj = { x(t: number): number; y(p: number): number };

/** Each level's price and the x its line starts at. */
function retracement(d: BarDrawing, proj: Proj) {
  const [a, b] = d.points;
  const x0 = Math.min(proj.x(a.time), proj.x(b.time));
  return RETRACEMENT_LEVELS.map((level) => ({ level, price: b.price + level * (a.price - b.price), x0 }));
}

function extension(d: BarDrawing, proj: Proj) {
  const [a, b, c] = d.points;
  const x0 = proj.x(c.time);
  return EXTENSION_LEVELS.map((level) => ({ level, price: c.price + level * (b.price - a.price), x0 }));
}

function levelTool(
  id: string,
  label: string,
  points: 2 | 3,
  color: string,
  levels: (d: BarDrawing, proj: Proj) => { level: number; price: number; x0: number }[],
): DrawingTool {
  return {
    id,
    label,
    category: 'fib',
    points,
    defaultStyle: { color, width: 1, dash: 'solid' },
    render(d, { ctx, proj, bounds, style }) {
      const p = project(d, proj);
      const diag = { ...style, dash: 'dashed' as const };
      for (let i = 1; i < p.length; i++) strokeLine(ctx, diag, p[i - 1], p[i], bounds);
      for (const l of levels(d, proj)) {
        const y = proj.y(l.price);
        strokeLine(ctx, style, { x: l.x0, y }, { x: bounds.right, y }, bounds);
        levelLabel(ctx, l.x0, y, l.level, l.price, style.color);
      }
    },
    hitTest(d, _x, y, proj, _b: PlotBounds) {
      return levels(d, proj).some((l) => Math.abs(y - proj.y(l.price)) <= HIT_TOLERANCE);
    },
  };
}

function channelLines(d: BarDrawing, proj: Proj) {
  const [p0, p1, p2] = project(d, proj);
  const o = channelOffset(p0, p1, p2);
  return CHANNEL_LEVELS.map((level) => ({ level, a: add(p0, o, level), b: add(p1, o, level) }));
}

export const FIB_TOOLS: readonly DrawingTool[] = [
  levelTool('fibretr', 'Fib retracement', 2, '#e8b04b', retracement),
  levelTool('fibext', 'Trend-based fib extension', 3, '#35c5d8', extension),
  {
    id: 'fibchannel',
    label: 'Fib channel',
    category: 'fib',
    points: 3,
    defaultStyle: { color: '#e8b04b', width: 1, dash: 'solid' },
    render(d, { ctx, proj, style, bounds }) {
      const lines = channelLines(d, proj);
      const zero = lines[0];
      const one = lines[2];
      fillPolygon(ctx, style.color, [zero.a, zero.b, one.b, one.a], 0.08);
      for (const l of lines) {
        const own = l.level === 0 || l.level === 1;
        strokeLine(ctx, own ? style : { ...style, dash: 'dashed' }, l.a, l.b, bounds);
        labelBox(ctx, l.b.x + 4, l.b.y, String(l.level), style.color);
      }
    },
    hitTest(d, x, y, proj) {
      return channelLines(d, proj).some((l) => nearSegment({ x, y }, l.a, l.b));
    },
  },
];
