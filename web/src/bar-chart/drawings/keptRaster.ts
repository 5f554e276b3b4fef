// A drawing's pixels kept as a bitmap of its reach inside the plot. Stroking a long freehand
// stroke costs the canvas far more than copying its pixels, so a stroke painted twice with the
// same path, projection, style, transform and opacity is painted once into a bitmap and copied
// from then on. The first paint under a new key goes straight to the canvas: while the view moves
// every frame nothing is kept and nothing extra is painted.
//
// The bitmap is painted on the same device-pixel grid (offset by whole device pixels) with the
// same clip and opacity, so each pixel gets the same coverage; only the last bit of the blend
// onto what lies below may differ.

import type { PlotBounds } from './contract';

type Ctx = CanvasRenderingContext2D;
type Surface = HTMLCanvasElement | OffscreenCanvas;
type Bitmap = Surface | ImageBitmap;
type BitmapCtx = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export interface KeptRaster {
  key: string;
  /** Null until the second paint under the key; 'none' where the reach misses the plot. */
  bitmap: Bitmap | null | 'none';
  x: number;
  y: number;
  pixels: number;
}

/** Device pixels all kept bitmaps may hold together (about 32 MB); the oldest go first. */
const MAX_PIXELS = 8_000_000;
/** A bitmap larger than this is not kept: one drawing would hold too much memory. */
const MAX_ONE = 2_000_000;
const kept = new Set<KeptRaster>();
let keptPixels = 0;

/** Whether bitmaps are used at all; switched off to compare with plain painting. */
let enabled = true;
export function keepRasters(on: boolean): void {
  enabled = on;
  if (!on) for (const r of [...kept]) release(r);
}

/** Lets go of the bitmap kept in `slot`, if any (its path or view is gone). */
export function forgetRaster(slot: { raster?: KeptRaster }): void {
  if (slot.raster) release(slot.raster);
}

function release(r: KeptRaster): void {
  if (!kept.delete(r)) return;
  keptPixels -= r.pixels;
  if (r.bitmap && r.bitmap !== 'none' && 'close' in r.bitmap) r.bitmap.close();
  r.bitmap = null;
  r.pixels = 0;
  // Built again only after another paint under its key.
  r.key = '';
}

function newSurface(w: number, h: number): Surface | null {
  if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(w, h);
  if (typeof document === 'undefined') return null;
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  return c;
}

/**
 * Paints through `paint` (which sets every state it uses) into `ctx`, or copies the pixels kept
 * in `slot` under `key`. `reach` is the box, in the context's units, outside which `paint` leaves
 * nothing; `clip` the plot the context is clipped to.
 */
export function paintKept(
  ctx: Ctx,
  slot: { raster?: KeptRaster },
  key: string,
  reach: PlotBounds,
  clip: PlotBounds,
  paint: (g: Ctx) => void,
): void {
  const t = enabled && typeof ctx.getTransform === 'function' ? ctx.getTransform() : null;
  if (
    !t ||
    t.b !== 0 ||
    t.c !== 0 ||
    t.a <= 0 ||
    t.d <= 0 ||
    ctx.globalCompositeOperation !== 'source-over'
  ) {
    paint(ctx);
    return;
  }
  const full = `${key}|${t.a},${t.d},${t.e},${t.f}|${ctx.globalAlpha}`;
  const r = slot.raster;
  if (!r || r.key !== full) {
    if (r) release(r);
    slot.raster = { key: full, bitmap: null, x: 0, y: 0, pixels: 0 };
    paint(ctx);
    return;
  }
  if (r.bitmap === null && !build(ctx, r, t, reach, clip, paint)) {
    paint(ctx);
    return;
  }
  if (r.bitmap === 'none' || r.bitmap === null) return;
  // Most recently used last.
  kept.delete(r);
  kept.add(r);
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.drawImage(r.bitmap, r.x, r.y);
  ctx.restore();
}

function build(
  ctx: Ctx,
  r: KeptRaster,
  t: DOMMatrix,
  reach: PlotBounds,
  clip: PlotBounds,
  paint: (g: Ctx) => void,
): boolean {
  const x0 = Math.floor(t.a * Math.max(reach.left, clip.left) + t.e);
  const x1 = Math.ceil(t.a * Math.min(reach.right, clip.right) + t.e);
  const y0 = Math.floor(t.d * Math.max(reach.top, clip.top) + t.f);
  const y1 = Math.ceil(t.d * Math.min(reach.bottom, clip.bottom) + t.f);
  if (!(x1 > x0 && y1 > y0)) {
    r.bitmap = 'none';
    return true;
  }
  const w = x1 - x0;
  const h = y1 - y0;
  if (w * h > MAX_ONE) return false;
  const bitmap = newSurface(w, h);
  const g = bitmap?.getContext('2d') as BitmapCtx | null | undefined;
  if (!bitmap || !g) return false;
  g.setTransform(t.a, 0, 0, t.d, t.e - x0, t.f - y0);
  g.beginPath();
  g.rect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
  g.clip();
  g.globalAlpha = ctx.globalAlpha;
  paint(g as Ctx);
  // An offscreen canvas is copied whole each time it is drawn; the picture taken from it is not.
  r.bitmap = 'transferToImageBitmap' in bitmap ? bitmap.transferToImageBitmap() : bitmap;
  r.x = x0;
  r.y = y0;
  r.pixels = w * h;
  kept.add(r);
  keptPixels += r.pixels;
  for (const old of kept) {
    if (keptPixels <= MAX_PIXELS) break;
    if (old !== r) release(old);
  }
  return true;
}
