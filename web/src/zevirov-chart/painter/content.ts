// Content-space layers under the columns: balance areas, zones and reference lines.

import type { ChartLayout } from '../layout';
import type { Frame } from './frame';
import type { BalanceArea, BalanceStyle, ReferenceLine, ZoneBand } from './types';
import { fillBox, hline, vline } from './draw';
import { DASH_5_3, DOTTED, SOLID, fontOf } from './text';
import type { Plot } from './sides';

function spanOf(
  layout: ChartLayout,
  dates: readonly string[] | undefined,
  out: { x0: number; x1: number },
): boolean {
  out.x0 = Infinity;
  out.x1 = -Infinity;
  if (!dates || dates.length === 0) return false;
  for (const s of layout.groupSpans) {
    if (s.comp || !s.date || !dates.includes(s.date)) continue;
    if (s.x0 < out.x0) out.x0 = s.x0;
    if (s.x1 > out.x1) out.x1 = s.x1;
  }
  return out.x0 <= out.x1;
}

const span = { x0: 0, x1: 0 };

function testMarks(
  f: Frame,
  layout: ChartLayout,
  dates: readonly string[] | undefined,
  price: number,
  color: string,
  alpha: number,
): void {
  if (!dates || dates.length === 0 || !Number.isFinite(price)) return;
  const y = -price * f.pxp;
  for (const s of layout.groupSpans) {
    if (s.comp || !s.date || !dates.includes(s.date)) continue;
    vline(f.ctx, (s.x0 + s.x1) / 2, y - 4, y + 4, color, 1.5, SOLID, alpha);
  }
}

export function paintBalanceAreas(
  f: Frame,
  layout: ChartLayout,
  areas: readonly BalanceArea[],
  style: BalanceStyle | null,
): void {
  const { ctx, pxp, theme } = f;
  for (const area of areas) {
    if (!spanOf(layout, area.dates, span)) continue;
    if (span.x1 < f.xMin || span.x0 > f.xMax) continue;
    const x0 = span.x0 - 2;
    const x1 = span.x1 + 2;
    const active = !!area.active;
    const fade = !style || active || !style.fade ? 1 : Math.max(0.15, Math.pow(0.6, area.closedRank ?? 0));
    const fillColor = style ? style.fillColor : theme.textMuted;
    const fillOpacity = style ? style.fillOpacity * (active ? 1 : 0.5) * fade : 0.09;
    const yTop = -area.valueHigh * pxp;
    const yBot = -area.valueLow * pxp;
    if (Number.isFinite(yTop) && Number.isFinite(yBot)) {
      fillBox(ctx, x0, yTop, x1 - x0, yBot - yTop, fillColor, fillOpacity);
      if (style && style.edgeWidth > 0) {
        ctx.globalAlpha = (active ? 0.9 : 0.55) * fade;
        ctx.strokeStyle = style.edgeColor;
        ctx.lineWidth = style.edgeWidth;
        ctx.setLineDash(SOLID);
        ctx.strokeRect(x0, yTop, x1 - x0, yBot - yTop);
        ctx.globalAlpha = 1;
      }
    }
    const rangeWidth = style ? style.rangeWidth : 1;
    const rangeColor = style ? style.rangeColor : theme.textMuted;
    if (rangeWidth > 0) {
      const alpha = (active ? 0.4 : 0.2) * fade;
      const w = Math.max(0.1, rangeWidth);
      if (Number.isFinite(area.priceHigh))
        hline(ctx, x0, x1, -area.priceHigh * pxp, rangeColor, w, SOLID, alpha);
      if (Number.isFinite(area.priceLow))
        hline(ctx, x0, x1, -area.priceLow * pxp, rangeColor, w, SOLID, alpha);
    }
    const markAlpha = (active ? 0.6 : 0.3) * fade;
    const markColor = style ? style.edgeColor : theme.textMuted;
    testMarks(f, layout, area.topTestDates, area.priceHigh, markColor, markAlpha);
    testMarks(f, layout, area.bottomTestDates, area.priceLow, markColor, markAlpha);
  }
}

export function paintZones(f: Frame, layout: ChartLayout, zones: readonly ZoneBand[]): void {
  for (const z of zones) {
    if (!Number.isFinite(z.top) || !Number.isFinite(z.bottom)) continue;
    const y0 = -Math.max(z.top, z.bottom) * f.pxp;
    const y1 = -Math.min(z.top, z.bottom) * f.pxp;
    fillBox(f.ctx, 0, y0, layout.totalW, y1 - y0, z.color, 0.12);
  }
}

const LABEL_PITCH = 12;
// Clear of the drawing tools that sit over the plot's left edge.
const LABEL_INSET = 44;

export function paintReferences(f: Frame, layout: ChartLayout, refs: readonly ReferenceLine[]): void {
  for (const r of refs) {
    if (r.full || !Number.isFinite(r.price)) continue;
    hline(
      f.ctx,
      0,
      layout.totalW,
      -r.price * f.pxp,
      r.color,
      1,
      r.style === 'dashed' ? DASH_5_3 : r.style === 'dotted' ? DOTTED : SOLID,
      r.opacity ?? 0.8,
    );
  }
}

/** Reference lines that run across the whole plot, each with its label at the left edge. */
export function paintFullReferences(f: Frame, refs: readonly ReferenceLine[], plot: Plot): void {
  const { ctx } = f;
  const labels: { y: number; r: ReferenceLine }[] = [];
  for (const r of refs) {
    if (!r.full || !Number.isFinite(r.price)) continue;
    const y = Math.round(-r.price * f.pxp * f.scale + f.ty) + 0.5;
    if (y < plot.top || y > plot.bottom) continue;
    const dash = r.style === 'dashed' ? DASH_5_3 : r.style === 'dotted' ? DOTTED : SOLID;
    hline(ctx, plot.left, plot.right, y, r.color, r.width ?? 1, dash, r.opacity ?? 0.8);
    if (r.label) labels.push({ y, r });
  }
  // Top down, each label above its line or, when that would touch the one before, just below it.
  labels.sort((a, b) => a.y - b.y);
  ctx.font = fontOf(10);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'bottom';
  let last = plot.top;
  for (const { y, r } of labels) {
    const at = Math.max(y - 2, last + LABEL_PITCH);
    if (at > plot.bottom) break;
    ctx.globalAlpha = r.opacity ?? 0.8;
    ctx.fillStyle = r.textColor ?? r.color;
    ctx.fillText(r.label!, plot.left + LABEL_INSET, at);
    last = at;
  }
  ctx.globalAlpha = 1;
}
