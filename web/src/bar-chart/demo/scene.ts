// A whole chart frame assembled from bars: series, layout, indicator values and levels, as the
// chart component will hand them to the painters. Used by the demonstration page and benchmarks.

import {
  sanitizeAppearance,
  resolveAppearance,
  type ChartAppearance,
  type ResolvedAppearance,
} from '../appearance';
import { autoPrecision } from '../axes';
import { columnsOf } from '../columns';
import type {
  AverageOverlay,
  BandOverlay,
  LevelLine,
  Overlays,
  PaneValues,
  SupertrendOverlay,
} from '../indicators';
import { barChartLayout, type BarChartLayout } from '../layout';
import type { PaintChartInput, Timeframe } from '../paint/paintChart';
import { barsExtent, buildSeries, visiblePriceRange } from '../transforms';
import type { Bar, ChartSeries, ChartViewport } from '../types';
import { clampViewport, defaultViewport } from '../viewport';
import * as fx from './fixtureIndicators';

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
}

export interface Scene {
  input: PaintChartInput;
  layout: BarChartLayout;
  series: ChartSeries;
  look: ResolvedAppearance;
  view: ChartViewport;
}

const style = (color: string, width = 1.5, dash: 'solid' | 'dashed' | 'dotted' = 'solid') => ({
  color,
  width,
  dash,
});

/** Indicator values over the whole series; computed once per bar list and selection. */
export function sceneIndicators(
  bars: readonly Bar[],
  overlayIds: readonly string[],
  paneIds: readonly string[],
): { overlays: Overlays; panes: PaneValues } {
  const c = columnsOf(bars);
  const want = new Set(overlayIds);
  const averages: AverageOverlay[] = [];
  const bands: BandOverlay[] = [];
  const supertrends: SupertrendOverlay[] = [];
  const overlays: Overlays = { averages, bands, supertrends };
  if (want.has('vwap'))
    overlays.vwap = {
      ...fx.vwap(c),
      bands: [1, 2],
      line: style('#ffa500'),
      band: style('#ffa500', 1, 'dashed'),
    };
  if (want.has('ema9'))
    averages.push({ label: 'EMA 9', values: fx.ema(c.close, 9), style: style('#35c5d8') });
  if (want.has('ema21'))
    averages.push({ label: 'EMA 21', values: fx.ema(c.close, 21), style: style('#7aa2ff') });
  if (want.has('sma50'))
    averages.push({ label: 'SMA 50', values: fx.sma(c.close, 50), style: style('#c77dff') });
  if (want.has('bb')) {
    const b = fx.bollinger(c.close, 20, 2);
    bands.push({
      label: 'BB 20',
      ...b,
      basisStyle: style('#888888'),
      upperStyle: style('#7aa2ff', 1),
      lowerStyle: style('#7aa2ff', 1),
    });
  }
  if (want.has('kc')) {
    const basis = fx.ema(c.close, 20);
    const a = fx.atr(c, 10);
    const upper = basis.map((v, i) => v + 2 * a[i]);
    const lower = basis.map((v, i) => v - 2 * a[i]);
    bands.push({
      label: 'KC 20',
      basis,
      upper,
      lower,
      basisStyle: style('#888888'),
      upperStyle: style('#3ecf8e', 1),
      lowerStyle: style('#3ecf8e', 1),
    });
  }
  if (want.has('st'))
    supertrends.push({
      label: 'ST 10',
      ...fx.supertrend(c, 10, 3),
      up: style('#3ecf8e'),
      down: style('#e0564f'),
    });
  const panes: PaneValues = {};
  const p = new Set(paneIds);
  if (p.has('volumeDelta') || p.has('cvd')) {
    const d = fx.deltas(c);
    panes.volumeDelta = d.delta;
    panes.cvd = d.cvd;
  }
  if (p.has('rsi'))
    panes.rsi = {
      values: fx.rsi(c.close, 14),
      overbought: 70,
      oversold: 30,
      line: style('#e8b04b'),
      guide: style('#5a6472', 1, 'dashed'),
    };
  if (p.has('stoch')) {
    const s = fx.stochastic(c, 14, 3, 3);
    panes.stoch = {
      ...s,
      overbought: 80,
      oversold: 20,
      kStyle: style('#35c5d8'),
      dStyle: style('#e8b04b'),
      guide: style('#5a6472', 1, 'dashed'),
    };
  }
  if (p.has('macd'))
    panes.macd = {
      ...fx.macd(c.close, 12, 26, 9),
      lineStyle: style('#35c5d8'),
      signalStyle: style('#e8b04b'),
    };
  if (p.has('atr')) panes.atr = { values: fx.atr(c, 14), style: style('#3ecf8e') };
  return { overlays, panes };
}

export function buildScene(
  o: SceneOptions,
  indicators = sceneIndicators(o.bars, o.overlays ?? [], o.panes ?? []),
): Scene {
  const look = resolveAppearance(sanitizeAppearance(o.appearance ?? {}));
  const { hi, lo } = barsExtent(o.bars);
  const series = buildSeries(o.type, o.bars, hi, lo);
  const total = series.count + (series.timeAligned ? look.polish.futureBars : 0);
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
    paneIds: o.panes,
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
      cur = { ...b };
      key = k;
      out.push(cur);
    }
  }
  return out;
}
