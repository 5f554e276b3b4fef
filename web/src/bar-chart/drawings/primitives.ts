// Painting the drawing tools share. Every stroke resets the dash pattern after itself and every
// fill at an opacity puts the previous opacity back, so one drawing's settings never reach the next.

import { dashOf, type DrawingStyle, type PlotBounds, type Pt } from './contract';
import {
  arcChords,
  clipPolyline,
  clipSegment,
  type PolylineRun,
  ellipseArcLength,
  ellipseArcsWithin,
  polylineLength,
  quadChordsWithin,
  smoothChords,
  unitDirection,
  withinBounds,
} from './geometry';

export const LABEL_FONT = '10px JetBrains Mono, ui-monospace, monospace';
export const TEXT_FONT = '12px Inter, ui-sans-serif, sans-serif';
export const LABEL_BG = 'rgba(10,14,23,0.82)';
export const TEXT_BG = 'rgba(10,14,23,0.72)';

type Ctx = CanvasRenderingContext2D;

/** Colour texts as the canvas read them, after the fallback: reading one is a parse each time. */
const readColors = new Map<string, string>();

/**
 * The style a drawing paints with: the colour goes through the canvas after the tool's default,
 * so a colour text the canvas cannot read leaves the default in force, not the previous drawing's.
 * The stroke colour is left set to it.
 */
export function resolveStyle(ctx: Ctx, style: DrawingStyle, fallback: DrawingStyle): DrawingStyle {
  const key = `${fallback.color}\n${style.color}`;
  let color = readColors.get(key);
  if (color === undefined) {
    ctx.strokeStyle = fallback.color;
    ctx.strokeStyle = style.color;
    color = typeof ctx.strokeStyle === 'string' ? ctx.strokeStyle : fallback.color;
    if (readColors.size >= 256) readColors.clear();
    readColors.set(key, color);
  } else ctx.strokeStyle = color;
  return color === style.color ? style : { ...style, color };
}

/** Sets the style's colour, width and dash (or none) for the stroke that follows. */
export function applyStroke(ctx: Ctx, style: DrawingStyle, dash = true): void {
  ctx.strokeStyle = style.color;
  ctx.lineWidth = style.width;
  ctx.setLineDash(dash ? dashOf(style.dash) : []);
}

/**
 * With `clip` (the plot), only the part inside is stroked, its dashes kept in step: a dashed
 * line of the far length would otherwise cost thousands of dashes nobody sees.
 */
export function strokeLine(ctx: Ctx, style: DrawingStyle, a: Pt, b: Pt, clip?: PlotBounds): void {
  let from = 0;
  if (clip) {
    const c = clipSegment(a, b, clip);
    if (!c) return;
    a = c.a;
    b = c.b;
    from = c.from;
  }
  applyStroke(ctx, style);
  if (from) ctx.lineDashOffset = from;
  ctx.beginPath();
  ctx.moveTo(a.x, a.y);
  ctx.lineTo(b.x, b.y);
  ctx.stroke();
  ctx.setLineDash([]);
  if (from) ctx.lineDashOffset = 0;
}

/** Whether open polylines are cut to the plot before stroking; switched off to compare with plain painting. */
let cutting = true;
export function cutToPlot(on: boolean): void {
  cutting = on;
}

/**
 * With `clip` (the plot), an open polyline, or a dashed closed one, is stroked only where it runs
 * inside, its dashes kept in step: the canvas would otherwise stroke and dash the parts nobody
 * sees. The cuts lie beyond the plot by more than a miter join of the width can reach.
 */
export function strokePolyline(
  ctx: Ctx,
  style: DrawingStyle,
  pts: readonly Pt[],
  closed = false,
  clip?: PlotBounds,
): void {
  if (pts.length < 2) return;
  applyStroke(ctx, style);
  ctx.beginPath();
  const margin = 4 + 5 * style.width;
  const dash = dashOf(style.dash);
  const period = dash.reduce((sum, v) => sum + v, 0);
  // A solid closed outline keeps its join at the first point, and costs little however large.
  const runs =
    clip && cutting && !(closed && period === 0) && !pts.every((p) => withinBounds(p, clip, margin))
      ? clipPolyline(closed ? [...pts, pts[0]] : pts, clip, margin)
      : null;
  const join = runs && closed ? joinAtStart(runs, pts, dash, period) : null;
  if (!runs || join === undefined) {
    ctx.moveTo(pts[0].x, pts[0].y);
    for (let i = 1; i < pts.length; i++) ctx.lineTo(pts[i].x, pts[i].y);
    if (closed) ctx.closePath();
  } else {
    // One path for all pieces, so that where they cross the stroke covers once, as it does for
    // the whole line. The dashes start afresh on each piece: a piece begins the rest of a dash
    // period early, back along its first segment and outside the plot, to keep them in step.
    for (const run of runs) {
      const [s, next] = run.pts;
      if (run.pts.length === 2 && s.x === next.x && s.y === next.y) continue;
      const back = period > 0 ? run.from % period : 0;
      const u = unitDirection(s, next);
      ctx.moveTo(s.x - u.x * back, s.y - u.y * back);
      if (back) ctx.lineTo(s.x, s.y);
      for (let i = 1; i < run.pts.length; i++) ctx.lineTo(run.pts[i].x, run.pts[i].y);
    }
  }
  ctx.stroke();
  if (join) {
    ctx.setLineDash([]);
    ctx.beginPath();
    ctx.moveTo(join[0].x, join[0].y);
    for (let i = 1; i < join.length; i++) ctx.lineTo(join[i].x, join[i].y);
    ctx.stroke();
  }
  ctx.setLineDash([]);
}

/**
 * A closed outline's dashes start afresh at its first point, and where its last dash reaches
 * that point the canvas joins it to the first dash. When the first point is inside, the cut
 * pieces leave both dashes out (the first piece from the end of its first dash period) and
 * this gives the joined pair as a solid stroke of their own: null when the last dash does not
 * reach the point, undefined when the edges there are too short to cut this way.
 */
function joinAtStart(
  runs: PolylineRun[],
  pts: readonly Pt[],
  dash: readonly number[],
  period: number,
): Pt[] | null | undefined {
  const first = runs[0];
  const last = runs[runs.length - 1];
  const start = pts[0];
  if (runs.length < 2 || first.from !== 0 || first.pts[0] !== start) return null;
  let total = 0;
  for (let i = 0; i < pts.length; i++) {
    const b = pts[(i + 1) % pts.length];
    total += Math.hypot(b.x - pts[i].x, b.y - pts[i].y);
  }
  const tail = total % period;
  const on = dash[0];
  const a = first.pts[1];
  const z = last.pts[last.pts.length - 2];
  if (Math.hypot(a.x - start.x, a.y - start.y) <= period || Math.hypot(start.x - z.x, start.y - z.y) <= tail)
    return undefined;
  const out = unitDirection(start, a);
  const back = unitDirection(start, z);
  // The first piece then starts a whole period on, its lead-in over the first dash's gap.
  first.pts[0] = { x: start.x + out.x * period, y: start.y + out.y * period };
  first.from = period;
  const joined = tail > 0 && tail < on;
  if (joined) last.pts[last.pts.length - 1] = { x: start.x + back.x * tail, y: start.y + back.y * tail };
  const firstDash = { x: start.x + out.x * on, y: start.y + out.y * on };
  return joined ? [last.pts[last.pts.length - 1], start, firstDash] : [start, firstDash];
}

/** How many times the plot's edge a dashed curve must run to be stroked only inside the plot. */
const CUT_CURVE_LENGTH = 2;

function farLongerThanPlot(length: number, clip: PlotBounds): boolean {
  return length > CUT_CURVE_LENGTH * 2 * (clip.right - clip.left + clip.bottom - clip.top);
}

/**
 * Strokes the axis-aligned ellipse. With `clip` (the plot), a dashed ellipse far longer than
 * the plot's edge is stroked only along its arcs inside, each arc's dashes started where its
 * length from angle 0 puts them: zoomed in, a dashed circle can run to millions of pixels, nearly
 * all unseen. The canvas measures along a whole ellipse a little differently, so the dashes of a
 * cut one sit up to a few pixels from where a whole one's would; the size alone decides, so
 * panning never switches between the two, and zooming moves every dash anyway.
 */
export function strokeEllipse(
  ctx: Ctx,
  style: DrawingStyle,
  cx: number,
  cy: number,
  rx: number,
  ry: number,
  clip?: PlotBounds,
): void {
  applyStroke(ctx, style);
  const period = dashOf(style.dash).reduce((sum, v) => sum + v, 0);
  if (clip && cutting && period > 0 && rx > 0 && ry > 0 && farLongerThanPlot(ellipseLength(rx, ry), clip)) {
    // Each arc is a stroke of its own, so each can start its dashes part-way; the arcs never
    // touch one another but at angle 0, where a whole ellipse's stroke also starts and ends.
    for (const [from, to] of ellipseArcsWithin(cx, cy, rx, ry, clip, 4 + 5 * style.width)) {
      ctx.lineDashOffset = ellipseArcLength(rx, ry, from) % period;
      ctx.beginPath();
      ctx.ellipse(cx, cy, rx, ry, 0, from, to);
      ctx.stroke();
    }
    ctx.lineDashOffset = 0;
  } else {
    ctx.beginPath();
    ctx.ellipse(cx, cy, rx, ry, 0, 0, Math.PI * 2);
    ctx.stroke();
  }
  ctx.setLineDash([]);
}

/** Close to an ellipse's whole length (Ramanujan's second formula; within 0.5 % for any shape). */
function ellipseLength(rx: number, ry: number): number {
  const h = ((rx - ry) / (rx + ry)) ** 2;
  return Math.PI * (rx + ry) * (1 + (3 * h) / (10 + Math.sqrt(4 - 3 * h)));
}

/** How far, in px, the chords a cut curve is stroked along may stand from it. */
const CURVE_CHORD_TOLERANCE = 0.05;

/**
 * Strokes the quadratic curve from pts[0] with control pts[1] to pts[2] ('quad') or the smoothed
 * path through pts ('smooth', as `traceSmooth` traces it). With `clip` (the plot), a dashed one
 * far longer than the plot's edge is stroked along fine chords, cut to the plot, instead: zoomed
 * in, such a curve would otherwise be dashed over thousands of unseen pixels. The chords are
 * measured exactly where the canvas measures a curve a little short, so the cut one's dashes sit
 * up to a few pixels from a whole one's; the size alone decides, as for ellipses.
 */
export function strokeCurve(
  ctx: Ctx,
  style: DrawingStyle,
  pts: readonly Pt[],
  kind: 'quad' | 'smooth',
  clip?: PlotBounds,
): void {
  if (clip && cutting && dashOf(style.dash).length > 0 && farLongerThanPlot(polylineLength(pts), clip)) {
    let chords: Pt[];
    if (kind === 'quad') {
      chords = [pts[0]];
      quadChordsWithin(pts[0], pts[1], pts[2], CURVE_CHORD_TOLERANCE, chords);
    } else chords = smoothChords(pts, CURVE_CHORD_TOLERANCE);
    strokePolyline(ctx, style, chords, false, clip);
    return;
  }
  applyStroke(ctx, style);
  if (kind === 'quad') {
    ctx.beginPath();
    ctx.moveTo(pts[0].x, pts[0].y);
    ctx.quadraticCurveTo(pts[1].x, pts[1].y, pts[2].x, pts[2].y);
  } else traceSmooth(ctx, pts);
  ctx.stroke();
  ctx.setLineDash([]);
}

/**
 * Strokes the sector from c out along angle `start`, round the arc through `sweep` and back. With
 * `clip` (the plot), a dashed one far longer than the plot's edge is stroked along fine chords,
 * cut to the plot, as curves are.
 */
export function strokeSector(
  ctx: Ctx,
  style: DrawingStyle,
  c: Pt,
  r: number,
  start: number,
  sweep: number,
  clip?: PlotBounds,
): void {
  if (
    clip &&
    cutting &&
    dashOf(style.dash).length > 0 &&
    farLongerThanPlot(r * (2 + Math.abs(sweep)), clip)
  ) {
    strokePolyline(ctx, style, [c, ...arcChords(c, r, start, sweep, CURVE_CHORD_TOLERANCE)], true, clip);
    return;
  }
  applyStroke(ctx, style);
  ctx.beginPath();
  ctx.moveTo(c.x, c.y);
  ctx.arc(c.x, c.y, r, start, start + sweep, sweep < 0);
  ctx.closePath();
  ctx.stroke();
  ctx.setLineDash([]);
}

/** Runs body at `alpha` times the current opacity and puts the opacity back. */
export function atAlpha(ctx: Ctx, alpha: number, body: () => void): void {
  const prev = ctx.globalAlpha;
  ctx.globalAlpha = prev * alpha;
  try {
    body();
  } finally {
    ctx.globalAlpha = prev;
  }
}

export function fillPolygon(ctx: Ctx, color: string, pts: readonly Pt[], alpha: number): void {
  if (pts.length < 3) return;
  atAlpha(ctx, alpha, () => {
    ctx.fillStyle = color;
    ctx.beginPath();
    ctx.moveTo(pts[0].x, pts[0].y);
    for (let i = 1; i < pts.length; i++) ctx.lineTo(pts[i].x, pts[i].y);
    ctx.closePath();
    ctx.fill();
  });
}

export function fillRect(
  ctx: Ctx,
  color: string,
  x: number,
  y: number,
  w: number,
  h: number,
  alpha: number,
): void {
  atAlpha(ctx, alpha, () => {
    ctx.fillStyle = color;
    ctx.fillRect(x, y, w, h);
  });
}

export function strokeRect(ctx: Ctx, style: DrawingStyle, x: number, y: number, w: number, h: number): void {
  applyStroke(ctx, style);
  ctx.strokeRect(x, y, w, h);
  ctx.setLineDash([]);
}

/** A small price-style label: dark box behind 10 px mono text, middle baseline. */
export function labelBox(ctx: Ctx, x: number, y: number, text: string, color: string): void {
  ctx.font = LABEL_FONT;
  ctx.textBaseline = 'middle';
  ctx.textAlign = 'left';
  const w = ctx.measureText(text).width;
  ctx.fillStyle = LABEL_BG;
  ctx.fillRect(x - 2, y - 7, w + 6, 14);
  ctx.fillStyle = color;
  ctx.fillText(text, x + 1, y + 1);
}

/** A text box 22 px high with its left edge at x, centred on y; returns its width. */
export function textBox(ctx: Ctx, x: number, y: number, text: string, color: string): number {
  ctx.font = TEXT_FONT;
  ctx.textBaseline = 'middle';
  ctx.textAlign = 'left';
  const w = Math.max(24, ctx.measureText(text).width) + 12;
  ctx.fillStyle = TEXT_BG;
  ctx.fillRect(x, y - 11, w, 22);
  ctx.strokeStyle = color;
  ctx.lineWidth = 1;
  ctx.setLineDash([]);
  ctx.strokeRect(x, y - 11, w, 22);
  ctx.fillStyle = color;
  ctx.fillText(text, x + 6, y + 1);
  return w;
}

/** The width textBox would give, for hit tests that have no canvas. */
export function estimateTextBox(text: string): number {
  return Math.max(24, (text.length || 2) * 7) + 12;
}

export function formatChange(v: number): string {
  return (v >= 0 ? '+' : '') + v.toFixed(Math.abs(v) >= 1 ? 2 : 4);
}

export function formatDrawingPrice(p: number): string {
  const a = Math.abs(p);
  return p.toFixed(a >= 1000 ? 1 : a >= 1 ? 2 : 4);
}

export function formatDuration(ms: number): string {
  const s = Math.round(Math.abs(ms) / 1000);
  const days = Math.floor(s / 86_400);
  const hours = Math.floor((s % 86_400) / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  if (days > 0) return hours > 0 ? `${days}d ${hours}h` : `${days}d`;
  if (hours > 0) return minutes > 0 ? `${hours}h ${minutes}m` : `${hours}h`;
  if (minutes > 0) return `${minutes}m`;
  return `${s}s`;
}

/** "+12.50  +0.24%": the change from one price to another and its share of the first. */
export function percentChangeLabel(from: number, to: number): string {
  const d = to - from;
  const pct = from === 0 ? 0 : (d / Math.abs(from)) * 100;
  return `${formatChange(d)}  ${pct >= 0 ? '+' : ''}${pct.toFixed(2)}%`;
}

const HEAD = 5;

/** The line a–b with an arrowhead at both ends. */
export function doubleArrow(ctx: Ctx, style: DrawingStyle, a: Pt, b: Pt): void {
  strokeLine(ctx, style, a, b);
  const head = (tip: Pt, from: Pt) => {
    const len = Math.hypot(tip.x - from.x, tip.y - from.y) || 1;
    const ux = (tip.x - from.x) / len;
    const uy = (tip.y - from.y) / len;
    const bx = tip.x - ux * HEAD;
    const by = tip.y - uy * HEAD;
    const s = 0.55 * HEAD;
    applyStroke(ctx, style, false);
    ctx.beginPath();
    ctx.moveTo(tip.x, tip.y);
    ctx.lineTo(bx - uy * s, by + ux * s);
    ctx.moveTo(tip.x, tip.y);
    ctx.lineTo(bx + uy * s, by - ux * s);
    ctx.stroke();
  };
  head(b, a);
  head(a, b);
}

/** Traces the smoothed path through the points: quadratic pieces between midpoints. */
export function traceSmooth(ctx: Ctx, pts: readonly Pt[]): void {
  ctx.beginPath();
  if (pts.length === 0) return;
  ctx.moveTo(pts[0].x, pts[0].y);
  if (pts.length === 2) {
    ctx.lineTo(pts[1].x, pts[1].y);
    return;
  }
  for (let i = 1; i < pts.length - 1; i++) {
    const m = { x: (pts[i].x + pts[i + 1].x) / 2, y: (pts[i].y + pts[i + 1].y) / 2 };
    ctx.quadraticCurveTo(pts[i].x, pts[i].y, m.x, m.y);
  }
  const last = pts[pts.length - 1];
  ctx.lineTo(last.x, last.y);
}

/** "61.8%": a level as a percentage, a trailing ".0" dropped. */
export function levelPercent(level: number): string {
  return `${(level * 100).toFixed(1).replace(/\.0$/, '')}%`;
}

/** A Fibonacci level's label, 3 px right of the line's start and 2 px above it. */
export function levelLabel(
  ctx: Ctx,
  x: number,
  y: number,
  level: number,
  price: number,
  color: string,
): void {
  ctx.font = LABEL_FONT;
  ctx.textBaseline = 'bottom';
  ctx.textAlign = 'left';
  ctx.fillStyle = color;
  ctx.fillText(`${levelPercent(level)}  ${formatDrawingPrice(price)}`, x + 3, y - 2);
}
