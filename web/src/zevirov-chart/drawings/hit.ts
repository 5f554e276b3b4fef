// Which horizontal line of the level list lies under the pointer, for dragging and the menu.

import type { Camera } from '../camera';
import type { LevelDrawing } from '../painter';
import { yOfPrice } from '../component/view';

/** A horizontal-line drawing of the level list, as the chart drags it. */
export interface ChartLevelDrawing extends LevelDrawing {
  id: string;
  points: readonly { price: number; xf?: number }[];
  locked?: boolean;
  hidden?: boolean;
}

/**
 * The visible `hline` drawing whose screen y is nearest `y` within 5 px (a
 * later one wins a tie); `forDrag` skips locked lines.
 */
export function nearestHline(
  drawings: readonly ChartLevelDrawing[] | undefined,
  y: number,
  camera: Camera,
  pxp: number,
  forDrag: boolean,
  reach = 5,
): ChartLevelDrawing | null {
  if (!drawings) return null;
  let best: ChartLevelDrawing | null = null;
  let bestD = Infinity;
  for (const d of drawings) {
    if (d.tool !== 'hline' || d.hidden || (forDrag && d.locked)) continue;
    const p = d.points[0]?.price;
    if (typeof p !== 'number' || !Number.isFinite(p)) continue;
    const dist = Math.abs(yOfPrice(p, camera, pxp) - y);
    if (dist <= reach && dist <= bestD) {
      best = d;
      bestD = dist;
    }
  }
  return best;
}

function distToSegment(px: number, py: number, ax: number, ay: number, bx: number, by: number): number {
  const dx = bx - ax;
  const dy = by - ay;
  const len2 = dx * dx + dy * dy;
  const t = len2 > 0 ? Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / len2)) : 0;
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}

export interface HitEnv {
  cam: Camera;
  pxp: number;
  plot: { left: number; right: number };
}

/**
 * Whether the pointer at (x, y) is on the drawing's hit area: lines and strokes within half
 * their hit width (10 px, 12 px for freehand), a line to the plot's right edge for horizontal
 * lines and price notes, and for everything else the box from 6 px left of and 14 px above the
 * points to 74 px right of and 8 px below them.
 */
export function onDrawing(d: ZevirovDrawingLike, x: number, y: number, env: HitEnv): boolean {
  const pts = d.points.map((p) => ({
    x: p.xf * env.cam.scale + env.cam.tx,
    y: -p.price * env.pxp * env.cam.scale + env.cam.ty,
  }));
  const p0 = pts[0];
  if (!p0) return false;
  if (d.tool === 'hline' || d.tool === 'hray' || d.tool === 'priceNote') {
    const x0 = d.tool === 'hline' ? env.plot.left : p0.x;
    return x >= x0 && x <= env.plot.right && Math.abs(y - p0.y) <= 5;
  }
  if (d.tool === 'trendline' || d.tool === 'ray' || d.tool === 'arrow') {
    const p1 = pts[1] ?? p0;
    return distToSegment(x, y, p0.x, p0.y, p1.x, p1.y) <= 5;
  }
  if (d.tool === 'pen' || d.tool === 'highlighter') {
    for (let i = 1; i < pts.length; i++) {
      if (distToSegment(x, y, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y) <= 6) return true;
    }
    return pts.length === 1 && Math.hypot(x - p0.x, y - p0.y) <= 6;
  }
  let x0 = Infinity;
  let x1 = -Infinity;
  let y0 = Infinity;
  let y1 = -Infinity;
  for (const p of pts) {
    x0 = Math.min(x0, p.x);
    x1 = Math.max(x1, p.x);
    y0 = Math.min(y0, p.y);
    y1 = Math.max(y1, p.y);
  }
  return x >= x0 - 6 && x <= x1 + 74 && y >= y0 - 14 && y <= y1 + 8;
}

interface ZevirovDrawingLike {
  tool: string;
  points: readonly { xf: number; price: number }[];
  hidden?: boolean;
}

/** The topmost visible drawing under the pointer (the latest drawn wins). */
export function drawingAt<D extends ZevirovDrawingLike>(
  list: readonly D[],
  x: number,
  y: number,
  env: HitEnv,
): D | null {
  for (let i = list.length - 1; i >= 0; i--) {
    const d = list[i];
    if (!d.hidden && onDrawing(d, x, y, env)) return d;
  }
  return null;
}
