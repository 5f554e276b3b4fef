// Freehand strokes as the canvas is given them: the smoothed path (quadratic pieces between
// midpoints) with each piece that is straight to within a fraction of a device pixel written as
// a line, runs of such lines written as one, and the pieces that cannot reach the plot left out.
// A stroke of thousands of points sampled along bars becomes a few hundred pieces, which the
// canvas strokes and rasterises far faster, with the same pixels.

import type { PlotBounds, Pt } from './contract';

export const MOVE = 0;
export const LINE = 1;
export const QUAD = 2;

/** Path commands: MOVE x y, LINE x y, QUAD cx cy x y, one after another. */
export type PathCommands = number[];

/** Longest run of lines checked as one; a longer run starts a new line where it stopped. */
const MAX_RUN = 64;

/**
 * The smoothed path through `pts` (as `traceSmooth` traces it) as commands. `tol` is how far a
 * piece may stand from the straight line it becomes; with `view`, pieces whose reach (the piece's
 * hull grown by `margin`) misses it are left out, and the path starts again at the next piece in it.
 */
export function smoothCommands(pts: readonly Pt[], tol: number, view?: PlotBounds, margin = 0): PathCommands {
  const out: PathCommands = [];
  const n = pts.length;
  if (n === 0) return out;
  if (n === 1) {
    if (!view || reaches(view, margin, pts[0].x, pts[0].y, pts[0].x, pts[0].y, pts[0].x, pts[0].y))
      out.push(MOVE, pts[0].x, pts[0].y);
    return out;
  }
  // A quad whose control point stands d from its chord stands d / 2 from it at most; a run of
  // such chords merged into one line may stand another tol / 2 from it.
  const tol2 = tol * tol;
  const runTol2 = tol2 / 4;
  // The pen: where the last written command ended, and whether the path is open there.
  let open = false;
  // The line being gathered: from (rx, ry) through the ends in `run` to its last end.
  let inRun = false;
  let rx = 0;
  let ry = 0;
  const run: number[] = [];
  const flush = () => {
    if (!inRun) return;
    out.push(LINE, run[run.length - 2], run[run.length - 1]);
    inRun = false;
    run.length = 0;
  };
  const start = (x: number, y: number) => {
    if (open) return;
    out.push(MOVE, x, y);
    open = true;
  };
  const line = (sx: number, sy: number, ex: number, ey: number) => {
    if (inRun && run.length < MAX_RUN * 2 && straightThrough(rx, ry, run, ex, ey, runTol2)) {
      run.push(ex, ey);
      return;
    }
    flush();
    start(sx, sy);
    inRun = true;
    rx = sx;
    ry = sy;
    run.push(ex, ey);
  };
  const skip = () => {
    flush();
    open = false;
  };
  let sx = pts[0].x;
  let sy = pts[0].y;
  const last = pts[n - 1];
  if (n > 2)
    for (let i = 1; i < n - 1; i++) {
      const cx = pts[i].x;
      const cy = pts[i].y;
      const ex = (cx + pts[i + 1].x) / 2;
      const ey = (cy + pts[i + 1].y) / 2;
      if (view && !reaches(view, margin, sx, sy, cx, cy, ex, ey)) skip();
      else if (onSegment(sx, sy, cx, cy, ex, ey, tol2)) line(sx, sy, ex, ey);
      else {
        flush();
        start(sx, sy);
        out.push(QUAD, cx, cy, ex, ey);
      }
      sx = ex;
      sy = ey;
    }
  if (view && !reaches(view, margin, sx, sy, sx, sy, last.x, last.y)) skip();
  else line(sx, sy, last.x, last.y);
  flush();
  return out;
}

/** Whether the hull of the three points, grown by `m`, meets the view. */
function reaches(
  v: PlotBounds,
  m: number,
  ax: number,
  ay: number,
  bx: number,
  by: number,
  cx: number,
  cy: number,
) {
  return (
    Math.max(ax, bx, cx) >= v.left - m &&
    Math.min(ax, bx, cx) <= v.right + m &&
    Math.max(ay, by, cy) >= v.top - m &&
    Math.min(ay, by, cy) <= v.bottom + m
  );
}

/** Whether c lies within √tol2 of the segment s–e and between its ends: the quad s, c, e is near that segment. */
function onSegment(sx: number, sy: number, cx: number, cy: number, ex: number, ey: number, tol2: number) {
  const dx = ex - sx;
  const dy = ey - sy;
  const len2 = dx * dx + dy * dy;
  const px = cx - sx;
  const py = cy - sy;
  if (len2 === 0) return px * px + py * py <= tol2;
  const t = (px * dx + py * dy) / len2;
  if (t < 0 || t > 1) return false;
  const cross = px * dy - py * dx;
  return (cross * cross) / len2 <= tol2;
}

/**
 * Whether the line from (rx, ry) to (ex, ey) passes within √tol2 of every end in `run`, each
 * further along it than the one before: the run and the new piece are one line.
 */
function straightThrough(rx: number, ry: number, run: number[], ex: number, ey: number, tol2: number) {
  const dx = ex - rx;
  const dy = ey - ry;
  const len2 = dx * dx + dy * dy;
  if (len2 === 0) return false;
  let prev = 0;
  for (let k = 0; k < run.length; k += 2) {
    const px = run[k] - rx;
    const py = run[k + 1] - ry;
    const t = (px * dx + py * dy) / len2;
    if (t < prev || t > 1) return false;
    const cross = px * dy - py * dx;
    if ((cross * cross) / len2 > tol2) return false;
    prev = t;
  }
  return true;
}

type PathSink = Pick<CanvasRenderingContext2D, 'moveTo' | 'lineTo' | 'quadraticCurveTo'>;

export function traceCommands(ctx: CanvasRenderingContext2D, c: PathCommands): void {
  ctx.beginPath();
  writeCommands(ctx, c);
}

/** The commands as a path object the canvas strokes without tracing them again; null where there is none. */
export function pathOf(c: PathCommands): Path2D | null {
  if (typeof Path2D !== 'function' || typeof Path2D.prototype.quadraticCurveTo !== 'function') return null;
  const p = new Path2D();
  writeCommands(p, c);
  return p;
}

function writeCommands(ctx: PathSink, c: PathCommands): void {
  for (let i = 0; i < c.length;) {
    const op = c[i];
    if (op === QUAD) {
      ctx.quadraticCurveTo(c[i + 1], c[i + 2], c[i + 3], c[i + 4]);
      i += 5;
    } else {
      if (op === MOVE) ctx.moveTo(c[i + 1], c[i + 2]);
      else ctx.lineTo(c[i + 1], c[i + 2]);
      i += 3;
    }
  }
}

/** The box the commands' points and control points lie in, grown by `margin`; null for none. */
export function commandsBox(c: PathCommands, margin: number): PlotBounds | null {
  let left = Infinity;
  let right = -Infinity;
  let top = Infinity;
  let bottom = -Infinity;
  for (let i = 0; i < c.length;) {
    const n = c[i] === QUAD ? 4 : 2;
    for (let k = i + 1; k <= i + n; k += 2) {
      const x = c[k];
      const y = c[k + 1];
      if (x < left) left = x;
      if (x > right) right = x;
      if (y < top) top = y;
      if (y > bottom) bottom = y;
    }
    i += n + 1;
  }
  if (!(right >= left)) return null;
  return { left: left - margin, right: right + margin, top: top - margin, bottom: bottom + margin };
}

/** Device pixels per CSS pixel of the context's transform (1 where it gives none). */
export function deviceScale(ctx: CanvasRenderingContext2D): number {
  const t = ctx.getTransform?.();
  return (t && Math.max(Math.hypot(t.a, t.b), Math.hypot(t.c, t.d))) || 1;
}
