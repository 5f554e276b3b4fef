// The canvas layer of the drawings: every drawing but the selected one, painted in screen space
// under the plot's clip. The overlay paints it in place, or hands it to a worker (layerWorker.ts)
// so that the raster of many drawings leaves the page's thread free.

import type { ShapeEnv } from './DrawingShape';
import type { ZevirovDrawing } from './model';
import { beginDrawingPass, drawingVisible, paintDrawing } from './paint';

/** The 2-D calls the layer makes, met by both the page's and a worker's canvas contexts. */
export type LayerContext = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export interface LayerFrame {
  env: ShapeEnv;
  /** Size of the layer in CSS pixels and the device pixel ratio. */
  w: number;
  h: number;
  dpr: number;
}

/** The canvas's backing size for a frame; answers whether it had to change. */
export function sizeLayer(canvas: { width: number; height: number }, f: LayerFrame): boolean {
  const w = Math.round(f.w * f.dpr);
  const h = Math.round(f.h * f.dpr);
  if (canvas.width === w && canvas.height === h) return false;
  canvas.width = w;
  canvas.height = h;
  return true;
}

/** Clears the layer and paints the drawings that can show in the plot. */
export function paintLayer(ctx: LayerContext, drawings: readonly ZevirovDrawing[], f: LayerFrame): void {
  const { env, w, h, dpr } = f;
  const { plot } = env;
  const c = ctx as CanvasRenderingContext2D;
  c.setTransform(dpr, 0, 0, dpr, 0, 0);
  c.clearRect(0, 0, w, h);
  c.save();
  c.beginPath();
  c.rect(plot.left, plot.top, plot.right - plot.left, plot.bottom - plot.top);
  c.clip();
  beginDrawingPass(c);
  for (const d of drawings) if (drawingVisible(d, env)) paintDrawing(c, d, env);
  c.restore();
}
