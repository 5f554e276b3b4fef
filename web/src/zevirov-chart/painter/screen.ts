// Screen-space layers over the content: rays, the price axis, date labels, set
// bars, the CVD strip, the footprint footer, roll marks, the legend and the
// ray labels.

import { round8 } from '../../zevirov/ticks';
import { currentPriceLine, labelTextSize } from '../display';
import type { ChartLayout, LayoutColumn } from '../layout';
import type { AxisMetrics } from '../layout';
import { cvdOffsets, periodCvd, type CvdPoint } from '../volumeColumns';
import { fillBox, hline, vline } from './draw';
import type { Frame } from './frame';
import { fitLabel, placeLabels, type LabelSlot } from './rayLabels';
import type { Plot } from './sides';
import { CHAR_ADVANCE, DASH_2_4, DASH_3_3, DASH_6_4, SOLID, fontOf, priceText } from './text';
import type { CvdView, RayRecord, RollMark } from './types';
import type { Zevirov } from '../../zevirov/types';

const columnsByProfile = new WeakMap<ChartLayout, Map<Zevirov, LayoutColumn>>();

function columnOf(layout: ChartLayout, z: Zevirov): LayoutColumn | undefined {
  let map = columnsByProfile.get(layout);
  if (!map) {
    map = new Map();
    for (const c of layout.cols) if (!map.has(c.zevirov)) map.set(c.zevirov, c);
    columnsByProfile.set(layout, map);
  }
  return map.get(z);
}

const screenY = (f: Frame, price: number) => -price * f.pxp * f.scale + f.ty;

// Rays that were drawn, kept for their labels.
const drawnRays: RayRecord[] = [];
const slots: LabelSlot[] = [];

/** Virgin, then weak rays; answers how many were drawn (their labels come later). */
export function paintRays(
  f: Frame,
  layout: ChartLayout,
  virgin: readonly RayRecord[],
  weak: readonly RayRecord[],
  plot: Plot,
): number {
  drawnRays.length = 0;
  const { ctx } = f;
  for (let pass = 0; pass < 2; pass++) {
    const list = pass === 0 ? virgin : weak;
    for (const r of list) {
      const price = r.linePrice ?? r.price;
      if (!Number.isFinite(price)) continue;
      let x0 = plot.left;
      if (!r.fullWidth) {
        const col = r.originZevirov ? columnOf(layout, r.originZevirov) : undefined;
        if (!col) continue;
        x0 = Math.max(plot.left, col.x * f.scale + f.tx);
      }
      drawnRays.push(r);
      if (x0 >= plot.right) continue;
      const dash = r.dash === 'dashed' ? DASH_6_4 : r.dash === 'dotted' ? DASH_2_4 : SOLID;
      hline(
        ctx,
        x0,
        plot.right,
        screenY(f, price),
        r.lineColor ?? r.color,
        r.lineWidth ?? 1.5,
        dash,
        r.dim ? 0.35 : 0.95,
      );
    }
  }
  return drawnRays.length;
}

/** Tick step of the price ladder: the first multiple of the tick that leaves room for a label. */
export function axisStep(tick: number, minPx: number, k: number, pxp: number, scale: number): number {
  const want = (minPx * k) / (pxp * scale);
  const mults = AXIS_MULTIPLES;
  for (let i = 0; i < mults.length; i++) if (tick * mults[i] >= want) return tick * mults[i];
  return tick * mults[mults.length - 1];
}

const AXIS_MULTIPLES = [1, 2, 4, 8, 20, 40, 80, 200, 400, 800];

export function paintAxis(
  f: Frame,
  plot: Plot,
  axis: AxisMetrics,
  height: number,
  tick: number,
  precision: number,
): void {
  const { ctx, theme, options } = f;
  const ax = plot.right;
  ctx.fillStyle = theme.bg;
  ctx.fillRect(ax, 0, axis.width, height);
  vline(ctx, ax + 0.5, 0, height, theme.axis, 1);
  const step = axisStep(tick, options.priceAxisDense ? 14 : 34, axis.k, f.pxp, f.scale);
  const pHigh = (f.ty - plot.top) / (f.pxp * f.scale);
  const pLow = (f.ty - plot.bottom) / (f.pxp * f.scale);
  const first = Math.ceil(pLow / step);
  const last = Math.floor(pHigh / step);
  if (!(last - first < 2000)) return;
  ctx.font = fontOf(axis.font);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  const textColor = options.priceAxisColor || theme.textMuted;
  ctx.strokeStyle = theme.grid;
  ctx.lineWidth = 1;
  ctx.setLineDash(SOLID);
  ctx.beginPath();
  for (let n = first; n <= last; n++) {
    const y = Math.round(screenY(f, n * step)) + 0.5;
    ctx.moveTo(ax, y);
    ctx.lineTo(ax + 4, y);
  }
  ctx.stroke();
  ctx.fillStyle = textColor;
  for (let n = first; n <= last; n++) {
    const price = round8(n * step);
    ctx.fillText(priceText(price, precision), ax + 8, screenY(f, price));
  }
}

export function paintPriceBox(f: Frame, plot: Plot, axis: AxisMetrics, precision: number): void {
  const price = f.currentPrice;
  if (price === null || !Number.isFinite(price)) return;
  const y = screenY(f, price);
  if (y < plot.top || y > plot.bottom) return;
  const line = currentPriceLine(f.options);
  const { ctx } = f;
  const h = 16 * axis.k;
  ctx.fillStyle = line.color;
  ctx.fillRect(plot.right + 1, y - h / 2, axis.width - 2, h);
  ctx.font = fontOf(axis.font, true);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  ctx.fillStyle = line.textColor;
  ctx.fillText(priceText(price, precision), plot.right + 6, y);
}

// Label widths by text for the font they were measured in: steady frames measure nothing.
const labelWidths = { font: '', widths: new Map<string, number>() };

function labelWidth(ctx: Frame['ctx'], text: string): number {
  if (labelWidths.font !== ctx.font) {
    labelWidths.font = ctx.font;
    labelWidths.widths.clear();
  }
  let w = labelWidths.widths.get(text);
  if (w === undefined) {
    w = ctx.measureText(text).width;
    labelWidths.widths.set(text, w);
  }
  return w;
}

export function paintDateLabels(f: Frame, layout: ChartLayout, plot: Plot, k: number): void {
  const { ctx, theme } = f;
  const axis = f.options.dateAxis;
  const top = axis !== 'bottom';
  const bottom = axis === 'bottom' || axis === 'both';
  ctx.font = fontOf(10 * k, true);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  // Zoomed out (fit all, long histories) the days are narrower than their labels: a label is
  // drawn only where it clears the one before it, and kept whole inside the plot.
  const gap = 8 * k;
  let lastRight = -Infinity;
  for (const s of layout.groupSpans) {
    const x0 = s.x0 * f.scale + f.tx;
    const x1 = s.x1 * f.scale + f.tx;
    if (x1 < plot.left || x0 > plot.right) continue;
    if (s.comp) vline(ctx, x0 - 8, plot.top - 22, plot.bottom, theme.poc, 1, DASH_3_3, 0.5);
    if (x1 - x0 < 22 * k) continue;
    const half = labelWidth(ctx, s.label) / 2;
    const cx = Math.min(plot.right - half, Math.max(plot.left + half, (x0 + x1) / 2));
    // A day mostly past the plot's edge would have its label pushed over its neighbour's
    // columns (and that neighbour's own label dropped): the label stays above its own day.
    if (cx < x0 || cx > x1) continue;
    if (cx - half < lastRight + gap) continue;
    lastRight = cx + half;
    ctx.fillStyle = s.comp ? theme.poc : theme.textMuted;
    if (top) ctx.fillText(s.label, cx, plot.top - 16);
    if (bottom) ctx.fillText(s.label, cx, plot.bottom + 15);
  }
}

export function paintSetBars(f: Frame, layout: ChartLayout, plot: Plot): void {
  const { ctx } = f;
  for (const c of layout.cols) {
    if (!c.color) continue;
    const x0 = Math.max(plot.left, c.x * f.scale + f.tx);
    const x1 = Math.min(plot.right, (c.x + c.w) * f.scale + f.tx);
    if (x1 <= x0) continue;
    ctx.fillStyle = c.color;
    ctx.fillRect(x0, plot.top - 7, x1 - x0, 3);
  }
}

interface CvdSet {
  cols: LayoutColumn[];
  lists: (readonly CvdPoint[])[];
  offsets: number[];
}

const cvdMemo = new WeakMap<ChartLayout, CvdSet>();

function cvdSet(layout: ChartLayout): CvdSet {
  let set = cvdMemo.get(layout);
  if (!set) {
    const cols: LayoutColumn[] = [];
    const lists: (readonly CvdPoint[])[] = [];
    for (const c of layout.cols) {
      if (c.composite) continue;
      const pts = periodCvd(c.zevirov);
      if (pts.length === 0) continue;
      cols.push(c);
      lists.push(pts);
    }
    set = { cols, lists, offsets: cvdOffsets(lists) };
    cvdMemo.set(layout, set);
  }
  return set;
}

/** Draws the CVD strip and answers its top (the plot bottom when there is none). */
export function paintCvd(f: Frame, layout: ChartLayout, view: CvdView | null, plot: Plot): number {
  if (!view) return plot.bottom;
  const set = cvdSet(layout);
  if (set.cols.length === 0) return plot.bottom;
  let lo = 0;
  let hi = 0;
  for (let i = 0; i < set.lists.length; i++) {
    for (const p of set.lists[i]) {
      const v = p.cvd + set.offsets[i];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  if (!(hi > lo)) return plot.bottom;
  const { ctx, theme } = f;
  const h = Math.max(24, view.height);
  const top = plot.bottom - h;
  fillBox(ctx, plot.left, top, plot.right - plot.left, h, theme.bg, 0.88);
  hline(ctx, plot.left, plot.right, top + 0.5, theme.textMuted, 1, SOLID, 0.5);
  const inTop = top + 6;
  const inH = h - 12;
  const yOf = (v: number) => inTop + ((hi - v) / (hi - lo)) * inH;
  hline(ctx, plot.left, plot.right, yOf(0), theme.textMuted, 1, DASH_3_3, 0.5);
  ctx.save();
  ctx.beginPath();
  ctx.rect(plot.left, top, plot.right - plot.left, h);
  ctx.clip();
  ctx.globalAlpha = Number.isFinite(view.opacity) ? Math.min(1, Math.max(0, view.opacity)) : 1;
  ctx.lineWidth = Math.max(0.5, view.width);
  ctx.setLineDash(SOLID);
  for (let i = 0; i < set.cols.length; i++) {
    const c = set.cols[i];
    const x0 = c.x * f.scale + f.tx;
    const x1 = (c.x + c.w) * f.scale + f.tx;
    if (x1 < plot.left || x0 > plot.right) continue;
    const n = c.zevirov.periods.length;
    const slot = (x1 - x0) / Math.max(1, n);
    const pts = set.lists[i];
    let prevY = yOf(set.offsets[i]);
    for (let j = 0; j < pts.length; j++) {
      const p = pts[j];
      const y = yOf(p.cvd + set.offsets[i]);
      const x = x0 + j * slot;
      ctx.strokeStyle = p.periodDelta > 0 ? view.pos : p.periodDelta < 0 ? view.neg : theme.textMuted;
      ctx.beginPath();
      ctx.moveTo(x, prevY);
      ctx.lineTo(x, y);
      ctx.lineTo(x + slot, y);
      ctx.stroke();
      prevY = y;
    }
  }
  ctx.restore();
  return top;
}

const footerFonts: number[] = [];

export function paintFooter(f: Frame, plot: Plot, bottom: number): void {
  const ft = f.footer;
  if (ft.count === 0 || ft.kinds.length === 0) return;
  let largest = 0;
  for (let i = 0; i < ft.count; i++) {
    const c = ft.cells[i];
    footerFonts[i] = 0;
    if (c.x + c.w < plot.left || c.x > plot.right) continue;
    let longest = 1;
    for (let k = 0; k < ft.kinds.length; k++) longest = Math.max(longest, c.texts[k].length);
    const size = Math.min(14, (0.92 * c.w) / (CHAR_ADVANCE * longest));
    if (size < 6.5) continue;
    footerFonts[i] = size;
    if (size > largest) largest = size;
  }
  if (largest === 0) return;
  const { ctx, theme } = f;
  const rowH = largest + 3;
  const h = ft.kinds.length * rowH + 8;
  const top = bottom - h;
  fillBox(ctx, plot.left, top, plot.right - plot.left, h, theme.bg, 0.88);
  hline(ctx, plot.left, plot.right, top + 0.5, theme.axis, 1);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  for (let i = 0; i < ft.count; i++) {
    const size = footerFonts[i];
    if (!size) continue;
    const c = ft.cells[i];
    ctx.font = fontOf(size);
    for (let k = 0; k < ft.kinds.length; k++) {
      if (!c.texts[k]) continue;
      ctx.fillStyle = c.colors[k];
      ctx.fillText(c.texts[k], c.x + c.w / 2, top + 4 + (k + 0.5) * rowH);
    }
  }
  ctx.font = fontOf(Math.min(9, largest));
  ctx.textAlign = 'left';
  ctx.fillStyle = theme.textMuted;
  ctx.globalAlpha = 0.75;
  for (let k = 0; k < ft.names.length; k++)
    ctx.fillText(ft.names[k], plot.left + 4, top + 4 + (k + 0.5) * rowH);
  ctx.globalAlpha = 1;
}

export function paintRollMarks(f: Frame, layout: ChartLayout, marks: readonly RollMark[], plot: Plot): void {
  if (marks.length === 0) return;
  const { ctx, theme } = f;
  for (const s of layout.groupSpans) {
    if (s.comp || !s.date) continue;
    const mark = marks.find((m) => m.date === s.date);
    if (!mark) continue;
    const x = s.x0 * f.scale + f.tx - 8;
    if (x < plot.left || x > plot.right) continue;
    vline(ctx, x, plot.top, plot.bottom, theme.tpoSingle, 1, DASH_3_3, 0.55);
    ctx.font = fontOf(9, true);
    ctx.textAlign = 'left';
    ctx.textBaseline = 'top';
    ctx.fillStyle = theme.tpoSingle;
    ctx.fillText(mark.label, x + 3, plot.top + 2);
  }
}

interface LegendRow {
  label: string;
  color: string;
}

const legendMemo = new WeakMap<ChartLayout, readonly LegendRow[]>();

/** Distinct label-and-colour pairs of the day columns, in layout order. */
export function legendRows(layout: ChartLayout): readonly LegendRow[] {
  let rows = legendMemo.get(layout);
  if (!rows) {
    const seen = new Set<string>();
    const out: LegendRow[] = [];
    for (const c of layout.cols) {
      if (c.composite) continue;
      const label = c.zevirov.label ?? '';
      const color = c.color ?? '';
      const key = `${label.length}:${label}|${color}`;
      if (seen.has(key)) continue;
      seen.add(key);
      out.push({ label, color });
    }
    rows = Object.freeze(out);
    legendMemo.set(layout, rows);
  }
  return rows;
}

const LEGEND_FONT = 10;
/** Space between the legend box and the plot's top and right edges. */
export const LEGEND_INSET = 8;

/** Size of the set legend's box; 0 × 0 when the legend does not show (fewer than two rows). */
export function legendSize(layout: ChartLayout): { w: number; h: number } {
  const rows = legendRows(layout);
  if (rows.length < 2) return { w: 0, h: 0 };
  let longest = 0;
  for (const r of rows) longest = Math.max(longest, r.label.length);
  return { w: 8 + 8 + 6 + longest * CHAR_ADVANCE * LEGEND_FONT + 8, h: rows.length * 13 + 8 };
}

export function paintLegend(f: Frame, layout: ChartLayout, plot: Plot): void {
  const rows = legendRows(layout);
  if (rows.length < 2) return;
  const { ctx, theme } = f;
  const size = LEGEND_FONT;
  const { w, h } = legendSize(layout);
  const x = plot.right - w - LEGEND_INSET;
  const y = plot.top + LEGEND_INSET;
  fillBox(ctx, x, y, w, h, theme.bg, 0.72);
  ctx.strokeStyle = theme.axis;
  ctx.lineWidth = 1;
  ctx.setLineDash(SOLID);
  ctx.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1);
  ctx.font = fontOf(size);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  for (let i = 0; i < rows.length; i++) {
    const cy = y + 4 + i * 13 + 6.5;
    ctx.fillStyle = rows[i].color || theme.textMuted;
    ctx.fillRect(x + 8, cy - 4, 8, 8);
    ctx.fillStyle = theme.text;
    ctx.fillText(rows[i].label, x + 22, cy);
  }
}

export function paintRayLabels(f: Frame, count: number, plot: Plot): void {
  let n = 0;
  for (let i = 0; i < count; i++) {
    const r = drawnRays[i];
    if (!r.label) continue;
    const price = r.linePrice ?? r.price;
    let s = slots[n];
    if (!s) s = slots[n] = { y: 0, full: false, at: NaN };
    s.y = screenY(f, price);
    s.full = !!r.fullWidth;
    drawnRays[n] = r; // compact the list to the labelled rays, in the same order as the slots
    n++;
  }
  if (n === 0) return;
  const size = labelTextSize(f.options, f.scale);
  const pitch = 1.15 * size;
  const cp = f.currentPrice;
  const cpY = cp !== null && Number.isFinite(cp) ? screenY(f, cp) : NaN;
  const anchor = Number.isFinite(cpY) ? cpY : (plot.top + plot.bottom) / 2;
  placeLabels(slots, n, anchor, pitch, plot.top, plot.bottom);
  const { ctx, theme } = f;
  ctx.font = fontOf(size);
  ctx.textAlign = 'right';
  ctx.textBaseline = 'middle';
  const charW = CHAR_ADVANCE * size;
  const half = (plot.right - plot.left) / 2;
  const xr = plot.right - 6;
  for (let i = 0; i < n; i++) {
    const r = drawnRays[i];
    const s = slots[i];
    const color = r.textColor ?? r.color;
    if (!Number.isFinite(s.at)) {
      if (s.y >= plot.top && s.y <= plot.bottom) fillBox(ctx, plot.right - 4, s.y - 1.5, 4, 3, color);
      continue;
    }
    const text = fitLabel(r.label as string, charW, half);
    const w = text.length * charW;
    fillBox(ctx, xr - w - 3, s.at - (size * 1.2) / 2, w + 6, size * 1.2, theme.bg);
    if (Math.abs(s.at - s.y) > 0.6 * pitch) vline(ctx, plot.right - 2, s.y, s.at, color, 1, SOLID, 0.4);
    ctx.globalAlpha = r.dim ? 0.45 : 1;
    ctx.fillStyle = color;
    ctx.fillText(text, xr, s.at);
    ctx.globalAlpha = 1;
  }
}
