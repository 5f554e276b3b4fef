// Small drawing helpers in whatever space the context is in.

import type { Ctx } from './types';
import { SOLID } from './text';

/** One straight stroke from (x0, y0) to (x1, y1). */
function segment(
  ctx: Ctx,
  x0: number,
  y0: number,
  x1: number,
  y1: number,
  color: string,
  width: number,
  dash: number[],
  alpha: number,
): void {
  ctx.globalAlpha = alpha;
  ctx.strokeStyle = color;
  ctx.lineWidth = width;
  ctx.setLineDash(dash);
  ctx.beginPath();
  ctx.moveTo(x0, y0);
  ctx.lineTo(x1, y1);
  ctx.stroke();
  ctx.globalAlpha = 1;
}

export function hline(
  ctx: Ctx,
  x0: number,
  x1: number,
  y: number,
  color: string,
  width: number,
  dash: number[] = SOLID,
  alpha = 1,
): void {
  segment(ctx, x0, y, x1, y, color, width, dash, alpha);
}

export function vline(
  ctx: Ctx,
  x: number,
  y0: number,
  y1: number,
  color: string,
  width: number,
  dash: number[] = SOLID,
  alpha = 1,
): void {
  segment(ctx, x, y0, x, y1, color, width, dash, alpha);
}

export function fillBox(
  ctx: Ctx,
  x: number,
  y: number,
  w: number,
  h: number,
  color: string,
  alpha = 1,
): void {
  ctx.globalAlpha = alpha;
  ctx.fillStyle = color;
  ctx.fillRect(x, y, w, h);
  ctx.globalAlpha = 1;
}

export function num(v: unknown, fallback: number): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : fallback;
}

export function str(v: unknown, fallback: string): string {
  return typeof v === 'string' && v !== '' ? v : fallback;
}

export function clamp01(v: number): number {
  return Math.min(1, Math.max(0, v));
}
