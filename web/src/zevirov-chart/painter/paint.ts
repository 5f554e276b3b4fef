// One frame of the multi-day profile chart.

import { currentPriceLine, type DisplayOptions } from '../display';
import { axisMetrics, layoutGroups, multiViewMargins, type DayGroup } from '../layout';
import type { Camera } from '../camera';
import type { ChartTheme } from '../themes';
import { paintColumn } from './column';
import { paintBalanceAreas, paintFullReferences, paintReferences, paintZones } from './content';
import { keepBase, restoreBase, type FrameBaseCache } from './baseCache';
import { hline } from './draw';
import { sharedBatcher, sharedFooter, type Frame } from './frame';
import { paintLevelDrawings } from './levelDrawings';
import {
  paintAxis,
  paintCvd,
  paintDateLabels,
  paintFooter,
  paintLegend,
  paintPriceBox,
  paintRayLabels,
  paintRays,
  paintRollMarks,
  paintSetBars,
} from './screen';
import { paintSideProfile, type Plot } from './sides';
import { FONT_STACK } from './text';
import type {
  BalanceArea,
  BalanceStyle,
  CvdView,
  Ctx,
  IbCone,
  LevelDrawing,
  LiveTail,
  OpeningGap,
  RayRecord,
  ReferenceLine,
  RollMark,
  SideProfile,
  VwapView,
  ZoneBand,
} from './types';

/** Columns this far outside the view (content units) are still painted, for marks that reach past them. */
const COLUMN_SLACK = 4;
const NONE: readonly never[] = Object.freeze([]);

const frame: Frame = {
  ctx: null as unknown as Ctx,
  theme: null as unknown as ChartTheme,
  options: null as unknown as DisplayOptions,
  scale: 1,
  tx: 0,
  ty: 0,
  pxp: 1,
  vScale: 1,
  now: 0,
  currentPrice: null,
  batcher: sharedBatcher,
  xMin: 0,
  xMax: 0,
  pLow: 0,
  pHigh: 0,
  gaps: NONE,
  ibCone: null,
  liveTail: null,
  vwapView: null,
  footer: sharedFooter,
};

const plot: Plot = { left: 0, right: 0, top: 0, bottom: 0 };
const FRAME_FONT = `10px ${FONT_STACK}`;

function resetFooter(): void {
  sharedFooter.names.length = 0;
  sharedFooter.kinds.length = 0;
  sharedFooter.count = 0;
}

/**
 * Draws one whole frame. The context must already be scaled to device pixels;
 * every length here is in CSS pixels (screen) or content units (inside the
 * camera transform).
 */
export function paintZevirovChart(
  ctx: Ctx,
  groups: readonly DayGroup[],
  options: DisplayOptions,
  width: number,
  height: number,
  theme: ChartTheme,
  camera: Camera,
  pxp: number,
  vScale = 1,
  references: readonly ReferenceLine[] = NONE,
  zones: readonly ZoneBand[] = NONE,
  showLegend = true,
  virginRays: readonly RayRecord[] = NONE,
  levelDrawings: readonly LevelDrawing[] = NONE,
  weakRays: readonly RayRecord[] = NONE,
  currentPrice: number | null = null,
  gaps: readonly OpeningGap[] = NONE,
  cumulative: SideProfile | null = null,
  cumulative2: SideProfile | null = null,
  ibCone: IbCone | null = null,
  liveTail: LiveTail | null = null,
  balanceOverlay: readonly BalanceArea[] = NONE,
  balanceStyle: BalanceStyle | null = null,
  vwapView: VwapView | null = null,
  rollMarks: readonly RollMark[] = NONE,
  cvdView: CvdView | null = null,
  baseCache: FrameBaseCache | null = null,
): void {
  ctx.font = FRAME_FONT;
  ctx.globalAlpha = 1;
  const layout = layoutGroups(groups, options);
  if (layout.cols.length === 0 || !Number.isFinite(layout.priceMin) || !Number.isFinite(layout.priceMax)) {
    clearFrame(ctx, width, height, theme);
    if (baseCache) baseCache.key = null;
    return;
  }

  const config = layout.cols[0].zevirov.config;
  const precision = config.pricePrecision;
  const tick = config.tickSize;
  const margins = multiViewMargins(options.dateAxis);
  const axis = axisMetrics(camera.scale, options.priceAxisScale, layout.priceMax, precision, margins.axis);
  plot.left = margins.left;
  plot.right = width - axis.width;
  plot.top = margins.top;
  plot.bottom = height - margins.bottom;
  const { scale, tx, ty } = camera;
  const price = typeof currentPrice === 'number' && Number.isFinite(currentPrice) ? currentPrice : null;

  const f = frame;
  f.ctx = ctx;
  f.theme = theme;
  f.options = options;
  f.scale = scale;
  f.tx = tx;
  f.ty = ty;
  f.pxp = pxp;
  f.vScale = vScale;
  f.now = Date.now();
  f.currentPrice = price;
  f.xMin = (plot.left - tx) / scale - COLUMN_SLACK;
  f.xMax = (plot.right - tx) / scale + COLUMN_SLACK;
  f.pHigh = (ty - plot.top) / (pxp * scale);
  f.pLow = (ty - plot.bottom) / (pxp * scale);
  f.gaps = gaps;
  f.ibCone = ibCone;
  f.liveTail = liveTail;
  f.vwapView = vwapView;
  sharedBatcher.clear();
  resetFooter();

  // The lower layers come back from the cache when nothing they paint from changed; a live
  // price or tail paints by the clock, so those frames paint whole.
  const lowerKey: readonly unknown[] | null =
    baseCache && price === null && !liveTail
      ? ([width, height, groups, options, theme, scale, tx, ty, pxp, vScale] as unknown[]).concat([
          references,
          zones,
          gaps,
          cumulative,
          cumulative2,
          ibCone,
          balanceOverlay,
          balanceStyle,
          vwapView,
        ])
      : null;
  const base = baseCache && lowerKey ? restoreBase(baseCache, ctx, lowerKey, sharedFooter) : 'miss';
  if (base === 'hit') ctx.fillStyle = theme.bg;
  else {
    clearFrame(ctx, width, height, theme);
    paintBase(
      f,
      layout,
      plot,
      options,
      price,
      pxp,
      scale,
      tx,
      ty,
      references,
      zones,
      cumulative,
      cumulative2,
      balanceOverlay,
      balanceStyle,
    );
    if (base === 'repeat' && baseCache) keepBase(baseCache, ctx, sharedFooter);
  }

  ctx.save();
  ctx.beginPath();
  ctx.rect(plot.left, plot.top, plot.right - plot.left, plot.bottom - plot.top);
  ctx.clip();
  const rays = paintRays(f, layout, virginRays, weakRays, plot);
  if (references.length > 0) paintFullReferences(f, references, plot);
  ctx.restore();

  paintAxis(f, plot, axis, height, tick, precision);
  paintPriceBox(f, plot, axis, precision);
  paintDateLabels(f, layout, plot, axis.k);
  paintSetBars(f, layout, plot);
  const cvdTop = paintCvd(f, layout, cvdView, plot);
  paintFooter(f, plot, cvdTop);
  paintRollMarks(f, layout, rollMarks, plot);
  if (showLegend) paintLegend(f, layout, plot);
  paintRayLabels(f, rays, plot);

  if (levelDrawings.length > 0) {
    ctx.save();
    ctx.beginPath();
    ctx.rect(plot.left, plot.top, plot.right - plot.left, plot.bottom - plot.top);
    ctx.clip();
    paintLevelDrawings(f, levelDrawings, plot, axis.k, precision);
    ctx.restore();
  }
  ctx.setLineDash([]);
  ctx.globalAlpha = 1;
}

function clearFrame(ctx: Ctx, width: number, height: number, theme: ChartTheme): void {
  // Clearing the whole canvas also lets the browser drop what the last frame recorded.
  ctx.clearRect(0, 0, width, height);
  ctx.fillStyle = theme.bg;
  ctx.fillRect(0, 0, width, height);
}

/** The layers under the rays: side profiles, the live price line, areas, zones, references, columns. */
function paintBase(
  f: Frame,
  layout: ReturnType<typeof layoutGroups>,
  plot: Plot,
  options: DisplayOptions,
  price: number | null,
  pxp: number,
  scale: number,
  tx: number,
  ty: number,
  references: readonly ReferenceLine[],
  zones: readonly ZoneBand[],
  cumulative: SideProfile | null,
  cumulative2: SideProfile | null,
  balanceOverlay: readonly BalanceArea[],
  balanceStyle: BalanceStyle | null,
): void {
  const { ctx } = f;
  ctx.save();
  ctx.beginPath();
  ctx.rect(plot.left, plot.top, plot.right - plot.left, plot.bottom - plot.top);
  ctx.clip();
  if (cumulative) paintSideProfile(f, cumulative, plot);
  if (cumulative2) paintSideProfile(f, cumulative2, plot);
  const line = currentPriceLine(options);
  if (price !== null && !line.hidden) {
    hline(
      ctx,
      plot.left,
      plot.right,
      -price * pxp * scale + ty,
      line.color,
      line.width,
      line.dash as number[],
    );
  }

  ctx.translate(tx, ty);
  ctx.scale(scale, scale);
  if (balanceOverlay.length > 0) paintBalanceAreas(f, layout, balanceOverlay, balanceStyle);
  if (zones.length > 0) paintZones(f, layout, zones);
  if (references.length > 0) paintReferences(f, layout, references);
  for (const col of layout.cols) {
    if (col.x + col.w < f.xMin || col.x > f.xMax) continue;
    paintColumn(f, col);
  }
  sharedBatcher.flush(ctx);
  ctx.restore();
}
