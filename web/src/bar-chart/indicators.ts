// What the painters are handed of the indicators: value series (NaN where a value is not yet
// defined, which breaks the line there) with their line styles, and the pane values.

import type { DashName } from './appearance';

export interface LineStyle {
  color: string;
  dash: DashName;
  width: number;
}

export type Values = ArrayLike<number>;

export interface VwapOverlay {
  vwap: Values;
  dev: Values;
  /** σ multiples drawn, any order. */
  bands: readonly number[];
  line: LineStyle;
  band: LineStyle;
}

export interface AverageOverlay {
  label: string;
  values: Values;
  style: LineStyle;
}

export interface BandOverlay {
  label: string;
  upper: Values;
  lower: Values;
  basis: Values;
  upperStyle: LineStyle;
  lowerStyle: LineStyle;
  basisStyle: LineStyle;
}

export interface SupertrendOverlay {
  label: string;
  line: Values;
  /** +1 or −1 per bar, NaN where there is no value. */
  dir: Values;
  up: LineStyle;
  down: LineStyle;
}

export interface Overlays {
  vwap?: VwapOverlay;
  averages?: readonly AverageOverlay[];
  bands?: readonly BandOverlay[];
  supertrends?: readonly SupertrendOverlay[];
}

export interface PaneValues {
  /** Each bar's volume delta (the delta bar's close). */
  volumeDelta?: Values;
  /** Running total of the deltas from the first bar. */
  cvd?: Values;
  rsi?: { values: Values; overbought: number; oversold: number; line: LineStyle; guide: LineStyle };
  stoch?: {
    k: Values;
    d: Values;
    overbought: number;
    oversold: number;
    kStyle: LineStyle;
    dStyle: LineStyle;
    guide: LineStyle;
  };
  macd?: { line: Values; signal: Values; hist: Values; lineStyle: LineStyle; signalStyle: LineStyle };
  atr?: { values: Values; style: LineStyle };
}

/** A session level line as the chart draws it. */
export interface LevelLine {
  price: number;
  label: string;
  color: string;
  dash: DashName;
  width: number;
}
