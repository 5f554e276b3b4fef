// The plot rectangle of a chart, its price range and the price and time projections.

import type { PolishLook, ScaleLook } from './appearance';
import { layoutPanes, type PaneBand } from './panes';
import type { ChartViewport } from './types';
import { scalePriceRange } from './viewport';

export const PRICE_AXIS_W = 56;
export const PLOT_TOP = 16;
export const TIME_AXIS_H = 22;
export const SIDE_MARGIN = 6;
/** Panes only fit when the area between plot top and time axis is taller than this. */
export const PANES_MIN_AREA = 140;
export const FONT_SMALL = '9px JetBrains Mono, ui-monospace, monospace';
export const FONT_MEDIUM = '10px JetBrains Mono, ui-monospace, monospace';

export interface BarChartLayout {
  width: number;
  height: number;
  plotTop: number;
  axisBottom: number;
  plotLeft: number;
  plotRight: number;
  plotW: number;
  plotBottom: number;
  plotH: number;
  slotW: number;
  first: number;
  pMin: number;
  pMax: number;
  log: boolean;
  axisLeft: boolean;
  panes: PaneBand[];
}

export interface LayoutInput {
  width: number;
  height: number;
  view: ChartViewport;
  /** Visible data range before margins and vertical scale. */
  lo: number;
  hi: number;
  vScale?: number;
  scale: Pick<ScaleLook, 'log' | 'axisLeft'>;
  polish: Pick<PolishLook, 'marginTop' | 'marginBottom'>;
  paneIds?: readonly string[];
  paneFractions?: Readonly<Record<string, number>>;
}

export function barChartLayout(input: LayoutInput): BarChartLayout {
  const { width: w, height: h, view, scale, polish } = input;
  const axisLeft = scale.axisLeft;
  const axisBottom = h - TIME_AXIS_H;
  const plotLeft = axisLeft ? PRICE_AXIS_W : SIDE_MARGIN;
  const plotRight = axisLeft ? w - SIDE_MARGIN : w - PRICE_AXIS_W;
  const ids = input.paneIds ?? [];
  let panes: PaneBand[] = [];
  let plotBottom = axisBottom;
  if (ids.length > 0 && axisBottom - PLOT_TOP > PANES_MIN_AREA) {
    const laid = layoutPanes(PLOT_TOP, axisBottom, ids, input.paneFractions ?? {});
    panes = laid.panes;
    plotBottom = laid.plotBottom;
  }
  const span = input.hi - input.lo;
  let lo = input.lo - (span * polish.marginBottom) / 100;
  const hi = input.hi + (span * polish.marginTop) / 100;
  if (scale.log && !(lo > 0) && input.lo > 0) lo = input.lo;
  const r = scalePriceRange(lo, hi, input.vScale ?? 1, scale.log);
  const plotW = plotRight - plotLeft;
  return {
    width: w,
    height: h,
    plotTop: PLOT_TOP,
    axisBottom,
    plotLeft,
    plotRight,
    plotW,
    plotBottom,
    plotH: plotBottom - PLOT_TOP,
    slotW: plotW / Math.max(1, view.count),
    first: view.first,
    pMin: r.lo,
    pMax: r.hi,
    log: scale.log,
    axisLeft,
    panes,
  };
}

const LOG_FLOOR = 1e-6;
const ln = (v: number) => Math.log(Math.max(v, LOG_FLOOR));

export function priceToY(L: BarChartLayout, p: number): number {
  if (L.log) {
    const d = ln(L.pMax) - ln(L.pMin) || 1;
    return L.plotTop + ((ln(L.pMax) - ln(p)) / d) * L.plotH;
  }
  return L.plotTop + ((L.pMax - p) / (L.pMax - L.pMin || 1)) * L.plotH;
}

export function yToPrice(L: BarChartLayout, y: number): number {
  const f = (y - L.plotTop) / L.plotH;
  if (L.log) {
    const d = ln(L.pMax) - ln(L.pMin) || 1;
    return Math.exp(ln(L.pMax) - f * d);
  }
  return L.pMax - f * (L.pMax - L.pMin || 1);
}

export function slotToX(L: BarChartLayout, i: number): number {
  return L.plotLeft + (i - L.first + 0.5) * L.slotW;
}

export function xToSlot(L: BarChartLayout, x: number): number {
  return Math.floor((x - L.plotLeft) / L.slotW + L.first);
}
