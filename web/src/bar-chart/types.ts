// The chart types of the bar chart, the viewport record and the series a transform produces.

import type { Bar } from '../zevirov/types';

export type { Bar };

export type ChartTypeId =
  | 'bars'
  | 'candles'
  | 'hollow'
  | 'volCandles'
  | 'line'
  | 'lineMarkers'
  | 'stepLine'
  | 'area'
  | 'hlcArea'
  | 'baseline'
  | 'columns'
  | 'highLow'
  | 'footprint'
  | 'tpo'
  | 'volZevirov'
  | 'heikin'
  | 'renko'
  | 'lineBreak'
  | 'kagi'
  | 'pointFigure'
  | 'range';

export interface ChartTypeEntry {
  id: ChartTypeId;
  label: string;
  /** Separators of the type menu fall between groups. */
  group: number;
}

export const ChartTypeCatalog: readonly ChartTypeEntry[] = Object.freeze([
  { id: 'bars', label: 'Bars', group: 1 },
  { id: 'candles', label: 'Candles', group: 1 },
  { id: 'hollow', label: 'Hollow candles', group: 1 },
  { id: 'volCandles', label: 'Volume candles', group: 1 },
  { id: 'line', label: 'Line', group: 2 },
  { id: 'lineMarkers', label: 'Line with markers', group: 2 },
  { id: 'stepLine', label: 'Step line', group: 2 },
  { id: 'area', label: 'Area', group: 3 },
  { id: 'hlcArea', label: 'HLC area', group: 3 },
  { id: 'baseline', label: 'Baseline', group: 3 },
  { id: 'columns', label: 'Columns', group: 4 },
  { id: 'highLow', label: 'High-low', group: 4 },
  { id: 'footprint', label: 'Volume footprint', group: 5 },
  { id: 'tpo', label: 'Time price opportunity', group: 5 },
  { id: 'volZevirov', label: 'Session volume profile', group: 5 },
  { id: 'heikin', label: 'Heikin Ashi', group: 6 },
  { id: 'renko', label: 'Renko', group: 6 },
  { id: 'lineBreak', label: 'Line break', group: 6 },
  { id: 'kagi', label: 'Kagi', group: 6 },
  { id: 'pointFigure', label: 'Point & figure', group: 6 },
  { id: 'range', label: 'Range', group: 6 },
] as const);

export const DEFAULT_CHART_TYPE: ChartTypeId = 'candles';

export const CHART_TYPE_IDS: ReadonlySet<string> = new Set(ChartTypeCatalog.map((t) => t.id));

const LABELS = new Map<string, string>(ChartTypeCatalog.map((t) => [t.id, t.label]));

export function chartTypeLabel(id: string): string {
  return LABELS.get(id) ?? id;
}

export function isChartType(id: unknown): id is ChartTypeId {
  return typeof id === 'string' && CHART_TYPE_IDS.has(id);
}

/** Slots whose positions are not the input bars at their own times. */
const NOT_TIME_ALIGNED: ReadonlySet<string> = new Set([
  'renko',
  'lineBreak',
  'range',
  'pointFigure',
  'kagi',
  'tpo',
  'volZevirov',
]);

export function isTimeAlignedType(id: string): boolean {
  return !NOT_TIME_ALIGNED.has(id);
}

/** Slots on screen: `first` may be fractional; `vScale` is kept only in the stored form. */
export interface ChartViewport {
  first: number;
  count: number;
  vScale?: number;
}

/**
 * Bars held column by column: a million Bar records cost far more to allocate than six typed
 * arrays, and the painters walk one field at a time.
 */
export interface BarColumns {
  readonly length: number;
  readonly time: Float64Array;
  readonly open: Float64Array;
  readonly high: Float64Array;
  readonly low: Float64Array;
  readonly close: Float64Array;
  readonly volume: Float64Array;
}

export interface RenkoBrick {
  dir: 1 | -1;
  lo: number;
  hi: number;
}

export interface BreakLine {
  dir: 1 | -1;
  open: number;
  close: number;
}

export interface PfColumn {
  up: boolean;
  bottom: number;
  top: number;
}

export interface ChartSeries {
  type: string;
  count: number;
  timeAligned: boolean;
  /** Bars to draw: the time-aligned types, Heikin Ashi bars and range bars. */
  bars?: BarColumns;
  base?: number;
  bricks?: RenkoBrick[];
  lines?: BreakLine[];
  cols?: PfColumn[];
  box?: number;
  kagiTurns?: number[];
  kagiThick?: boolean[];
  tpoRows?: Map<number, number[]>;
  tpoMax?: number;
  volRows?: Map<number, number>;
  volMax?: number;
}
