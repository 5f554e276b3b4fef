// Frozen reference copy of the profile engine (commit be3b30e); only the result comparison uses it. Do not edit.
// Records shared by the profile engine and everything that consumes profiles.

/** One-minute bar; `time` is the UTC epoch millisecond of the minute's start. */
export interface Bar {
  time: number;
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
}

/** Volume traded at one price in one minute. `p` is a tick index. */
export interface VapCell {
  p: number;
  v: number;
  bv: number;
  av: number;
}

/** Volume at price per minute; `key` changes whenever the data behind it change. */
export interface VapSource {
  key: string;
  at(minuteStartMs: number): readonly VapCell[] | null | undefined;
}

export type ValueAreaMetric = 'tpo' | 'volume';

export interface ZevirovConfig {
  tickSize: number;
  pricePrecision: number;
  periodMinutes: number;
  valueAreaPercent: number;
  valueAreaMetric: ValueAreaMetric | string;
  valueAreaExpansion: 'pair' | string;
  initialBalancePeriods: number;
  ticksPerLevel: number;
  tpoCharacters: string;
  sessionStartMinuteUtc?: number;
  sessionEndMinuteUtc?: number;
  sessionZone?: string;
  vap?: VapSource;
}

export type VolumeNode = 'hvn' | 'lvn' | 'normal';

export interface Level {
  price: number;
  tickIndex: number;
  tpoCount: number;
  letters: string[];
  volume: number;
  bv: number;
  av: number;
  inValueArea: boolean;
  node: VolumeNode;
}

/** Flat triples: [extreme, opposite extreme after it, bar position, ...]. */
export interface PeriodOrder {
  ups: number[];
  downs: number[];
}

export interface Period {
  index: number;
  letter: string;
  startTime: number;
  endTime: number;
  high: number;
  low: number;
  volume: number;
  order: PeriodOrder;
}

export interface PeriodVolume {
  letter: string;
  /** Row index → the volume the period put on that row (rows it touched only). */
  byTick: ReadonlyMap<number, number>;
  sorted: number[];
}

export interface VwapSums {
  pv: number;
  v: number;
}

export interface Zevirov {
  levels: Level[];
  periods: Period[];
  periodVolumes: PeriodVolume[];
  poc: number;
  vah: number;
  val: number;
  tpoc: number;
  vpoc: number;
  rangeHigh: number;
  rangeLow: number;
  open: number;
  close: number;
  vwap: number;
  vwapSums: VwapSums;
  droppedBars: number;
  ibHigh: number;
  ibLow: number;
  totalTpo: number;
  totalVolume: number;
  valueAreaTpo: number;
  valueAreaVolume: number;
  hasSide: boolean;
  config: ZevirovConfig;
  label?: string;
}

/** A composite row carries no buyer/seller split. */
export type CompositeLevel = Omit<Level, 'bv' | 'av'>;

export interface Composite extends Omit<Zevirov, 'periodVolumes' | 'hasSide' | 'levels' | 'periods'> {
  levels: CompositeLevel[];
  periods: Period[];
  label: string;
}

/** A New York trading day (rolls at 16:00) and its bars in the order given. */
export interface TradingDay {
  key: string;
  label: string;
  bars: Bar[];
}
