// The line tools: lines, rays, horizontal and vertical lines, channels, pitchforks and the
// regression channel.

import type { Bar } from '../../types';
import {
  HIT_TOLERANCE,
  project,
  type BarDrawing,
  type DrawingStyle,
  type DrawingTool,
  type HitData,
  type Pt,
} from '../contract';
import {
  add,
  channelOffset,
  extendedLine,
  inTriangle,
  lerp,
  midpoint,
  nearSegment,
  pitchforkLines,
  rayEnd,
} from '../geometry';
import { fillPolygon, labelBox, percentChangeLabel, strokeLine } from '../primitives';

const GOLD = '#e8b04b';
const CYAN = '#35c5d8';
const MUTED = '#8a97ab';
const VIOLET = '#c77dff';

const solid = (color: string, width = 1.5): DrawingStyle => ({ color, width, dash: 'solid' });
const dashed = (s: DrawingStyle): DrawingStyle => ({ ...s, dash: 'dashed' });
const dotted = (s: DrawingStyle): DrawingStyle => ({ ...s, dash: 'dotted' });
const CHANNEL_FILL = 0.08;

const segmentTool = (
  id: string,
  label: string,
  color: string,
  ends: (p0: Pt, p1: Pt) => [Pt, Pt],
  extra?: (ctx: CanvasRenderingContext2D, d: BarDrawing, p: Pt[], style: DrawingStyle) => void,
): DrawingTool => ({
  id,
  label,
  category: 'lines',
  points: 2,
  defaultStyle: solid(color),
  render(d, { ctx, proj, style, bounds }) {
    const p = project(d, proj);
    const [a, b] = ends(p[0], p[1]);
    strokeLine(ctx, style, a, b, bounds);
    extra?.(ctx, d, p, style);
  },
  hitTest(d, x, y, proj) {
    const p = project(d, proj);
    const [a, b] = ends(p[0], p[1]);
    return nearSegment({ x, y }, a, b);
  },
});

function pitchforkTool(
  id: string,
  label: string,
  color: string,
  fork: (p: Pt[]) => [Pt, Pt, Pt],
): DrawingTool {
  const linesOf = (d: BarDrawing, proj: Parameters<DrawingTool['hitTest']>[3]) => {
    const [pivot, a, b] = fork(project(d, proj));
    return pitchforkLines(pivot, a, b);
  };
  return {
    id,
    label,
    category: 'lines',
    points: 3,
    defaultStyle: solid(color),
    render(d, { ctx, proj, style, bounds }) {
      const f = linesOf(d, proj);
      for (const [a, b] of f.lines) strokeLine(ctx, style, a, b, bounds);
      strokeLine(ctx, dashed(style), f.base[0], f.base[1], bounds);
    },
    hitTest(d, x, y, proj) {
      return linesOf(d, proj).lines.some(([a, b]) => nearSegment({ x, y }, a, b));
    },
  };
}

/** The least-squares line through the closes of bars i0..i1 and the spread about it. */
export interface RegressionFit {
  i0: number;
  i1: number;
  slope: number;
  intercept: number;
  sigma: number;
}

export function regressionFit(bars: readonly Bar[], i0: number, i1: number): RegressionFit | null {
  if (bars.length < 2 || i1 - i0 < 1) return null;
  const n = i1 - i0 + 1;
  let sx = 0;
  let sy = 0;
  let sxy = 0;
  let sxx = 0;
  for (let i = i0; i <= i1; i++) {
    const c = bars[i].close;
    sx += i;
    sy += c;
    sxy += i * c;
    sxx += i * i;
  }
  const den = n * sxx - sx * sx || 1;
  const slope = (n * sxy - sx * sy) / den;
  const intercept = (sy - slope * sx) / n;
  let ss = 0;
  for (let i = i0; i <= i1; i++) {
    const r = bars[i].close - (slope * i + intercept);
    ss += r * r;
  }
  return { i0, i1, slope, intercept, sigma: Math.sqrt(ss / n) };
}

// Fits are kept per points list and bars list: a frame paints and hit-tests the same drawing many
// times while neither changes.
const fits = new WeakMap<object, { bars: readonly Bar[]; fit: RegressionFit | null }>();

function fitOf(d: BarDrawing, data: HitData): RegressionFit | null {
  const hit = fits.get(d.points);
  if (hit && hit.bars === data.bars) return hit.fit;
  const n = data.bars.length;
  const at = (t: number) => Math.max(0, Math.min(n - 1, Math.round(data.indexForTime(t))));
  const a = at(d.points[0].time);
  const b = at(d.points[1].time);
  const fit = n >= 2 ? regressionFit(data.bars, Math.min(a, b), Math.max(a, b)) : null;
  fits.set(d.points, { bars: data.bars, fit });
  return fit;
}

/** Centre, upper and lower lines of the channel in pixels. */
function regressionLines(
  d: BarDrawing,
  proj: { x(t: number): number; y(p: number): number },
  data: HitData,
): [Pt, Pt][] | null {
  if (!data.bars || d.points.length < 2) return null;
  const f = fitOf(d, data);
  if (!f) return null;
  const x0 = proj.x(data.bars[f.i0].time);
  const x1 = proj.x(data.bars[f.i1].time);
  const at = (i: number, k: number) => f.slope * i + f.intercept + k * 2 * f.sigma;
  return [0, 1, -1].map((k) => [
    { x: x0, y: proj.y(at(f.i0, k)) },
    { x: x1, y: proj.y(at(f.i1, k)) },
  ]);
}

const trendAngleExtra = (ctx: CanvasRenderingContext2D, _d: BarDrawing, p: Pt[], style: DrawingStyle) => {
  const [p0, p1] = p;
  const dir = p1.x >= p0.x ? 1 : -1;
  strokeLine(ctx, dotted(style), p0, { x: p0.x + 46 * dir, y: p0.y });
  const deg = (Math.atan2(-(p1.y - p0.y), p1.x - p0.x) * 180) / Math.PI;
  labelBox(ctx, p0.x + 50 * dir, p0.y - 8, `${deg.toFixed(1)}°`, style.color);
};

const infoExtra = (ctx: CanvasRenderingContext2D, d: BarDrawing, p: Pt[], style: DrawingStyle) => {
  const m = midpoint(p[0], p[1]);
  labelBox(ctx, m.x + 6, m.y, percentChangeLabel(d.points[0].price, d.points[1].price), style.color);
};

export const LINE_TOOLS: readonly DrawingTool[] = [
  segmentTool('trendline', 'Trendline', GOLD, (a, b) => [a, b]),
  segmentTool('ray', 'Ray', GOLD, (a, b) => [a, rayEnd(a, b)]),
  segmentTool('extended', 'Extended line', GOLD, extendedLine),
  segmentTool('infoline', 'Info line', CYAN, (a, b) => [a, b], infoExtra),
  segmentTool('trendangle', 'Trend angle', GOLD, (a, b) => [a, b], trendAngleExtra),
  {
    id: 'hline',
    label: 'Horizontal line',
    category: 'lines',
    points: 1,
    defaultStyle: solid(GOLD),
    render(d, { ctx, proj, bounds, style }) {
      const y = proj.y(d.points[0].price);
      strokeLine(ctx, style, { x: bounds.left, y }, { x: bounds.right, y }, bounds);
    },
    hitTest: (d, _x, y, proj) => Math.abs(y - proj.y(d.points[0].price)) <= HIT_TOLERANCE,
  },
  {
    id: 'hray',
    label: 'Horizontal ray',
    category: 'lines',
    points: 1,
    defaultStyle: solid(GOLD),
    render(d, { ctx, proj, bounds, style }) {
      const [p] = project(d, proj);
      strokeLine(ctx, style, p, { x: bounds.right, y: p.y }, bounds);
    },
    hitTest(d, x, y, proj) {
      const [p] = project(d, proj);
      return Math.abs(y - p.y) <= HIT_TOLERANCE && x >= p.x - HIT_TOLERANCE;
    },
  },
  {
    id: 'vline',
    label: 'Vertical line',
    category: 'lines',
    points: 1,
    defaultStyle: { color: MUTED, width: 1, dash: 'dashed' },
    render(d, { ctx, proj, bounds, style }) {
      const x = proj.x(d.points[0].time);
      strokeLine(ctx, style, { x, y: bounds.top }, { x, y: bounds.bottom }, bounds);
    },
    hitTest: (d, x, _y, proj) => Math.abs(x - proj.x(d.points[0].time)) <= HIT_TOLERANCE,
  },
  {
    id: 'crossline',
    label: 'Crossline',
    category: 'lines',
    points: 1,
    defaultStyle: { color: MUTED, width: 1, dash: 'dashed' },
    render(d, { ctx, proj, bounds, style }) {
      const [p] = project(d, proj);
      strokeLine(ctx, style, { x: bounds.left, y: p.y }, { x: bounds.right, y: p.y }, bounds);
      strokeLine(ctx, style, { x: p.x, y: bounds.top }, { x: p.x, y: bounds.bottom }, bounds);
    },
    hitTest(d, x, y, proj) {
      const [p] = project(d, proj);
      return Math.abs(x - p.x) <= HIT_TOLERANCE || Math.abs(y - p.y) <= HIT_TOLERANCE;
    },
  },
  {
    id: 'pchannel',
    label: 'Parallel channel',
    category: 'lines',
    points: 3,
    defaultStyle: solid(GOLD),
    render(d, { ctx, proj, style, bounds }) {
      const [p0, p1, p2] = project(d, proj);
      const o = channelOffset(p0, p1, p2);
      const q0 = add(p0, o);
      const q1 = add(p1, o);
      fillPolygon(ctx, style.color, [p0, p1, q1, q0], CHANNEL_FILL);
      strokeLine(ctx, style, p0, p1, bounds);
      strokeLine(ctx, style, q0, q1, bounds);
      strokeLine(ctx, dashed(style), add(p0, o, 0.5), add(p1, o, 0.5), bounds);
    },
    hitTest(d, x, y, proj) {
      const [p0, p1, p2] = project(d, proj);
      const o = channelOffset(p0, p1, p2);
      const p = { x, y };
      return nearSegment(p, p0, p1) || nearSegment(p, add(p0, o), add(p1, o));
    },
  },
  {
    id: 'dchannel',
    label: 'Disjoint channel',
    category: 'lines',
    points: 4,
    defaultStyle: solid(GOLD),
    render(d, { ctx, proj, style, bounds }) {
      const [p0, p1, p2, p3] = project(d, proj);
      fillPolygon(ctx, style.color, [p0, p1, p3, p2], CHANNEL_FILL);
      strokeLine(ctx, style, p0, p1, bounds);
      strokeLine(ctx, style, p2, p3, bounds);
    },
    hitTest(d, x, y, proj) {
      const [p0, p1, p2, p3] = project(d, proj);
      return nearSegment({ x, y }, p0, p1) || nearSegment({ x, y }, p2, p3);
    },
  },
  {
    id: 'flatchannel',
    label: 'Flat top/bottom',
    category: 'lines',
    points: 3,
    defaultStyle: solid(GOLD),
    render(d, { ctx, proj, style, bounds }) {
      const [p0, p1, p2] = project(d, proj);
      fillPolygon(ctx, style.color, [p0, p1, { x: p1.x, y: p2.y }, { x: p0.x, y: p2.y }], CHANNEL_FILL);
      strokeLine(ctx, style, p0, p1, bounds);
      strokeLine(
        ctx,
        style,
        { x: Math.min(p0.x, p1.x), y: p2.y },
        { x: Math.max(p0.x, p1.x), y: p2.y },
        bounds,
      );
    },
    hitTest(d, x, y, proj) {
      const [p0, p1, p2] = project(d, proj);
      const p = { x, y };
      const a = { x: p1.x, y: p2.y };
      const b = { x: p0.x, y: p2.y };
      return (
        nearSegment(p, p0, p1) ||
        nearSegment(p, { x: Math.min(p0.x, p1.x), y: p2.y }, { x: Math.max(p0.x, p1.x), y: p2.y }) ||
        inTriangle(p, p0, p1, a) ||
        inTriangle(p, p0, a, b)
      );
    },
  },
  pitchforkTool('pitchfork', 'Pitchfork', CYAN, (p) => [p[0], p[1], p[2]]),
  pitchforkTool('schiff', 'Schiff pitchfork', CYAN, (p) => [
    { x: p[0].x, y: (p[0].y + p[1].y) / 2 },
    p[1],
    p[2],
  ]),
  pitchforkTool('mschiff', 'Modified Schiff pitchfork', CYAN, (p) => [midpoint(p[0], p[1]), p[1], p[2]]),
  pitchforkTool('inpitchfork', 'Inside pitchfork', GOLD, (p) => [
    p[0],
    lerp(p[1], p[2], 0.25),
    lerp(p[1], p[2], 0.75),
  ]),
  {
    id: 'regression',
    label: 'Regression trend',
    category: 'lines',
    points: 2,
    defaultStyle: solid(VIOLET),
    render(d, rc) {
      const lines = regressionLines(d, rc.proj, rc);
      if (!lines) return;
      const [mid, up, down] = lines;
      fillPolygon(rc.ctx, rc.style.color, [up[0], up[1], down[1], down[0]], 0.07);
      strokeLine(rc.ctx, rc.style, mid[0], mid[1], rc.bounds);
      strokeLine(rc.ctx, dashed(rc.style), up[0], up[1], rc.bounds);
      strokeLine(rc.ctx, dashed(rc.style), down[0], down[1], rc.bounds);
    },
    hitTest(d, x, y, proj, _b, data) {
      const lines = regressionLines(d, proj, data);
      return !!lines && lines.some(([a, b]) => nearSegment({ x, y }, a, b));
    },
  },
];
