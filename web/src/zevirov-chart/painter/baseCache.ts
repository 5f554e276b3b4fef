// The frame's lower layers (background, side profiles, zones and references under the columns,
// the columns) kept as a bitmap: a frame whose lower inputs are those of the frames before it
// copies them back and paints only the layers above (rays, full-width lines, axes, labels).
// The copy is taken once two frames in a row share the lower inputs, so a run of frames that
// each change them (a colour drag) pays nothing for it.
import type { FooterState } from './frame';
import type { Ctx } from './types';

export interface FrameBaseCache {
  /** The lower inputs of the last frame, and whether the bitmap holds them. */
  key: readonly unknown[] | null;
  held: boolean;
  canvas: HTMLCanvasElement | null;
  footer: FooterState;
}

export function frameBaseCache(): FrameBaseCache {
  return { key: null, held: false, canvas: null, footer: { names: [], kinds: [], cells: [], count: 0 } };
}

function isPlainRecord(v: unknown): v is Record<string, unknown> {
  if (v === null || typeof v !== 'object' || Array.isArray(v)) return false;
  const proto = Object.getPrototypeOf(v);
  return proto === Object.prototype || proto === null;
}

/** Lists of plain records (reference lines, zones) compare by their items' fields. */
function sameEntry(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (Object.is(x, y)) continue;
    if (!isPlainRecord(x) || !isPlainRecord(y)) return false;
    const keys = Object.keys(x);
    if (keys.length !== Object.keys(y).length) return false;
    for (const k of keys) {
      const u = x[k];
      const v = y[k];
      if (Object.is(u, v)) continue;
      // Dash patterns and card lines: short arrays of plain values.
      if (!Array.isArray(u) || !Array.isArray(v) || u.length !== v.length) return false;
      for (let j = 0; j < u.length; j++) if (!Object.is(u[j], v[j])) return false;
    }
  }
  return true;
}

function sameKey(a: readonly unknown[] | null, b: readonly unknown[]): boolean {
  if (!a || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (!sameEntry(a[i], b[i])) return false;
  return true;
}

function copyFooter(from: FooterState, to: FooterState): void {
  to.names.length = 0;
  to.names.push(...from.names);
  to.kinds.length = 0;
  to.kinds.push(...from.kinds);
  to.count = from.count;
  for (let i = 0; i < from.count; i++) {
    const c = from.cells[i];
    const d = (to.cells[i] ??= { x: 0, w: 0, texts: [], colors: [] });
    d.x = c.x;
    d.w = c.w;
    d.texts = [...c.texts];
    d.colors = [...c.colors];
  }
}

function canvasOf(ctx: Ctx): HTMLCanvasElement | null {
  const c = (ctx as Partial<CanvasRenderingContext2D>).canvas;
  return typeof HTMLCanvasElement !== 'undefined' && c instanceof HTMLCanvasElement ? c : null;
}

/**
 * Puts the kept lower layers back when `key` matches them ("hit"); else the frame paints them
 * itself, and keeps them when the frame before had the same ones ("repeat").
 */
export function restoreBase(
  cache: FrameBaseCache,
  ctx: Ctx,
  key: readonly unknown[],
  footer: FooterState,
): 'hit' | 'repeat' | 'miss' {
  const canvas = canvasOf(ctx);
  if (canvas === null || !sameKey(cache.key, key)) {
    cache.key = key;
    cache.held = false;
    return 'miss';
  }
  if (!cache.held || !cache.canvas) return 'repeat';
  if (cache.canvas.width !== canvas.width || cache.canvas.height !== canvas.height) {
    cache.held = false;
    return 'repeat';
  }
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = 'copy';
  ctx.drawImage(cache.canvas, 0, 0);
  ctx.restore();
  copyFooter(cache.footer, footer);
  return 'hit';
}

/** Keeps the lower layers just painted. */
export function keepBase(cache: FrameBaseCache, ctx: Ctx, footer: FooterState): void {
  const canvas = canvasOf(ctx);
  if (!canvas) return;
  const keep = (cache.canvas ??= document.createElement('canvas'));
  if (keep.width !== canvas.width) keep.width = canvas.width;
  if (keep.height !== canvas.height) keep.height = canvas.height;
  const k = keep.getContext('2d', { alpha: false });
  if (!k) return;
  k.setTransform(1, 0, 0, 1, 0, 0);
  k.globalCompositeOperation = 'copy';
  k.drawImage(canvas, 0, 0);
  copyFooter(footer, cache.footer);
  cache.held = true;
}
