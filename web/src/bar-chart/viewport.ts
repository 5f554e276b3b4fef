// Which slots are on screen, how zoom, pan and clamping move them, and the vertical scale.

import type { ChartViewport } from './types';

export const DEFAULT_VISIBLE_SLOTS = 200;
const MIN_COUNT = 5;
const EPS = 1e-9;

function slots(total: number): number {
  return Math.max(1, Number.isFinite(total) ? Math.floor(total) : 1);
}

export function defaultViewport(total: number): ChartViewport {
  const n = slots(total);
  const count = Math.min(n, DEFAULT_VISIBLE_SLOTS);
  return { first: n - count, count };
}

export function allViewport(total: number): ChartViewport {
  return { first: 0, count: slots(total) };
}

export function clampViewport(view: ChartViewport, total: number): ChartViewport {
  if (!Number.isFinite(view.first) || !Number.isFinite(view.count)) return allViewport(total);
  const n = slots(total);
  const count = Math.max(Math.min(MIN_COUNT, n), Math.min(n, view.count));
  const first = Math.max(0, Math.min(n - count, view.first));
  return { first, count };
}

function same(a: ChartViewport, b: ChartViewport): boolean {
  return Math.abs(a.first - b.first) <= EPS && Math.abs(a.count - b.count) <= EPS;
}

export function isDefaultView(view: ChartViewport, total: number): boolean {
  return same(clampViewport(view, total), defaultViewport(total));
}

export function isAllView(view: ChartViewport, total: number): boolean {
  return same(clampViewport(view, total), allViewport(total));
}

/** A factor above 1 zooms out; the anchor is a fraction of the plot width that stays put. */
export function zoomViewport(
  view: ChartViewport,
  total: number,
  factor: number,
  anchor: number,
): ChartViewport {
  if (!(factor > 0) || !Number.isFinite(factor)) return clampViewport(view, total);
  const a = Number.isFinite(anchor) ? anchor : 0.5;
  const pivot = view.first + a * view.count;
  const count = clampViewport({ first: view.first, count: view.count * factor }, total).count;
  return clampViewport({ first: pivot - a * count, count }, total);
}

export function panViewport(view: ChartViewport, total: number, delta: number): ChartViewport {
  if (!Number.isFinite(delta)) return clampViewport(view, total);
  return clampViewport({ first: view.first + delta, count: view.count }, total);
}

/** Inclusive slot range to visit; [0, −1] for an empty series. */
export function visibleIndexRange(view: ChartViewport, slotCount: number, margin = 1): [number, number] {
  if (!(slotCount > 0)) return [0, -1];
  const start = Math.max(0, Math.floor(view.first) - margin);
  const end = Math.min(slotCount - 1, Math.ceil(view.first + view.count) + margin);
  return [start, Math.max(start - 1, end)];
}

export function clampVScale(v: number): number {
  if (!Number.isFinite(v)) return 1;
  return Math.max(0.05, Math.min(20, v));
}

/** `dy` is the pointer's downward travel in pixels; a drag of `scale` px multiplies by e. */
export function dragVScale(start: number, dy: number, scale = 180): number {
  if (!Number.isFinite(start) || !Number.isFinite(dy) || !Number.isFinite(scale)) return clampVScale(start);
  return clampVScale(start * Math.exp(dy / scale));
}

export function parseViewport(value: unknown): ChartViewport | undefined {
  if (!value || typeof value !== 'object') return undefined;
  const v = value as Record<string, unknown>;
  const { first, count } = v;
  if (typeof first !== 'number' || typeof count !== 'number') return undefined;
  if (!Number.isFinite(first) || !Number.isFinite(count) || first < 0 || count <= 0) return undefined;
  const vScale = typeof v.vScale === 'number' ? clampVScale(v.vScale) : 1;
  return { first, count, vScale };
}

export function isDefaultStoredView(view: ChartViewport, total: number, vScale: number): boolean {
  return isDefaultView(view, total) && vScale === 1;
}

export function scalePriceRange(
  lo: number,
  hi: number,
  vScale: number,
  log: boolean,
): { lo: number; hi: number } {
  if (vScale === 1 || !Number.isFinite(lo) || !Number.isFinite(hi)) return { lo, hi };
  if (log && lo > 0 && hi > 0) {
    const a = Math.log(lo);
    const b = Math.log(hi);
    const mid = (a + b) / 2;
    const half = ((b - a) / 2) * vScale;
    return { lo: Math.exp(mid - half), hi: Math.exp(mid + half) };
  }
  const mid = (lo + hi) / 2;
  const half = ((hi - lo) / 2) * vScale;
  return { lo: mid - half, hi: mid + half };
}

export function niceStep(span: number): number {
  const t = (Math.abs(span) || 1) / 22;
  const m = 10 ** Math.floor(Math.log10(t));
  const r = t / m;
  return (r < 1.5 ? 1 : r < 3 ? 2 : r < 7 ? 5 : 10) * m;
}
