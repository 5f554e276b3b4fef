// A whole chart frame assembled from bars: series, layout, indicator values and levels, as the
// chart component will hand them to the painters. Used by the demonstration page and benchmarks.

import {
  sanitizeAppearance,
  resolveAppearance,
  type ChartAppearance,
  type ResolvedAppearance,
} from '../appearance';
import { autoPrecision } from '../axes';
import { IndicatorMemo, indicatorValues, paneIdsOf } from '../component/paneValues';
import type { LevelLine, Overlays, PaneValues } from '../indicators';
import { normalizeIndicators, type IndicatorInstance } from '../indicators/catalog';
import { barChartLayout, type BarChartLayout } from '../layout';
import type { PaintChartInput, Timeframe } from '../paint/paintChart';
import { barsExtent, buildSeries, visiblePriceRange } from '../transforms';
import type { Bar, ChartSeries, ChartViewport } from '../types';
import { clampViewport, defaultViewport } from '../viewport';

export const OVERLAY_IDS = ['vwap', 'ema9', 'ema21', 'sma50', 'bb', 'kc', 'st'] as const;
export const PANE_IDS = ['volume', 'volumeDelta', 'cvd', 'rsi', 'stoch', 'macd', 'atr'] as const;

export interface SceneOptions {
  bars: readonly Bar[];
  type: string;
  width: number;
  height: number;
  timeframe: Timeframe;
  appearance?: ChartAppearance;
  overlays?: readonly string[];
  panes?: readonly string[];
  levels?: readonly LevelLine[];
  /** Slots in view, from the right end; the default view when absent. */
  count?: number;
  view?: ChartViewport;
  vScale?: number;
  symbol?: string;
  joinIndex?: number;
  zone?: string;
  zoneAbbr?: string;
  /** The instance list; `overlays` and `panes` name one by short ids when it is absent. */
  indicators?: readonly IndicatorInstance[];
  memo?: IndicatorMemo;
  paneFractions?: Readonly<Record<string, number>>;
}

export interface Scene {
  input: PaintChartInput;
  layout: BarChartLayout;
  series: ChartSeries;
  look: ResolvedAppearance;
  view: ChartViewport;
}

const ALIASES: Readonly<Record<string, string>> = { bb: 'bollinger', kc: 'keltner', st: 'supertrend' };

/** The instance list named by short overlay and pane ids (legacy names included). */
export function sceneIndicatorList(
  overlayIds: readonly string[],
  paneIds: readonly string[],
): IndicatorInstance[] {
  return normalizeIndicators([...overlayIds.map((id) => ALIASES[id] ?? id), ...paneIds]);
}

/** Indicator values over the whole series; computed once per bar list and selection. */
export function sceneIndicators(
  bars: readonly Bar[],
  overlayIds: readonly string[],
  paneIds: readonly string[],
  look: ResolvedAppearance = resolveAppearance(),
): { overlays: Overlays; panes: PaneValues } {
  return indicatorValues(bars, [], sceneIndicatorList(overlayIds, paneIds), look, true);
}

export function buildScene(o: SceneOptions, values?: { overlays: Overlays; panes: PaneValues }): Scene {
  const look = resolveAppearance(sanitizeAppearance(o.appearance ?? {}));
  const list = o.indicators ?? sceneIndicatorList(o.overlays ?? [], o.panes ?? []);
  const indicators =
    values ?? indicatorValues(o.bars, [], list, look, o.timeframe.kind === 'intraday', o.memo);
  const { hi, lo } = barsExtent(o.bars);
  const series = buildSeries(o.type, o.bars, hi, lo);
  const total = series.count + look.polish.futureBars;
  const view = o.view
    ? clampViewport(o.view, total)
    : o.count
      ? clampViewport({ first: total - o.count, count: o.count }, total)
      : defaultViewport(total);
  const range = visiblePriceRange(series, view, o.bars);
  const layout = barChartLayout({
    width: o.width,
    height: o.height,
    view,
    lo: range.lo,
    hi: range.hi,
    vScale: o.vScale,
    scale: look.scale,
    polish: look.polish,
    paneIds: o.indicators ? paneIdsOf(o.indicators) : o.panes,
    paneFractions: o.paneFractions,
  });
  const precision =
    look.scale.precision === 'auto' ? autoPrecision(range.hi, range.lo) : look.scale.precision;
  const input: PaintChartInput = {
    layout,
    type: o.type,
    series,
    timeframe: o.timeframe,
    look,
    zone: o.zone,
    zoneAbbr: o.zoneAbbr,
    precision,
    bars: o.bars,
    overlays: indicators.overlays,
    panes: indicators.panes,
    levels: o.levels,
    symbol: o.symbol,
    joinIndex: o.joinIndex,
  };
  return { input, layout, series, look, view };
}

/** Bars bucketed into N-minute bars (the bucket starts at the first bar's time). */
export function bucketBars(bars: readonly Bar[], minutes: number): Bar[] {
  if (minutes <= 1) return bars as Bar[];
  const ms = minutes * 60_000;
  const out: Bar[] = [];
  let cur: Bar | undefined;
  let key = NaN;
  for (const b of bars) {
    const k = Math.floor(b.time / ms);
    if (cur && k === key) {
      cur.high = Math.max(cur.high, b.high);
      cur.low = Math.min(cur.low, b.low);
      cur.close = b.close;
      cur.volume += b.volume;
    } else {
      cur = { ...b, time: k * ms };
      key = k;
      out.push(cur);
    }
  }
  return out;
}
