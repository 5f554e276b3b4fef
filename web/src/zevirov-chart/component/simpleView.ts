// The chart without day groups: profiles side by side under one shared price
// window, for hosts that hand over bare profiles.

import type { Composite, Zevirov } from '../../zevirov/types';
import { ticksPerRow } from '../../zevirov/ticks';
import type { DisplayOptions } from '../display';
import { axisMetrics } from '../layout';
import { FONT_STACK } from '../painter';
import { volumeTierColor, type ChartTheme } from '../themes';
import { profileMaxima } from '../volumeColumns';
import type { ChartReference } from './hover';

type Ctx2D = CanvasRenderingContext2D;
type Profile = Zevirov | Composite;

export const SIMPLE_MARGINS = Object.freeze({ top: 30, bottom: 16, left: 8, axis: 60 });

export interface SimpleReference extends ChartReference {
  /** Column the line starts at; the plot's left edge when absent. */
  startIndex?: number;
}

export interface SimpleView {
  cols: readonly { profile: Profile; composite: boolean }[];
  low: number;
  high: number;
  plot: { left: number; right: number; top: number; bottom: number };
  k: number;
}

/** Columns, price window and plot of the simple view; nothing to draw when the window is empty. */
export function simpleViewGeometry(
  profiles: readonly Zevirov[] | undefined,
  composite: Composite | null | undefined,
  width: number,
  height: number,
  options: Partial<DisplayOptions>,
  viewMin?: number,
  viewMax?: number,
): SimpleView | null {
  const cols: { profile: Profile; composite: boolean }[] = (profiles ?? []).map((p) => ({
    profile: p,
    composite: false,
  }));
  if (composite) cols.push({ profile: composite, composite: true });
  let low = Infinity;
  let high = -Infinity;
  if (typeof viewMin === 'number' && typeof viewMax === 'number') {
    low = viewMin;
    high = viewMax;
  } else {
    for (const c of cols) {
      if (Number.isFinite(c.profile.rangeLow)) low = Math.min(low, c.profile.rangeLow);
      if (Number.isFinite(c.profile.rangeHigh)) high = Math.max(high, c.profile.rangeHigh);
    }
  }
  if (!(Number.isFinite(low) && Number.isFinite(high) && high > low)) return null;
  const first = cols[0]?.profile;
  const axis = axisMetrics(
    1,
    options.priceAxisScale,
    high,
    first?.config.pricePrecision,
    SIMPLE_MARGINS.axis,
  );
  return {
    cols,
    low,
    high,
    plot: {
      left: SIMPLE_MARGINS.left,
      right: width - axis.width,
      top: SIMPLE_MARGINS.top,
      bottom: height - SIMPLE_MARGINS.bottom,
    },
    k: axis.k,
  };
}

export function simpleYOfPrice(v: SimpleView, price: number): number {
  const h = v.plot.bottom - v.plot.top;
  return v.plot.top + ((v.high - price) / (v.high - v.low)) * h;
}

export function simplePriceAtY(v: SimpleView, y: number): number {
  const h = v.plot.bottom - v.plot.top;
  return v.high - ((y - v.plot.top) / h) * (v.high - v.low);
}

/** Price moved by a vertical drag of `dy` pixels over the simple view. */
export function simplePanDelta(v: SimpleView, dy: number): number {
  return (dy / (v.plot.bottom - v.plot.top)) * (v.high - v.low);
}

function rowStep(p: Profile): number {
  return p.config.tickSize * ticksPerRow(p.config.ticksPerLevel);
}

export function paintSimpleView(
  ctx: Ctx2D,
  width: number,
  height: number,
  theme: ChartTheme,
  options: Partial<DisplayOptions>,
  view: SimpleView | null,
  references: readonly SimpleReference[] = [],
  zones: readonly { top: number; bottom: number; color: string }[] = [],
): void {
  ctx.globalAlpha = 1;
  ctx.setLineDash([]);
  ctx.fillStyle = theme.bg;
  ctx.fillRect(0, 0, width, height);
  if (!view || view.cols.length === 0) return;
  const { plot, k } = view;
  const plotH = plot.bottom - plot.top;
  const plotW = plot.right - plot.left;
  if (plotH <= 0 || plotW <= 0) return;
  const first = view.cols[0].profile;
  const precision = first.config.pricePrecision;
  const step = rowStep(first) || 0.25;
  const rowH = plotH / ((view.high - view.low) / step + 1);
  const y = (p: number) => simpleYOfPrice(view, p);

  // Grid lines and price labels.
  const count = Math.min(12, Math.max(3, Math.floor(plotH / ((options.priceAxisDense ? 14 : 34) * k))));
  ctx.font = `${10 * k}px ${FONT_STACK}`;
  ctx.textBaseline = 'middle';
  ctx.textAlign = 'left';
  for (let i = 0; i <= count; i++) {
    const p = view.low + ((view.high - view.low) * i) / count;
    const gy = Math.round(y(p)) + 0.5;
    ctx.strokeStyle = theme.grid;
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(plot.left, gy);
    ctx.lineTo(plot.right, gy);
    ctx.stroke();
    ctx.fillStyle = options.priceAxisColor || theme.textMuted;
    ctx.fillText(p.toFixed(precision), plot.right + 8, gy);
  }

  // Column widths: the composite counts 1.6 profiles.
  const units = view.cols.reduce((s, c) => s + (c.composite ? 1.6 : 1), 0);
  const gap = 8;
  const unitW = (plotW - gap * (view.cols.length + 1)) / units;
  const xs: number[] = [];
  const ws: number[] = [];
  let x = plot.left + gap;
  for (const c of view.cols) {
    const w = unitW * (c.composite ? 1.6 : 1);
    xs.push(x);
    ws.push(w);
    paintSimpleHeader(ctx, theme, c.profile, c.composite, x, w, plot);
    x += w + gap;
  }

  ctx.save();
  ctx.beginPath();
  ctx.rect(plot.left, plot.top, plotW, plotH);
  ctx.clip();
  ctx.globalAlpha = 0.12;
  for (const z of zones) {
    const a = y(Math.max(z.top, z.bottom));
    const b = y(Math.min(z.top, z.bottom));
    ctx.fillStyle = z.color;
    ctx.fillRect(plot.left, a, plotW, b - a);
  }
  ctx.globalAlpha = 1;

  view.cols.forEach((c, i) =>
    paintSimpleColumn(ctx, theme, options, c.profile, c.composite, xs[i], ws[i], rowH, y, plot),
  );

  // References, labels kept apart.
  const minGap = 11 * ((options.refTextSize || 12) / 12);
  const sorted = references
    .filter((r) => Number.isFinite(r.price))
    .map((r) => ({ r, y: y(r.price), ly: y(r.price) }))
    .sort((a, b) => a.y - b.y);
  for (let i = 1; i < sorted.length; i++) {
    if (sorted[i].ly - sorted[i - 1].ly < minGap) sorted[i].ly = sorted[i - 1].ly + minGap;
  }
  ctx.font = `${10 * ((options.refTextSize || 12) / 12)}px ${FONT_STACK}`;
  for (const { r, y: ly, ly: labelY } of sorted) {
    const startX =
      typeof r.startIndex === 'number' && xs[r.startIndex] !== undefined ? xs[r.startIndex] : plot.left;
    ctx.globalAlpha = 0.85;
    ctx.strokeStyle = r.color;
    ctx.lineWidth = 1;
    ctx.setLineDash(r.style === 'dashed' ? [5, 3] : []);
    ctx.beginPath();
    ctx.moveTo(startX, ly);
    ctx.lineTo(plot.right, ly);
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.globalAlpha = 1;
    ctx.fillStyle = r.color;
    ctx.beginPath();
    ctx.arc(startX, ly, 2.5, 0, Math.PI * 2);
    ctx.fill();
    ctx.textAlign = 'left';
    ctx.fillText(`${r.label ? `${r.label} ` : ''}${r.price.toFixed(precision)}`, startX + 6, labelY - 6);
  }
  ctx.restore();

  ctx.strokeStyle = theme.axis;
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(plot.right + 0.5, plot.top);
  ctx.lineTo(plot.right + 0.5, plot.bottom);
  ctx.stroke();
}

function paintSimpleHeader(
  ctx: Ctx2D,
  theme: ChartTheme,
  p: Profile,
  composite: boolean,
  x: number,
  w: number,
  plot: { top: number; bottom: number },
): void {
  const label = (p as { label?: string }).label ?? '';
  if (composite) {
    ctx.fillStyle = 'rgba(255,255,255,0.025)';
    ctx.fillRect(x, plot.top, w, plot.bottom - plot.top);
    ctx.strokeStyle = theme.axis;
    ctx.setLineDash([3, 3]);
    ctx.beginPath();
    ctx.moveTo(x + 0.5, plot.top);
    ctx.lineTo(x + 0.5, plot.bottom);
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.fillStyle = theme.poc;
    ctx.font = `bold 11px ${FONT_STACK}`;
    ctx.textAlign = 'left';
    ctx.fillText(label, x + 4, plot.top - 10);
  } else {
    const color = (p as { color?: string }).color;
    if (color) {
      ctx.fillStyle = color;
      ctx.fillRect(x, plot.top - 7, w, 3);
    } else {
      ctx.fillStyle = theme.textMuted;
      ctx.font = `10px ${FONT_STACK}`;
      ctx.textAlign = 'left';
      ctx.fillText(label, x, plot.top - 10);
    }
  }
}

function paintSimpleColumn(
  ctx: Ctx2D,
  theme: ChartTheme,
  options: Partial<DisplayOptions>,
  p: Profile,
  composite: boolean,
  x: number,
  w: number,
  rowH: number,
  y: (price: number) => number,
  plot: { top: number; bottom: number },
): void {
  const step = rowStep(p);
  const m = profileMaxima(p);
  const volW = options.showVolume ? w * 0.4 : 0;
  const tpoW = w - volW;
  const half = rowH / 2;
  if (options.showValueArea && Number.isFinite(p.vah) && Number.isFinite(p.val)) {
    const top = y(p.vah) - half;
    const bottom = y(p.val) + half;
    ctx.fillStyle = theme.valueAreaFill;
    ctx.fillRect(x, top, w, bottom - top);
  }
  const letters = !options.blockMode && w >= 92;
  const size = options.proportionalZoom ? Math.max(4, 1.05 * rowH) : Math.min(11, Math.max(6, 1.05 * rowH));
  const advance = 0.62 * size;
  const fit = Math.max(0, Math.floor(tpoW / advance));
  ctx.font = `${size}px ${FONT_STACK}`;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  for (const l of p.levels) {
    const ly = y(l.price);
    if (ly < plot.top - rowH || ly > plot.bottom + rowH) continue;
    const inVa = l.inValueArea;
    if (letters) {
      ctx.fillStyle = l.tpoCount === 1 ? theme.tpoSingle : inVa ? theme.tpoIn : theme.tpoOut;
      const n = Math.min(fit, l.letters.length);
      for (let i = 0; i < n; i++) ctx.fillText(l.letters[i], x + i * advance, ly);
    } else {
      ctx.globalAlpha = inVa ? 0.8 : 0.42;
      ctx.fillStyle = inVa ? theme.tpoIn : theme.tpoOut;
      ctx.fillRect(x, ly - half, (l.tpoCount / m.maxTpo) * tpoW, Math.max(0.8, rowH - 0.6));
      ctx.globalAlpha = 1;
    }
    if (volW > 0 && m.maxVol > 0 && l.volume > 0) {
      const len = Math.pow(l.volume / m.maxVol, 0.55) * volW;
      ctx.fillStyle = options.tierVolume
        ? volumeTierColor(l.volume, m.sortedVolumes, {
            high: theme.volHigh,
            mid: theme.volMid,
            low: theme.volLow,
          })
        : inVa
          ? theme.volumeBarVa
          : theme.volumeBar;
      const bh = Math.max(0.5, rowH - 0.4);
      ctx.fillRect(x + w - len, ly - bh / 2, len, bh);
      if (l.node === 'hvn') {
        ctx.fillStyle = theme.hvn;
        ctx.fillRect(x + w - len - 3, ly - bh / 2, 2, bh);
      }
    }
  }
  if (Number.isFinite(p.poc) && step > 0) {
    const py = y(p.poc);
    ctx.strokeStyle = theme.poc;
    ctx.lineWidth = composite ? 2 : 1.25;
    ctx.beginPath();
    ctx.moveTo(x, py);
    ctx.lineTo(x + w, py);
    ctx.stroke();
    if (composite) {
      ctx.fillStyle = theme.poc;
      ctx.font = `bold 9px ${FONT_STACK}`;
      // Right end, clear of the letters that start at the column's left edge.
      ctx.textAlign = 'right';
      ctx.fillText(p.poc.toFixed(p.config.pricePrecision), x + w - 4, py - 7);
      ctx.textAlign = 'left';
    }
  }
}
