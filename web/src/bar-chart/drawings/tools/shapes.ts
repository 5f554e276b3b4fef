// The shape tools: boxes, ellipses, triangles, arcs, curves, paths, freehand strokes and bands.

import {
  HIT_TOLERANCE,
  project,
  type BarDrawing,
  type DrawingStyle,
  type DrawingTool,
  type PlotBounds,
  type Pt,
  type RenderContext,
} from '../contract';
import {
  arcThrough,
  thinPoints,
  hitRect,
  inTriangle,
  nearPolyline,
  quadChords,
  rotatedRect,
  spanBox,
} from '../geometry';
import {
  atAlpha,
  fillPolygon,
  fillRect,
  strokeCurve,
  strokeEllipse,
  strokeLine,
  strokePolyline,
  strokeRect,
} from '../primitives';
import {
  commandsBox,
  deviceScale,
  pathOf,
  smoothCommands,
  traceCommands,
  type PathCommands,
} from '../freehand';
import { forgetRaster, paintKept, type KeptRaster } from '../keptRaster';

/** How far, in device pixels, a freehand stroke's painted path may stand from its smoothed curve. */
const FREEHAND_TOLERANCE = 0.25;

const GOLD = '#e8b04b';
const SHAPE_FILL = 0.1;
const BAND_FILL = 0.12;
const style = (color: string, width = 1.5): DrawingStyle => ({ color, width, dash: 'solid' });

type Proj = RenderContext['proj'];

function shape(
  id: string,
  label: string,
  points: number | 'variable',
  render: (ctx: CanvasRenderingContext2D, p: Pt[], s: DrawingStyle, rc: RenderContext) => void,
  hit: (q: Pt, p: Pt[], d: BarDrawing) => boolean,
  defaultStyle = style(GOLD),
): DrawingTool {
  return {
    id,
    label,
    category: 'shapes',
    points,
    defaultStyle,
    render: (d, rc) => render(rc.ctx, project(d, rc.proj), rc.style, rc),
    hitTest: (d, x, y, proj: Proj) => hit({ x, y }, project(d, proj), d),
  };
}

function closedShape(ctx: CanvasRenderingContext2D, pts: Pt[], s: DrawingStyle, clip: PlotBounds): void {
  fillPolygon(ctx, s.color, pts, SHAPE_FILL);
  strokePolyline(ctx, s, pts, true, clip);
}

function ellipseOf(p: Pt[]) {
  const b = spanBox(p[0], p[1]);
  return { cx: b.x + b.w / 2, cy: b.y + b.h / 2, rx: b.w / 2, ry: b.h / 2 };
}

function fillAndStrokeEllipse(
  ctx: CanvasRenderingContext2D,
  s: DrawingStyle,
  cx: number,
  cy: number,
  rx: number,
  ry: number,
  clip: PlotBounds,
): void {
  atAlpha(ctx, SHAPE_FILL, () => {
    ctx.fillStyle = s.color;
    ctx.beginPath();
    ctx.ellipse(cx, cy, rx, ry, 0, 0, Math.PI * 2);
    ctx.fill();
  });
  strokeEllipse(ctx, s, cx, cy, rx, ry, clip);
}

// A stroke's path is kept per points list for the projection, scale, plot and width it was
// made for: a frame paints the same strokes again while none of them changes.
const freehandPaths = new WeakMap<
  object,
  {
    proj: Proj;
    scale: number;
    bounds: string;
    width: number;
    path: PathCommands;
    shape?: Path2D | null;
    raster?: KeptRaster;
  }
>();

/** A freehand stroke: the smoothed path, round ends, always solid. */
function strokeFreehand(
  ctx: CanvasRenderingContext2D,
  d: BarDrawing,
  rc: RenderContext,
  width: number,
): void {
  const scale = deviceScale(ctx);
  const b = rc.bounds;
  const bounds = `${b.left},${b.right},${b.top},${b.bottom}`;
  let kept = freehandPaths.get(d.points);
  if (
    !kept ||
    kept.proj !== rc.proj ||
    kept.scale !== scale ||
    kept.bounds !== bounds ||
    kept.width !== width
  ) {
    // Strokes sampled finer than the eye sees are thinned before smoothing; what the path
    // leaves out lies beyond the plot by more than the stroke's half width.
    const path = smoothCommands(thinPoints(project(d, rc.proj), 3), FREEHAND_TOLERANCE / scale, b, width);
    if (kept) forgetRaster(kept);
    kept = { proj: rc.proj, scale, bounds, width, path };
    freehandPaths.set(d.points, kept);
  }
  const k = kept;
  if (k.shape === undefined) k.shape = pathOf(k.path);
  const paint = (g: CanvasRenderingContext2D) => {
    g.strokeStyle = rc.style.color;
    g.lineWidth = width;
    g.setLineDash([]);
    g.lineCap = 'round';
    g.lineJoin = 'round';
    if (k.shape) g.stroke(k.shape);
    else {
      traceCommands(g, k.path);
      g.stroke();
    }
    g.lineCap = 'butt';
    g.lineJoin = 'miter';
  };
  // Round ends and joins reach half the width past the path. The canvas antialiases a stroke's
  // ends differently within a few pixels of its edge, so a kept bitmap leaves that much room.
  const reach = commandsBox(k.path, width / 2 + 4);
  if (reach) paintKept(ctx, k, rc.style.color, reach, b, paint);
}

const noAnchors = () => [];

function freehandTool(
  id: string,
  label: string,
  width: (s: DrawingStyle) => number,
  alpha: number,
  reach: number,
  defaultStyle: DrawingStyle,
): DrawingTool {
  return {
    ...shape(
      id,
      label,
      'variable',
      () => {},
      (q, p) => nearPolyline(q, p, reach),
      defaultStyle,
    ),
    render: (d, rc) => atAlpha(rc.ctx, alpha, () => strokeFreehand(rc.ctx, d, rc, width(rc.style))),
    anchors: noAnchors,
  };
}

export const SHAPE_TOOLS: readonly DrawingTool[] = [
  shape(
    'rectangle',
    'Rectangle',
    2,
    (ctx, p, s) => {
      const b = spanBox(p[0], p[1]);
      fillRect(ctx, s.color, b.x, b.y, b.w, b.h, SHAPE_FILL);
      strokeRect(ctx, s, b.x, b.y, b.w, b.h);
    },
    (q, p) => {
      const b = spanBox(p[0], p[1]);
      return hitRect(q, b.x, b.y, b.w, b.h);
    },
  ),
  shape(
    'rrect',
    'Rotated rectangle',
    3,
    (ctx, p, s, rc) => closedShape(ctx, rotatedRect(p[0], p[1], p[2]), s, rc.bounds),
    (q, p) => {
      const c = rotatedRect(p[0], p[1], p[2]);
      return (
        inTriangle(q, c[0], c[1], c[2]) ||
        inTriangle(q, c[0], c[2], c[3]) ||
        nearPolyline(q, c, HIT_TOLERANCE, true)
      );
    },
  ),
  shape(
    'ellipse',
    'Ellipse',
    2,
    (ctx, p, s, rc) => {
      const e = ellipseOf(p);
      fillAndStrokeEllipse(ctx, s, e.cx, e.cy, e.rx, e.ry, rc.bounds);
    },
    (q, p) => {
      const e = ellipseOf(p);
      if (!(e.rx >= 1 && e.ry >= 1)) return false;
      const k = Math.hypot((q.x - e.cx) / e.rx, (q.y - e.cy) / e.ry);
      return k <= 1 || Math.abs(k - 1) * Math.min(e.rx, e.ry) <= HIT_TOLERANCE;
    },
  ),
  shape(
    'circle',
    'Circle',
    2,
    (ctx, p, s, rc) => {
      const r = Math.hypot(p[1].x - p[0].x, p[1].y - p[0].y);
      fillAndStrokeEllipse(ctx, s, p[0].x, p[0].y, r, r, rc.bounds);
    },
    (q, p) => {
      const r = Math.hypot(p[1].x - p[0].x, p[1].y - p[0].y);
      return r >= 1 && Math.hypot(q.x - p[0].x, q.y - p[0].y) <= r + HIT_TOLERANCE;
    },
  ),
  shape(
    'triangle',
    'Triangle',
    3,
    (ctx, p, s, rc) => closedShape(ctx, p.slice(0, 3), s, rc.bounds),
    (q, p) => inTriangle(q, p[0], p[1], p[2]) || nearPolyline(q, p.slice(0, 3), HIT_TOLERANCE, true),
  ),
  shape(
    'arc',
    'Arc',
    3,
    (ctx, p, s, rc) => strokePolyline(ctx, s, arcThrough(p[0], p[1], p[2]), false, rc.bounds),
    (q, p) => nearPolyline(q, arcThrough(p[0], p[1], p[2])),
  ),
  shape(
    'curve',
    'Curve',
    3,
    (ctx, p, s, rc) => strokeCurve(ctx, s, p.slice(0, 3), 'quad', rc.bounds),
    (q, p) => nearPolyline(q, quadChords(p[0], p[1], p[2], 20)),
  ),
  shape(
    'polyline',
    'Polyline',
    'variable',
    (ctx, p, s, rc) => strokePolyline(ctx, s, p, false, rc.bounds),
    (q, p) => nearPolyline(q, p),
  ),
  shape(
    'path',
    'Path',
    'variable',
    (ctx, p, s, rc) => strokeCurve(ctx, s, p, 'smooth', rc.bounds),
    (q, p) => nearPolyline(q, p),
  ),
  freehandTool('brush', 'Brush', (s) => s.width, 1, 8, style('#35c5d8', 2)),
  freehandTool('highlighter', 'Highlighter', (s) => Math.max(10, 6 * s.width), 0.3, 10, style(GOLD, 2)),
  shape(
    'hband',
    'Price zone',
    2,
    (ctx, p, s, rc) => {
      const { left, right } = rc.bounds;
      const y0 = Math.min(p[0].y, p[1].y);
      const y1 = Math.max(p[0].y, p[1].y);
      fillRect(ctx, s.color, left, y0, right - left, y1 - y0, BAND_FILL);
      strokeLine(ctx, s, { x: left, y: p[0].y }, { x: right, y: p[0].y });
      strokeLine(ctx, s, { x: left, y: p[1].y }, { x: right, y: p[1].y });
    },
    (q, p) =>
      q.y >= Math.min(p[0].y, p[1].y) - HIT_TOLERANCE && q.y <= Math.max(p[0].y, p[1].y) + HIT_TOLERANCE,
    style('#35c5d8', 1),
  ),
  shape(
    'vband',
    'Date zone',
    2,
    (ctx, p, s, rc) => {
      const { top, bottom } = rc.bounds;
      const x0 = Math.min(p[0].x, p[1].x);
      const x1 = Math.max(p[0].x, p[1].x);
      fillRect(ctx, s.color, x0, top, x1 - x0, bottom - top, BAND_FILL);
      strokeLine(ctx, s, { x: p[0].x, y: top }, { x: p[0].x, y: bottom });
      strokeLine(ctx, s, { x: p[1].x, y: top }, { x: p[1].x, y: bottom });
    },
    (q, p) =>
      q.x >= Math.min(p[0].x, p[1].x) - HIT_TOLERANCE && q.x <= Math.max(p[0].x, p[1].x) + HIT_TOLERANCE,
    style('#c77dff', 1),
  ),
];
