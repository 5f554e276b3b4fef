// The main layer of a bar chart: background, price grid, time axis, the chart type's renderer,
// overlays, session levels, join line, last price, panes, notices and the legend, in that order.

import { modeColor, parseColor } from '../../zevirov-chart/colors';
import { chartDash, lastPriceDash, type ResolvedAppearance } from '../appearance';
import { dateStride, formatClock, formatDate, halfHourStride, linearTicks, logTicks } from '../axes';
import { columnsOf } from '../columns';
import type { LevelLine, Overlays, PaneValues } from '../indicators';
import { FONT_MEDIUM, FONT_SMALL, priceToY, slotToX, type BarChartLayout } from '../layout';
import { chartTypeLabel, type Bar, type BarColumns, type ChartSeries } from '../types';
import { visibleIndexRange } from '../viewport';
import { clipRect, fmtPrice, withAlpha } from './draw';
import { greyLevels, greyOverlays, greyPanes } from './grey';
import { paintOverlays } from './overlays';
import { paintPanes } from './panes';
import { renderSeries } from './renderers';

export interface Timeframe {
  id: string;
  label: string;
  kind: string;
  minutes?: number;
}

export interface PaintChartInput {
  layout: BarChartLayout;
  type: string;
  series: ChartSeries;
  timeframe: Timeframe;
  look: ResolvedAppearance;
  /** Time zone of the clock labels (UTC when absent) and its abbreviation for the legend. */
  zone?: string;
  zoneAbbr?: string;
  precision: number;
  /** The bars, as records or as columns. */
  bars: readonly Bar[] | BarColumns;
  overlays?: Overlays;
  panes?: PaneValues;
  levels?: readonly LevelLine[];
  symbol?: string;
  joinIndex?: number;
}

export const JOIN_TEXT = 'Real prices from here';
export const FOOTPRINT_NOTICE = 'Footprint needs tick (bid/ask) data';
export const TAG_TEXT = '#0a0e17';

/** Dark text of the coloured tags, grey-converted with everything else in grey mode. */
export function tagText(look: ResolvedAppearance): string {
  return look.grey ? modeColor(TAG_TEXT, 'grey') : TAG_TEXT;
}
const HALF_HOUR = 1_800_000;

/** A 14 px label box on the price axis at height y. */
export function priceTag(
  ctx: CanvasRenderingContext2D,
  L: BarChartLayout,
  y: number,
  text: string,
  textColor: string,
  fill: string,
): void {
  ctx.font = FONT_SMALL;
  const t = ctx.measureText(text).width;
  const left = L.axisLeft ? L.plotLeft - t - 9 : L.plotRight + 1;
  ctx.fillStyle = fill;
  ctx.fillRect(left, Math.round(y) - 7, t + 8, 14);
  ctx.fillStyle = textColor;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, left + 4, Math.round(y));
}

export function visibleRangeOf(L: BarChartLayout, count: number, margin = 1): [number, number] {
  return visibleIndexRange({ first: L.first, count: L.plotW / L.slotW }, count, margin);
}

function inPlot(L: BarChartLayout, y: number, slack = 0): boolean {
  return y >= L.plotTop - slack && y <= L.plotBottom + slack;
}

const opacity = new Map<string, boolean>();

function opaque(color: string): boolean {
  let o = opacity.get(color);
  if (o === undefined) {
    o = parseColor(color)?.a === 1;
    if (opacity.size > 64) opacity.clear();
    opacity.set(color, o);
  }
  return o;
}

export function paintChart(ctx: CanvasRenderingContext2D, input: PaintChartInput): void {
  const p = input.look.grey ? greyInput(input) : input;
  const { layout: L, series, look } = p;
  const { theme, canvas, polish } = look;
  // An opaque background covers every pixel, so clearing first would only fill the canvas twice.
  const covers = opaque(canvas.bgColor) && (canvas.bgType !== 'gradient' || opaque(canvas.bgColor2));
  if (!covers) ctx.clearRect(0, 0, L.width, L.height);
  if (canvas.bgType === 'gradient') {
    const g = ctx.createLinearGradient(0, 0, 0, L.height);
    g.addColorStop(0, canvas.bgColor);
    g.addColorStop(1, canvas.bgColor2);
    ctx.fillStyle = g;
  } else ctx.fillStyle = canvas.bgColor;
  ctx.fillRect(0, 0, L.width, L.height);
  if (series.count === 0) return;
  const [a, b] = visibleRangeOf(L, series.count);

  // Price grid and labels.
  const ticks = L.log ? logTicks(L.pMin, L.pMax) : linearTicks(L.pMin, L.pMax, 6);
  ctx.font = FONT_SMALL;
  ctx.textBaseline = 'middle';
  ctx.textAlign = L.axisLeft ? 'right' : 'left';
  const labelX = L.axisLeft ? L.plotLeft - 4 : L.plotRight + 4;
  for (const t of ticks) {
    const y = priceToY(L, t);
    if (!inPlot(L, y, 0.5)) continue;
    if (canvas.gridH) {
      ctx.fillStyle = canvas.gridHColor;
      ctx.fillRect(L.plotLeft, Math.round(y), L.plotW, 1);
    }
    ctx.fillStyle = theme.textMuted;
    ctx.fillText(fmtPrice(t, p.precision), labelX, y);
  }

  if (series.timeAligned) timeAxis(ctx, p, a, b);

  ctx.strokeStyle = theme.axis;
  ctx.lineWidth = 1;
  ctx.beginPath();
  const ax = L.axisLeft ? L.plotLeft - 0.5 : L.plotRight + 0.5;
  ctx.moveTo(ax, L.plotTop);
  ctx.lineTo(ax, L.plotBottom);
  ctx.stroke();

  ctx.save();
  clipRect(ctx, L.plotLeft, L.plotTop, L.plotW, L.plotH);
  if (polish.watermark && p.symbol) {
    const size = Math.min(0.42 * L.plotW, 0.55 * L.plotH, 190);
    ctx.font = `bold ${size}px ui-sans-serif, system-ui, sans-serif`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillStyle = theme.text;
    withAlpha(ctx, polish.watermarkOpacity / 100, () =>
      ctx.fillText(p.symbol!, L.plotLeft + L.plotW / 2, L.plotTop + L.plotH / 2),
    );
  }
  renderSeries({ ctx, L, series, candles: look.candles, theme, a, b });
  ctx.restore();

  if (series.timeAligned && p.overlays) paintOverlays(ctx, L, p.overlays, a, b);
  const vwap = series.timeAligned ? p.overlays?.vwap : undefined;
  if (vwap) {
    const last = Math.min(b, vwap.vwap.length - 1);
    const v = vwap.vwap[last];
    const y = priceToY(L, v);
    if (v === v && inPlot(L, y)) priceTag(ctx, L, y, fmtPrice(v, p.precision), theme.bg, vwap.line.color);
  }

  sessionLevels(ctx, p);
  joinLine(ctx, p);
  lastPrice(ctx, p);
  if (L.panes.length > 0)
    paintPanes({
      ctx,
      L,
      series,
      bars: Array.isArray(p.bars) ? columnsOf(p.bars as readonly Bar[]) : (p.bars as BarColumns),
      values: p.panes ?? {},
      theme,
      a,
      b,
      solidBg: canvas.bgType === 'solid' ? canvas.bgColor : undefined,
    });

  if (p.type === 'footprint') {
    ctx.font = FONT_MEDIUM;
    const w = ctx.measureText(FOOTPRINT_NOTICE).width + 16;
    const x = Math.round(L.plotLeft + (L.plotW - w) / 2);
    const y = L.plotTop + 14;
    ctx.fillStyle = theme.panel;
    ctx.fillRect(x, y, w, 18);
    ctx.strokeStyle = theme.border;
    ctx.lineWidth = 1;
    ctx.strokeRect(x + 0.5, y + 0.5, w - 1, 17);
    ctx.fillStyle = theme.textMuted;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(FOOTPRINT_NOTICE, x + w / 2, y + 9);
  }
  legend(ctx, p);
}

function greyInput(p: PaintChartInput): PaintChartInput {
  return {
    ...p,
    overlays: p.overlays && greyOverlays(p.overlays),
    panes: p.panes && greyPanes(p.panes),
    levels: p.levels && greyLevels(p.levels),
  };
}

function timeAxis(ctx: CanvasRenderingContext2D, p: PaintChartInput, a: number, b: number): void {
  const { layout: L, look } = p;
  const c = p.series.bars;
  if (!c || c.length === 0) return;
  const end = Math.min(b, c.length - 1);
  const { canvas, theme, polish } = look;
  ctx.font = FONT_SMALL;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'top';
  const gridH = L.axisBottom - L.plotTop;
  // After a gap in the bars (a weekend) marks can fall close together; keep labels apart.
  let lastX = -Infinity;
  const mark = (x: number, text: string) => {
    if (x - lastX < 40) return;
    lastX = x;
    if (canvas.gridV) {
      ctx.fillStyle = canvas.gridVColor;
      ctx.fillRect(Math.round(x), L.plotTop, 1, gridH);
    }
    ctx.fillStyle = theme.textMuted;
    ctx.fillText(text, x + 2, L.axisBottom + 3);
  };
  if (p.timeframe.kind === 'intraday') {
    const k = halfHourStride(p.timeframe.minutes ?? 1, L.slotW);
    const times = c.time;
    const t0 = times[0];
    const markOf = (i: number) => Math.floor((times[i] - t0) / HALF_HOUR);
    // Jump from labelled mark to labelled mark rather than visiting every slot.
    let m = Math.ceil(markOf(a) / k) * k;
    for (let guard = 0; guard < 10_000; guard++) {
      const i = firstAtOrAfter(times, t0 + m * HALF_HOUR, a, end + 1);
      if (i > end) break;
      const got = markOf(i);
      if (got % k === 0 && (i === 0 || markOf(i - 1) !== got)) {
        const x = slotToX(L, i) - L.slotW / 2;
        if (x >= L.plotLeft - 1 && x <= L.plotRight + 1) mark(x, formatClock(times[i], p.zone, polish.clock));
      }
      m = (Math.floor(got / k) + 1) * k;
    }
  } else {
    const k = dateStride(L.plotW / L.slotW, L.plotW);
    for (let i = Math.ceil(a / k) * k; i <= end; i += k) {
      const x = slotToX(L, i) - L.slotW / 2;
      if (x < L.plotLeft - 1 || x > L.plotRight + 1) continue;
      mark(x, formatDate(c.time[i], p.timeframe.kind, polish.dateFmt));
    }
  }
}

/** First index in [lo, hi) whose time is at or after t; hi when none. */
function firstAtOrAfter(times: Float64Array, t: number, lo: number, hi: number): number {
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (times[mid] < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

function sessionLevels(ctx: CanvasRenderingContext2D, p: PaintChartInput): void {
  const { layout: L, look } = p;
  const shown = (p.levels ?? []).filter((l) => inPlot(L, priceToY(L, l.price)));
  if (shown.length === 0) return;
  ctx.save();
  clipRect(ctx, L.plotLeft, L.plotTop, L.plotW, L.plotH);
  ctx.font = FONT_SMALL;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'bottom';
  for (const l of shown) {
    const y = Math.round(priceToY(L, l.price)) + 0.5;
    withAlpha(ctx, 0.85, () => {
      ctx.beginPath();
      ctx.moveTo(L.plotLeft, y);
      ctx.lineTo(L.plotRight, y);
      ctx.strokeStyle = l.color;
      ctx.lineWidth = l.width;
      ctx.setLineDash(chartDash(l.dash));
      ctx.stroke();
      ctx.setLineDash([]);
    });
    ctx.fillStyle = l.color;
    ctx.fillText(l.label, L.plotLeft + 3, y - 1);
  }
  ctx.restore();
  for (const l of shown)
    priceTag(ctx, L, priceToY(L, l.price), fmtPrice(l.price, p.precision), look.theme.bg, l.color);
}

function joinLine(ctx: CanvasRenderingContext2D, p: PaintChartInput): void {
  const { layout: L, look } = p;
  const j = p.joinIndex ?? 0;
  if (!(j > 0) || !p.series.timeAligned) return;
  const x = Math.round(slotToX(L, j) - L.slotW / 2) + 0.5;
  if (x < L.plotLeft || x > L.plotRight) return;
  withAlpha(ctx, 0.75, () => {
    ctx.beginPath();
    ctx.moveTo(x, L.plotTop);
    ctx.lineTo(x, L.plotBottom);
    ctx.strokeStyle = look.theme.textMuted;
    ctx.lineWidth = 1;
    ctx.setLineDash([3, 4]);
    ctx.stroke();
    ctx.setLineDash([]);
  });
  ctx.font = FONT_SMALL;
  ctx.fillStyle = look.theme.textMuted;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'bottom';
  ctx.fillText(JOIN_TEXT, x + 4, L.plotBottom - 4);
}

function lastPrice(ctx: CanvasRenderingContext2D, p: PaintChartInput): void {
  const { layout: L, look } = p;
  const n = p.bars.length;
  if (n === 0) return;
  const records = Array.isArray(p.bars) ? (p.bars as readonly Bar[]) : null;
  const c = p.bars as BarColumns;
  const close = (i: number) => (records ? records[i].close : c.close[i]);
  const last = close(n - 1);
  const y = priceToY(L, last);
  if (!inPlot(L, y)) return;
  const { scale, candles } = look;
  const ref = candles.byPrevClose && n > 1 ? close(n - 2) : records ? records[n - 1].open : c.open[n - 1];
  const color = scale.lastPriceColor ?? (last >= ref ? candles.bodyUp : candles.bodyDown);
  if (scale.lastPrice) {
    const w = scale.lastPriceWidth;
    const yy = Math.round(y) + (w % 2 === 1 ? 0.5 : 0);
    ctx.beginPath();
    ctx.moveTo(L.plotLeft, yy);
    ctx.lineTo(L.plotRight, yy);
    ctx.strokeStyle = color;
    ctx.lineWidth = w;
    ctx.setLineDash(lastPriceDash(scale.lastPriceDash, w));
    ctx.stroke();
    ctx.setLineDash([]);
  }
  priceTag(ctx, L, y, fmtPrice(last, p.precision), tagText(look), color);
}

function legend(ctx: CanvasRenderingContext2D, p: PaintChartInput): void {
  const { layout: L, look } = p;
  const { polish, theme } = look;
  ctx.font = FONT_MEDIUM;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  let x = L.plotLeft;
  const y = 9;
  const put = (text: string, color: string) => {
    ctx.fillStyle = color;
    ctx.fillText(text, x, y);
    x += ctx.measureText(text).width;
  };
  if (polish.legend) {
    const parts = [p.timeframe.label, chartTypeLabel(p.type), p.zoneAbbr].filter((s): s is string => !!s);
    put(parts.join(' · '), theme.textMuted);
  }
  if (!polish.indicatorTags || !p.overlays) return;
  const o = p.overlays;
  if (o.vwap && p.series.timeAligned) put(`  VWAP`, o.vwap.line.color);
  for (const m of o.averages ?? []) put(`  ${m.label}`, m.style.color);
  for (const band of o.bands ?? []) put(`  ${band.label}`, band.basisStyle.color);
  for (const st of o.supertrends ?? []) put(`  ${st.label}`, st.up.color);
}
