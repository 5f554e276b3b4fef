// What the pointer finds over the chart: the hover card of the nearest line,
// the horizontal line it can grab, and the placement of the hover layers.

import type { Camera } from '../camera';
import {
  balanceHoverCard,
  HOVER_REACH,
  ibZoneHoverCard,
  nearestHoverCard,
  vwapHoverCard,
  type BalanceHoverArea,
  type HoverCard,
  type HoverFrame,
} from '../hoverCards';
import type { ChartLayout, LayoutColumn } from '../layout';
import type { ChartTheme } from '../themes';
import type { BalanceArea, BalanceStyle, IbCone, RayRecord, VwapView } from '../painter';
import { columnAt, contentX, yOfPrice, type PlotBox } from './view';

/** A reference line as the chart receives it; `cardLines` is its own hover-card text. */
export interface ChartReference {
  id?: string;
  price: number;
  color: string;
  style?: 'dashed' | 'solid' | string;
  label?: string;
  cardLines?: readonly string[];
}

export { nearestHline, type ChartLevelDrawing } from '../drawings/hit';

export interface HoverSources {
  layout: ChartLayout;
  camera: Camera;
  pxp: number;
  precision: number;
  theme: ChartTheme;
  hoverCardsOn: boolean;
  references?: readonly ChartReference[];
  virginRays?: readonly RayRecord[];
  weakRays?: readonly RayRecord[];
  vwapView?: VwapView | null;
  ibCone?: IbCone | null;
  /** Balance areas already mapped onto the layout. */
  balanceAreas?: readonly BalanceHoverArea[];
  balanceStyle?: BalanceStyle | null;
}

/** Card prices as the page prints prices everywhere: fixed decimals, "–" when not finite. */
function fmt(price: number, precision: number): string {
  return Number.isFinite(price) ? price.toFixed(Math.max(0, Math.min(20, Math.round(precision)))) : '–';
}

function lineCard(
  price: number,
  y: number,
  s: HoverSources,
  title: string,
  lines: readonly string[],
  accent: string | undefined,
  key?: string,
): HoverCard | null {
  if (!Number.isFinite(price)) return null;
  const d = Math.abs(yOfPrice(price, s.camera, s.pxp) - y);
  if (!(d <= HOVER_REACH)) return null;
  return { price, d, title, lines, accent, key };
}

const NO_LINES: readonly string[] = Object.freeze([]);

/** The nearest card within reach of the pointer at (x, y), or nothing. */
export function hoverCardAt(s: HoverSources, x: number, y: number): HoverCard | null {
  let best: HoverCard | null = null;
  const take = (c: HoverCard | null) => {
    best = nearestHoverCard([best, c]);
  };
  for (const r of s.references ?? []) {
    const vwapLine = r.id === 'auto:vwap';
    if (vwapLine && !s.hoverCardsOn) continue;
    const price = fmt(r.price, s.precision);
    take(
      lineCard(
        r.price,
        y,
        s,
        r.label ? `${r.label} · ${price}` : price,
        r.cardLines ?? NO_LINES,
        r.color,
        vwapLine ? 'vwapline' : undefined,
      ),
    );
  }
  for (const list of [s.virginRays, s.weakRays]) {
    for (const ray of list ?? []) {
      if (!ray.cardLines) continue;
      take(
        lineCard(
          ray.linePrice ?? ray.price,
          y,
          s,
          ray.label ?? fmt(ray.price, s.precision),
          ray.cardLines,
          ray.lineColor ?? ray.color,
        ),
      );
    }
  }
  if (!s.hoverCardsOn) return best;
  const frame: HoverFrame = { camera: s.camera, pxp: s.pxp, x, y };
  const col = columnAt(s.layout, contentX(x, s.camera));
  const series = col && s.vwapView?.byZevirov.get(col.zevirov);
  if (col && series) {
    const card = vwapHoverCard(
      frame,
      col,
      { steps: series.steps, current: series.current ?? NaN, sd: series.sd ?? 0, live: series.live },
      { color: s.vwapView?.color ?? s.theme.vwap, bands: s.vwapView?.bands },
    );
    if (card) {
      take({
        ...card,
        accent: card.accent ?? s.theme.vwap,
        key: `vwap|${col.date ?? ''}|${col.setId ?? ''}|${card.key ?? ''}`,
      });
    }
  }
  const cone = s.ibCone;
  if (cone) {
    const coneCol = s.layout.cols.find((c) => c.zevirov === cone.zevirov && !c.composite);
    const tpo = coneCol?.segs.tpo;
    if (tpo) {
      take(
        ibZoneHoverCard(
          frame,
          tpo,
          { up: cone.up, down: cone.down },
          { up: cone.fillColorUp || s.theme.up, down: cone.fillColorDown || s.theme.down },
          s.precision,
        ),
      );
    }
  }
  if (s.balanceAreas && s.balanceAreas.length > 0) {
    const st = s.balanceStyle;
    take(
      balanceHoverCard(
        frame,
        s.balanceAreas,
        {
          showBox: st ? st.fillOpacity > 0 || st.edgeWidth > 0 : true,
          showRange: st ? st.rangeWidth > 0 : true,
          fillColor: st?.fillColor || s.theme.textMuted,
          rangeColor: st?.rangeColor || s.theme.textMuted,
        },
        s.precision,
      ),
    );
  }
  return best;
}

const areaMemo = new WeakMap<readonly BalanceArea[], WeakMap<ChartLayout, readonly BalanceHoverArea[]>>();

/** Balance areas over the spans of their day groups, 2 units wider on each side (remembered). */
export function balanceAreasOnLayout(
  areas: readonly BalanceArea[] | undefined,
  layout: ChartLayout,
): readonly BalanceHoverArea[] {
  if (!areas || areas.length === 0) return [];
  let byLayout = areaMemo.get(areas);
  if (!byLayout) {
    byLayout = new WeakMap();
    areaMemo.set(areas, byLayout);
  }
  let out = byLayout.get(layout);
  if (out) return out;
  const list: BalanceHoverArea[] = [];
  areas.forEach((a, i) => {
    let x0 = Infinity;
    let x1 = -Infinity;
    for (const sp of layout.groupSpans) {
      if (sp.comp || !sp.date || !a.dates.includes(sp.date)) continue;
      x0 = Math.min(x0, sp.x0);
      x1 = Math.max(x1, sp.x1);
    }
    if (x0 > x1) return;
    list.push({
      id: a.id ?? String(i),
      x0: x0 - 2,
      x1: x1 + 2,
      valueLow: a.valueLow,
      valueHigh: a.valueHigh,
      priceLow: a.priceLow,
      priceHigh: a.priceHigh,
      active: !!a.active,
    });
  });
  out = Object.freeze(list);
  byLayout.set(layout, out);
  return out;
}

/** Where the hover card sits: right of the plot, above its line in the lower half, else below. */
export function hoverCardPlacement(
  lineY: number,
  plot: PlotBox,
  width: number,
): { x: number; y: number; above: boolean } {
  const above = lineY > (plot.top + plot.bottom) / 2;
  return {
    x: Math.max(plot.left + 8, width - plot.axisWidth - 284),
    y: above ? lineY - 10 : lineY + 10,
    above,
  };
}

/** The crosshair's column tag box: right of the pointer inside the plot, above the line. */
export function columnTagBox(
  text: string,
  x: number,
  lineY: number,
  plot: PlotBox,
): { x: number; y: number; w: number; h: number } {
  const w = 6.1 * text.length + 14;
  const h = 18;
  const left = Math.max(plot.left, Math.min(x + 14, plot.right - w));
  const top = Math.max(plot.top + 2, lineY - 26);
  return { x: left, y: top, w, h };
}

/** Centre x of a pending-expand column on screen, or nothing when it lies more than 40 px off the plot. */
export function expandBarX(
  layout: ChartLayout,
  camera: Camera,
  plot: PlotBox,
  pending: { setId: string; date: string } | null | undefined,
): number | null {
  if (!pending) return null;
  const col: LayoutColumn | undefined = layout.cols.find(
    (c) => !c.composite && c.setId === pending.setId && c.date === pending.date,
  );
  if (!col) return null;
  const cx = (col.x + col.w / 2) * camera.scale + camera.tx;
  if (cx < plot.left - 40 || cx > plot.right + 40) return null;
  return cx;
}
