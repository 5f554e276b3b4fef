// The crosshair layer: another chart's crosshair of the same group, the local crosshair with
// its price, pane and time tags, and the bar's read-out line.

import { modeColor } from '../../zevirov-chart/colors';
import { chartDash, type ResolvedAppearance } from '../appearance';
import { compactNumber, formatClock, formatDate } from '../axes';
import type { PaneValues } from '../indicators';
import {
  FONT_MEDIUM,
  FONT_SMALL,
  slotToX,
  xToSlot,
  yToPrice,
  priceToY,
  type BarChartLayout,
} from '../layout';
import type { ChartSeries } from '../types';
import { fmtPrice } from './draw';
import { priceTag, tagText, type Timeframe } from './paintChart';
import { paneScales } from './panes';

export interface GroupCrosshair {
  price: number;
  color: string;
  label?: string;
}

export interface PaintCrosshairInput {
  layout: BarChartLayout;
  series: ChartSeries;
  look: ResolvedAppearance;
  precision: number;
  timeframe: Timeframe;
  zone?: string;
  panes?: PaneValues;
  local?: { x: number; y: number } | null;
  group?: GroupCrosshair | null;
}

const signed = (v: number) => (v >= 0 ? `+${compactNumber(v)}` : compactNumber(v));

/**
 * What the crosshair painted last on a canvas, as full-width rows and full-height columns (top
 * and bottom, or left and right, in turn): the next frame clears those instead of the whole
 * canvas, which is most of a frame's cost on a mostly empty layer.
 */
interface Strips {
  key: string;
  rows: number[];
  cols: number[];
}

const painted = new WeakMap<CanvasRenderingContext2D, Strips>();

function stripsKey(ctx: CanvasRenderingContext2D, L: BarChartLayout): string {
  // Contexts without a canvas or transform (recording ones) are cleared whole every time.
  const m = ctx.getTransform?.();
  const c = ctx.canvas as HTMLCanvasElement | undefined;
  if (!m || !c) return '';
  return `${c.width}x${c.height} ${L.width}x${L.height} ${m.a},${m.b},${m.c},${m.d},${m.e},${m.f}`;
}

/** Clears what the last frame painted (all of the canvas when unknown); answers the new record. */
function clearLast(ctx: CanvasRenderingContext2D, L: BarChartLayout): Strips {
  const key = stripsKey(ctx, L);
  const last = painted.get(ctx);
  if (key && last && last.key === key) {
    for (let i = 0; i < last.rows.length; i += 2)
      ctx.clearRect(0, last.rows[i], L.width, last.rows[i + 1] - last.rows[i]);
    for (let i = 0; i < last.cols.length; i += 2)
      ctx.clearRect(last.cols[i], 0, last.cols[i + 1] - last.cols[i], L.height);
  } else ctx.clearRect(0, 0, L.width, L.height);
  const next: Strips = { key, rows: [], cols: [] };
  painted.set(ctx, next);
  return next;
}

/** Rows around a tag or label centred at y, with room for its text. */
function row(s: Strips, top: number, bottom: number): void {
  s.rows.push(Math.floor(top) - 2, Math.ceil(bottom) + 2);
}

export function paintCrosshair(ctx: CanvasRenderingContext2D, p: PaintCrosshairInput): void {
  const { layout: L, series, look } = p;
  const { theme, canvas } = look;
  const strips = clearLast(ctx, L);
  if (series.count === 0) return;
  ctx.lineWidth = 1;
  const g = p.group && look.grey ? { ...p.group, color: modeColor(p.group.color, 'grey') } : p.group;
  if (g) {
    const y = priceToY(L, g.price);
    if (y >= L.plotTop && y <= L.plotBottom) {
      const yy = Math.round(y) + 0.5;
      // The line, its tag (14 px about y) and the label standing on the line.
      row(strips, yy - 20, y + 7);
      ctx.fillStyle = g.color;
      ctx.fillRect(L.plotLeft, Math.round(y), L.plotW, 1);
      priceTag(ctx, L, y, fmtPrice(g.price, p.precision), tagText(look), g.color);
      if (g.label) {
        ctx.font = FONT_SMALL;
        ctx.fillStyle = g.color;
        ctx.textAlign = 'left';
        ctx.textBaseline = 'bottom';
        ctx.fillText(g.label, L.plotLeft + 4, yy - 3);
      }
    }
  }
  const at = p.local;
  if (!at) return;
  // Over the price axis the pointer reads the bar at the plot's edge, not one scrolled out of view.
  const px = Math.max(L.plotLeft, Math.min(L.plotRight - 0.5, at.x));
  const slot = Math.max(0, Math.min(series.count - 1, xToSlot(L, px)));
  const x = Math.round(slotToX(L, slot)) + 0.5;
  const y = Math.max(L.plotTop, Math.min(L.plotBottom, at.y));
  row(strips, y - 7, y + 7);
  strips.cols.push(Math.floor(x) - 2, Math.ceil(x) + 2);
  ctx.beginPath();
  ctx.moveTo(x, L.plotTop);
  ctx.lineTo(x, L.axisBottom);
  ctx.moveTo(L.plotLeft, Math.round(y) + 0.5);
  ctx.lineTo(L.plotRight, Math.round(y) + 0.5);
  ctx.strokeStyle = canvas.crosshairColor;
  ctx.setLineDash(chartDash(canvas.crosshairDash));
  ctx.stroke();
  ctx.setLineDash([]);
  priceTag(ctx, L, y, fmtPrice(yToPrice(L, y), p.precision), theme.bg, theme.text);

  const c = series.bars;
  if (!series.timeAligned || !c || slot >= c.length) return;
  const panes = p.panes ?? {};
  const shown = new Set(L.panes.map((b) => b.id));
  for (const band of L.panes) {
    const s = paneScales.get(band);
    let v: number | undefined;
    let color = theme.text;
    if (band.id === 'volume') v = c.volume[slot];
    else if (band.id === 'volumeDelta' && panes.volumeDelta) v = panes.volumeDelta[slot];
    else if (band.id === 'cvd' && panes.cvd) v = panes.cvd[slot];
    if (v === undefined || v !== v || !s) continue;
    if (band.id !== 'volume') color = v >= 0 ? theme.up : theme.down;
    const yy = Math.max(s.top + 7, Math.min(s.bottom - 7, s.map(v)));
    row(strips, yy - 7, yy + 7);
    priceTag(ctx, L, yy, band.id === 'volume' ? compactNumber(v) : signed(v), theme.bg, color);
  }
  const intraday = p.timeframe.kind === 'intraday';
  const timeText = intraday
    ? formatClock(c.time[slot], p.zone, look.polish.clock)
    : formatDate(c.time[slot], p.timeframe.kind, look.polish.dateFmt);
  ctx.font = FONT_SMALL;
  const tw = ctx.measureText(timeText).width + 6;
  row(strips, L.axisBottom + 2, L.axisBottom + 14);
  ctx.fillStyle = theme.text;
  ctx.fillRect(Math.round(x - tw / 2), L.axisBottom + 2, tw, 12);
  ctx.fillStyle = theme.bg;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(timeText, x, L.axisBottom + 8);

  if (!look.polish.ohlc) return;
  ctx.font = FONT_MEDIUM;
  const up = c.close[slot] >= c.open[slot];
  const items: [string, string, string][] = [
    ['O', fmtPrice(c.open[slot], p.precision), theme.text],
    ['H', fmtPrice(c.high[slot], p.precision), theme.text],
    ['L', fmtPrice(c.low[slot], p.precision), theme.text],
    ['C', fmtPrice(c.close[slot], p.precision), up ? theme.up : theme.down],
  ];
  if (shown.has('volume')) items.push(['V', compactNumber(c.volume[slot]), theme.text]);
  if (shown.has('volumeDelta') && panes.volumeDelta) {
    const d = panes.volumeDelta[slot];
    items.push(['Δ', signed(d), d >= 0 ? theme.up : theme.down]);
  }
  if (shown.has('cvd') && panes.cvd) {
    const d = panes.cvd[slot];
    items.push(['CVD', signed(d), d >= 0 ? theme.up : theme.down]);
  }
  const gap = ctx.measureText('   ').width;
  const blank = ctx.measureText(' ').width;
  let width = ctx.measureText(timeText).width;
  for (const [k, v] of items) width += ctx.measureText(k).width + blank + ctx.measureText(v).width + gap;
  const x0 = L.plotLeft - 2;
  row(strips, 0, 17);
  ctx.fillStyle = theme.bg;
  ctx.fillRect(x0, 9 - 7.5, width + 4, 15);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  let cx = x0 + 2;
  for (const [k, v, color] of items) {
    ctx.fillStyle = theme.textMuted;
    ctx.fillText(k, cx, 9);
    cx += ctx.measureText(k).width + blank;
    ctx.fillStyle = color;
    ctx.fillText(v, cx, 9);
    cx += ctx.measureText(v).width + gap;
  }
  ctx.fillStyle = theme.textMuted;
  ctx.fillText(timeText, cx, 9);
}
