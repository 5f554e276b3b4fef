// Camera of the profile chart: the fits, zoom limits, re-anchoring on new data
// and auto-centring. A content point (x, price) is drawn at
// (x × scale + tx, −price × pxp × scale + ty).

import type { ChartLayout, GroupSpan, Margins } from './layout';

export interface Camera {
  scale: number;
  tx: number;
  ty: number;
}

export interface DayAnchor {
  date: string;
  x0: number;
}

/** Limits of every zoom gesture and of the partial fits. */
export const ZOOM_MIN = 0.02;
export const ZOOM_MAX = 60;
/**
 * `fitAll` may go below `ZOOM_MIN` so that a very long history still shows
 * whole; this floor only keeps the scale positive.
 */
export const FIT_ALL_MIN_SCALE = 0.01;
export const RECENT_DAYS = 5;

function clamp(v: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, v));
}

export function clampZoom(scale: number): number {
  return clamp(scale, ZOOM_MIN, ZOOM_MAX);
}

/**
 * Zooms by `factor` about a screen point. A scale already below the limit
 * (after a fit of everything) does not zoom out further, and is not pushed in.
 */
export function zoomCamera(camera: Camera, factor: number, sx: number, sy: number): Camera {
  let next = camera.scale * factor;
  if (factor < 1 && camera.scale < ZOOM_MIN) next = camera.scale;
  else next = clamp(next, Math.min(ZOOM_MIN, camera.scale), ZOOM_MAX);
  if (next === camera.scale) return camera;
  const r = next / camera.scale;
  return { scale: next, tx: sx - (sx - camera.tx) * r, ty: sy - (sy - camera.ty) * r };
}

interface Plot {
  left: number;
  top: number;
  w: number;
  h: number;
}

function plotOf(width: number, height: number, m: Margins): Plot {
  return { left: m.left, top: m.top, w: width - m.axis - m.left, h: height - m.top - m.bottom };
}

function ratio(a: number, b: number): number {
  const r = a / b;
  return Number.isFinite(r) && r > 0 ? r : Infinity;
}

function centredTy(plot: Plot, lo: number, hi: number, pxp: number, scale: number): number {
  const mid = Number.isFinite(lo) && Number.isFinite(hi) ? (lo + hi) / 2 : 0;
  return plot.top + plot.h / 2 + mid * pxp * scale;
}

/** Everything in view, centred both ways. */
export function fitAll(
  layout: ChartLayout,
  width: number,
  height: number,
  pxp: number,
  margins: Margins,
): Camera {
  const plot = plotOf(width, height, margins);
  const span = (layout.priceMax - layout.priceMin) * pxp;
  const fit = Math.min(ratio(plot.w, layout.totalW), ratio(plot.h, span));
  const scale = Number.isFinite(fit) ? Math.max(FIT_ALL_MIN_SCALE, 0.96 * fit) : 1;
  return {
    scale,
    tx: plot.left + (plot.w - layout.totalW * scale) / 2,
    ty: centredTy(plot, layout.priceMin, layout.priceMax, pxp, scale),
  };
}

function priceRange(layout: ChartLayout, x0: number, x1: number): [number, number] {
  let lo = Infinity;
  let hi = -Infinity;
  for (const c of layout.cols) {
    if (c.x + c.w < x0 || c.x > x1) continue;
    const z = c.zevirov;
    if (Number.isFinite(z.rangeLow) && z.rangeLow < lo) lo = z.rangeLow;
    if (Number.isFinite(z.rangeHigh) && z.rangeHigh > hi) hi = z.rangeHigh;
  }
  return [lo, hi];
}

function fitSpan(
  layout: ChartLayout,
  x0: number,
  x1: number,
  width: number,
  height: number,
  pxp: number,
  margins: Margins,
  alignRight: boolean,
): Camera | null {
  const plot = plotOf(width, height, margins);
  const [lo, hi] = priceRange(layout, x0, x1);
  const span = (hi - lo) * pxp;
  if (!Number.isFinite(span) || span < 0) return null;
  const fit = Math.min(ratio(plot.w, x1 - x0), ratio(plot.h, span));
  if (!Number.isFinite(fit)) return null;
  const scale = clampZoom(0.94 * fit);
  const tx = alignRight
    ? plot.left + plot.w - x1 * scale
    : plot.left + (plot.w - (x1 - x0) * scale) / 2 - x0 * scale;
  return { scale, tx, ty: centredTy(plot, lo, hi, pxp, scale) };
}

/** The last five day groups, their right edge on the plot's right edge; everything when there are no more. */
export function fitRecent(
  layout: ChartLayout,
  width: number,
  height: number,
  pxp: number,
  margins: Margins,
): Camera {
  const days = layout.groupSpans.filter((s) => !s.comp);
  if (days.length <= RECENT_DAYS) return fitAll(layout, width, height, pxp, margins);
  const recent = days.slice(-RECENT_DAYS);
  let x0 = Infinity;
  let x1 = -Infinity;
  for (const s of recent) {
    x0 = Math.min(x0, s.x0);
    x1 = Math.max(x1, s.x1);
  }
  return (
    fitSpan(layout, x0, x1, width, height, pxp, margins, true) ?? fitAll(layout, width, height, pxp, margins)
  );
}

/** One day group centred both ways; the recent fit when that date has no group. */
export function fitDay(
  layout: ChartLayout,
  date: string,
  width: number,
  height: number,
  pxp: number,
  margins: Margins,
): Camera {
  const day = layout.groupSpans.find((s) => !s.comp && s.date === date);
  const cam = day ? fitSpan(layout, day.x0, day.x1, width, height, pxp, margins, false) : null;
  return cam ?? fitRecent(layout, width, height, pxp, margins);
}

/** Chart date "M/D/YY" or "M/D/YYYY" as a sortable number, NaN when malformed. */
export function chartDateOrdinal(date: string | undefined): number {
  const m = /^(\d{1,2})\/(\d{1,2})\/(\d{2}|\d{4})$/.exec(date ?? '');
  if (!m) return NaN;
  const y = m[3].length === 2 ? 2000 + Number(m[3]) : Number(m[3]);
  return y * 10_000 + Number(m[1]) * 100 + Number(m[2]);
}

function datedDays(layout: ChartLayout): GroupSpan[] {
  return layout.groupSpans.filter((s) => !s.comp && !!s.date);
}

/** The dated day at the plot's horizontal centre (or the nearest one), with its content x. */
export function centreDay(
  layout: ChartLayout,
  camera: Camera,
  width: number,
  margins: Pick<Margins, 'left' | 'axis'> = { left: 8, axis: 60 },
): DayAnchor | null {
  const cx = (margins.left + width - margins.axis) / 2;
  const x = (cx - camera.tx) / camera.scale;
  let best: GroupSpan | null = null;
  let bestD = Infinity;
  for (const s of datedDays(layout)) {
    const d = x < s.x0 ? s.x0 - x : x > s.x1 ? x - s.x1 : 0;
    if (d < bestD) {
      bestD = d;
      best = s;
    }
  }
  return best ? { date: best.date as string, x0: best.x0 } : null;
}

export type CameraAction = 'refit' | 'reanchor' | 'keep';

/** What new data does to a camera: an automatic fit refits, a user camera keeps its day in place. */
export function cameraAction(cameraFromFit: boolean, anchor: DayAnchor | null | undefined): CameraAction {
  if (cameraFromFit) return 'refit';
  return anchor ? 'reanchor' : 'keep';
}

/** The camera moved so the anchor's day keeps its screen position; null when nothing moves. */
export function reanchorCamera(camera: Camera, anchor: DayAnchor, layout: ChartLayout): Camera | null {
  const days = datedDays(layout);
  let span = days.find((s) => s.date === anchor.date);
  if (!span) {
    const want = chartDateOrdinal(anchor.date);
    if (!Number.isFinite(want)) return null;
    let before: GroupSpan | undefined;
    let beforeAt = -Infinity;
    let after: GroupSpan | undefined;
    let afterAt = Infinity;
    for (const s of days) {
      const at = chartDateOrdinal(s.date);
      if (!Number.isFinite(at)) continue;
      if (at < want && at > beforeAt) {
        before = s;
        beforeAt = at;
      } else if (at > want && at < afterAt) {
        after = s;
        afterAt = at;
      }
    }
    span = before ?? after;
  }
  if (!span) return null;
  const dx = (anchor.x0 - span.x0) * camera.scale;
  if (dx === 0) return null;
  return { scale: camera.scale, tx: camera.tx + dx, ty: camera.ty };
}

/** ty that keeps the current price near the target line; the same ty while within a sixth of the plot. */
export function autoCentreTy(
  camera: Camera,
  price: number,
  pxp: number,
  plotTop: number,
  plotHeight: number,
  bias: number,
): number {
  const target = plotTop + clamp(Number.isFinite(bias) ? bias : 0.5, 0, 1) * plotHeight;
  const y = -price * pxp * camera.scale + camera.ty;
  if (Math.abs(y - target) <= plotHeight / 6) return camera.ty;
  return target + price * pxp * camera.scale;
}

/** tx that puts the layout's right end `rightPct` of the plot width left of the plot's right edge. */
export function autoCentreTx(
  camera: Camera,
  totalW: number,
  plotRight: number,
  plotWidth: number,
  rightPct: number,
): number {
  return (
    plotRight - clamp(Number.isFinite(rightPct) ? rightPct : 0, 0, 0.9) * plotWidth - totalW * camera.scale
  );
}

/** Camera and anchor memories per chart key; they outlive chart components for the page's lifetime. */
export const cameraRegistry = new Map<string, Camera>();
export const anchorRegistry = new Map<string, DayAnchor>();

/** Memory key of a chart's camera: its camera key and the data set it shows. */
export function cameraMemoryKey(camKey: string, datasetKey?: string | null): string {
  return `${camKey}|${datasetKey ?? ''}`;
}
