// Indicator panes below the price plot, each in its own band with its own scale.

import { formatColor, parseColor } from '../../zevirov-chart/colors';
import { chartDash } from '../appearance';
import { compactNumber } from '../axes';
import type { LineStyle, PaneValues, Values } from '../indicators';
import { FONT_MEDIUM, FONT_SMALL, slotToX, type BarChartLayout } from '../layout';
import { paneShortName, type PaneBand } from '../panes';
import type { BarColumns, ChartSeries } from '../types';
import type { ChartTheme } from '../../zevirov-chart/themes';
import { clipRect, rects, strokeValues, withAlpha } from './draw';
import { eachPixelColumn, extremes, pyramidOf, valueExtent } from './pyramid';

export interface PaneArgs {
  ctx: CanvasRenderingContext2D;
  L: BarChartLayout;
  series: ChartSeries;
  /** The raw bars as columns (volume and direction of the Volume pane). */
  bars: BarColumns;
  values: PaneValues;
  theme: ChartTheme;
  /** The solid background under the panes, when there is one (not a gradient). */
  solidBg?: string;
  a: number;
  b: number;
}

/** Scale labels of the oscillator panes keep two decimals below a thousand. */
function paneNumber(v: number): string {
  return Math.abs(v) >= 1000 ? compactNumber(v) : `${Math.round(v * 100) / 100}`;
}

const mixes = new Map<string, string>();

/** `color` at opacity `alpha` over an opaque `bg`, as one opaque colour. */
export function mixOver(color: string, bg: string, alpha: number): string {
  const key = `${color}|${bg}|${alpha}`;
  let out = mixes.get(key);
  if (out === undefined) {
    const c = parseColor(color);
    const b = parseColor(bg);
    out =
      c && b && b.a === 1
        ? formatColor({
            r: Math.round(c.r * alpha * c.a + b.r * (1 - alpha * c.a)),
            g: Math.round(c.g * alpha * c.a + b.g * (1 - alpha * c.a)),
            b: Math.round(c.b * alpha * c.a + b.b * (1 - alpha * c.a)),
            a: 1,
          })
        : color;
    if (mixes.size > 256) mixes.clear();
    mixes.set(key, out);
  }
  return out;
}

export const PANE_NOTICE = '(aligns to time bars)';

/** Value → y of the panes that carry a crosshair tag, as the last main-layer paint scaled them. */
export const paneScales = new WeakMap<
  PaneBand,
  { map: (v: number) => number; top: number; bottom: number }
>();

function extent(v: Values | undefined, a: number, b: number): [number, number] {
  return valueExtent(v, a, b);
}

function absMax(a: number, b: number, ...vs: (Values | undefined)[]): number {
  let m = 0;
  for (const v of vs) {
    const [lo, hi] = extent(v, a, b);
    if (Number.isFinite(lo)) m = Math.max(m, Math.abs(lo), Math.abs(hi));
  }
  return m;
}

function dashedH(ctx: CanvasRenderingContext2D, L: BarChartLayout, y: number, color: string, dash: number[]) {
  ctx.beginPath();
  ctx.moveTo(L.plotLeft, Math.round(y) + 0.5);
  ctx.lineTo(L.plotRight, Math.round(y) + 0.5);
  ctx.strokeStyle = color;
  ctx.lineWidth = 1;
  ctx.setLineDash(dash);
  ctx.stroke();
  ctx.setLineDash([]);
}

function styled(p: PaneArgs, v: Values, s: LineStyle, map: (x: number) => number) {
  strokeValues(p.ctx, p.L, v, p.a, p.b, s.color, s.width, chartDash(s.dash), map);
}

/** Columns from y0 (a baseline) by value, merged per pixel where slots crowd. */
function columns(
  p: PaneArgs,
  v: Values,
  width: number,
  y0: number,
  scale: number,
  color: (i: number) => string,
  colorOf: (value: number, s: number, e: number) => string = (_v, s) => color(s),
) {
  const { L } = p;
  const end = Math.min(p.b, v.length - 1);
  const w = Math.max(1, Math.round(width));
  if (L.slotW >= 1) {
    for (let i = p.a; i <= end; i++) {
      const h = v[i] * scale;
      if (h !== h) continue;
      const x = Math.round(slotToX(L, i) - w / 2);
      const top = Math.round(h >= 0 ? y0 - h : y0);
      rects.rect(color(i), x, top, w, Math.max(1, Math.round(Math.abs(h))));
    }
    return;
  }
  // Crowded slots: one column per pixel, the value of larger size among its slots.
  const P = pyramidOf(v);
  eachPixelColumn(L, p.a, end, (px, s, e) => {
    const { max: hi, min: lo } = extremes(P, P, s, e);
    if (hi === -Infinity) return;
    const x = hi >= -lo ? hi : lo;
    const h = x * scale;
    const top = Math.round(h >= 0 ? y0 - h : y0);
    rects.rect(colorOf(x, s, e), px, top, 1, Math.max(1, Math.round(Math.abs(h))));
  });
}

function label(p: PaneArgs, text: string, y: number, baseline: CanvasTextBaseline, color?: string) {
  const { ctx, L } = p;
  ctx.fillStyle = color ?? p.theme.textMuted;
  ctx.textBaseline = baseline;
  if (L.axisLeft) {
    ctx.textAlign = 'right';
    ctx.fillText(text, L.plotLeft - 4, y);
  } else {
    ctx.textAlign = 'left';
    ctx.fillText(text, L.plotRight + 4, y);
  }
}

/** Height of a scale label in the small font, with a pixel of air. */
const LABEL_H = 10;

/** The scale's bottom label, left out where the pane is too short to hold it under the top one. */
function bottomLabel(p: PaneArgs, text: string, top: number, bottom: number) {
  if (bottom - top >= 2 * LABEL_H) label(p, text, bottom, 'bottom');
}

export function paintPanes(p: PaneArgs): void {
  for (const band of p.L.panes) paintPane(p, band);
}

function paintPane(p: PaneArgs, band: PaneBand): void {
  const { ctx, L, theme, series } = p;
  const top = band.top + 11;
  const bottom = band.bottom - 1;
  const h = bottom - top;
  ctx.fillStyle = theme.border;
  ctx.fillRect(L.plotLeft, band.top, L.plotW, 1);
  const ax = L.axisLeft ? L.plotLeft - 0.5 : L.plotRight + 0.5;
  ctx.beginPath();
  ctx.moveTo(ax, band.top);
  ctx.lineTo(ax, band.bottom);
  ctx.strokeStyle = theme.axis;
  ctx.lineWidth = 1;
  ctx.stroke();
  ctx.font = FONT_SMALL;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'top';
  ctx.fillStyle = theme.textMuted;
  ctx.fillText(paneShortName(band.id), L.plotLeft + 2, band.top + 2);
  if (!series.timeAligned || p.bars.length === 0) {
    ctx.font = FONT_MEDIUM;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(PANE_NOTICE, L.plotLeft + L.plotW / 2, (band.top + band.bottom) / 2);
    return;
  }
  if (h <= 0) return;
  const { a, b } = p;
  const v = p.values;
  const mid = top + h / 2;
  const lineIn = (lo: number, hi: number) => {
    const span = hi - lo || 1;
    return (x: number) => bottom - ((x - lo) / span) * h;
  };
  const draw: (() => void)[] = [];
  switch (band.id) {
    case 'volume': {
      const [, max] = extent(p.bars.volume, a, b);
      if (!(max > 0)) break;
      label(p, compactNumber(max), top, 'top');
      paneScales.set(band, { map: (x) => bottom - (x / max) * h, top, bottom });
      const c = p.bars;
      // Over a solid background the translucent columns are the same as opaque pre-mixed ones,
      // which the canvas fills much faster.
      const mixed = p.solidBg !== undefined;
      const up = mixed ? mixOver(theme.up, p.solidBg!, 0.85) : theme.up;
      const down = mixed ? mixOver(theme.down, p.solidBg!, 0.85) : theme.down;
      draw.push(() =>
        withAlpha(ctx, mixed ? 1 : 0.85, () => {
          columns(
            p,
            c.volume,
            Math.min(12, 0.7 * L.slotW),
            bottom,
            h / max,
            (i) => (c.close[i] >= c.open[i] ? up : down),
            (_v, s, e) => (c.close[e - 1] >= c.open[s] ? up : down),
          );
          rects.flush(ctx);
        }),
      );
      break;
    }
    case 'volumeDelta': {
      const d = v.volumeDelta;
      if (!d) break;
      const max = absMax(a, b, d);
      label(p, `+${compactNumber(max)}`, top, 'top');
      bottomLabel(p, `-${compactNumber(max)}`, top, bottom);
      const k = max > 0 ? (h / 2 - 1) / max : 0;
      paneScales.set(band, { map: (x) => mid - x * k, top, bottom });
      draw.push(() => {
        dashedH(ctx, L, mid, theme.grid, [2, 2]);
        if (max > 0)
          columns(
            p,
            d,
            Math.min(12, 0.7 * L.slotW),
            mid,
            k,
            (i) => (d[i] >= 0 ? theme.up : theme.down),
            (x) => (x >= 0 ? theme.up : theme.down),
          );
        rects.flush(ctx);
      });
      break;
    }
    case 'cvd': {
      const c = v.cvd;
      if (!c) break;
      const [l0, h0] = extent(c, a, b);
      const lo = Math.min(Number.isFinite(l0) ? l0 : 0, 0);
      const hi = Math.max(Number.isFinite(h0) ? h0 : 0, 0);
      label(p, compactNumber(hi), top, 'top');
      bottomLabel(p, compactNumber(lo), top, bottom);
      const map = lineIn(lo, hi);
      const y0 = map(0);
      paneScales.set(band, { map, top, bottom });
      draw.push(() => {
        dashedH(ctx, L, y0, theme.grid, [2, 2]);
        for (const [y, hh, color] of [
          [top - 1, y0 - top + 1, theme.up],
          [y0, bottom - y0 + 1, theme.down],
        ] as const) {
          ctx.save();
          clipRect(ctx, L.plotLeft, y, L.plotW, hh);
          strokeValues(ctx, L, c, a, b, color, 1.4, [], map);
          ctx.restore();
        }
      });
      break;
    }
    case 'rsi':
    case 'stoch': {
      label(p, '100', top, 'top');
      bottomLabel(p, '0', top, bottom);
      const map = (x: number) => bottom - (Math.max(0, Math.min(100, x)) / 100) * h;
      if (band.id === 'rsi' && v.rsi) {
        const r = v.rsi;
        draw.push(() => {
          dashedH(ctx, L, map(r.overbought), r.guide.color, chartDash(r.guide.dash));
          dashedH(ctx, L, map(r.oversold), r.guide.color, chartDash(r.guide.dash));
          styled(p, r.values, r.line, map);
        });
      }
      if (band.id === 'stoch' && v.stoch) {
        const s = v.stoch;
        draw.push(() => {
          dashedH(ctx, L, map(s.overbought), s.guide.color, chartDash(s.guide.dash));
          dashedH(ctx, L, map(s.oversold), s.guide.color, chartDash(s.guide.dash));
          styled(p, s.d, s.dStyle, map);
          styled(p, s.k, s.kStyle, map);
        });
      }
      break;
    }
    case 'macd': {
      const m = v.macd;
      if (!m) break;
      const max = absMax(a, b, m.line, m.signal, m.hist) || 1;
      label(p, `+${paneNumber(max)}`, top, 'top');
      bottomLabel(p, `-${paneNumber(max)}`, top, bottom);
      const map = lineIn(-max, max);
      draw.push(() => {
        dashedH(ctx, L, mid, theme.grid, [2, 2]);
        withAlpha(ctx, 0.55, () => {
          columns(
            p,
            m.hist,
            Math.min(10, 0.6 * L.slotW),
            mid,
            h / 2 / max,
            (i) => (m.hist[i] >= 0 ? theme.up : theme.down),
            (x) => (x >= 0 ? theme.up : theme.down),
          );
          rects.flush(ctx);
        });
        styled(p, m.signal, m.signalStyle, map);
        styled(p, m.line, m.lineStyle, map);
      });
      break;
    }
    case 'atr': {
      const t = v.atr;
      if (!t) break;
      const [, max] = extent(t.values, a, b);
      const top1 = Number.isFinite(max) ? max : 0;
      label(p, paneNumber(top1), top, 'top');
      bottomLabel(p, '0', top, bottom);
      const map = lineIn(0, top1);
      draw.push(() => styled(p, t.values, t.style, map));
      break;
    }
  }
  if (draw.length === 0) return;
  ctx.save();
  clipRect(ctx, L.plotLeft, band.top + 1, L.plotW, band.bottom - band.top - 1);
  for (const d of draw) d();
  ctx.restore();
}
