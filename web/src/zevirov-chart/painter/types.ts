// Inputs of the profile painter besides the layout model: the decorations other
// parts of the chart compute and hand over for each frame.

import type { Zevirov } from '../../zevirov/types';

export type Ctx = CanvasRenderingContext2D;

export interface ReferenceLine {
  price: number;
  color: string;
  style?: 'dashed' | 'dotted' | 'solid' | string;
  /** Across the whole plot in screen space, `width` pixels wide, with its label at the left edge. */
  full?: boolean;
  width?: number;
  /** 0.8 when absent. */
  opacity?: number;
  label?: string;
  /** The label's colour; the line's when absent. */
  textColor?: string;
}

export interface ZoneBand {
  top: number;
  bottom: number;
  color: string;
}

/** Virgin and weak reference rays. */
export interface RayRecord {
  price: number;
  /** Where the line is drawn, when not at `price`. */
  linePrice?: number;
  originZevirov?: Zevirov | null;
  fullWidth?: boolean;
  color: string;
  lineColor?: string;
  textColor?: string;
  lineWidth?: number;
  dash?: 'dashed' | 'dotted' | 'solid' | string;
  dim?: boolean;
  label?: string;
  cardLines?: readonly string[];
}

/** A horizontal-line drawing of the profile chart. */
export interface LevelDrawing {
  tool: 'hline' | 'priceNote' | string;
  points: readonly { price: number }[];
  color?: string;
  width?: number;
  dash?: boolean | string;
  text?: string;
  labelSide?: 'left' | 'right' | string;
  labelPlace?: 'above' | 'below' | string;
  labelPrice?: boolean;
}

export interface OpeningGap {
  originZevirov: Zevirov;
  top: number;
  bottom: number;
  dir: 'up' | 'down' | string;
  label?: string;
}

export interface SideProfile {
  levels: readonly { price: number; volume: number }[];
  maxVolume: number;
  vah: number;
  val: number;
  priceStep: number;
  /** Fraction of the plot width. */
  widthPct: number;
  dock: 'left' | 'right' | string;
  nearColor: string;
  farColor: string;
  opacity: number;
  volFilterOn?: boolean;
  volThreshold?: number;
  vaShow?: boolean;
  vaColor?: string;
}

export interface IbZone {
  mid: number;
  stretch: number;
}

export interface IbCone {
  zevirov: Zevirov;
  up?: IbZone | null;
  down?: IbZone | null;
  fillColorUp?: string | null;
  fillColorDown?: string | null;
  fillOpacity?: number;
  lineWidth?: number;
  label?: string;
}

export interface LiveTailSnapshot {
  rows: readonly { price: number; volume: number }[];
  lastAt: number;
}

export interface LiveTail {
  zevirov: Zevirov;
  get(): LiveTailSnapshot | null | undefined;
}

export interface BalanceArea {
  /** The balance area's own id (its hover cards are keyed by it); else its place in the list. */
  id?: string;
  dates: readonly string[];
  valueLow: number;
  valueHigh: number;
  priceLow: number;
  priceHigh: number;
  active?: boolean;
  closedRank?: number;
  topTestDates?: readonly string[];
  bottomTestDates?: readonly string[];
}

export interface BalanceStyle {
  fillColor: string;
  fillOpacity: number;
  edgeColor: string;
  edgeWidth: number;
  rangeColor: string;
  rangeWidth: number;
  fade?: boolean;
}

export interface VwapSeries {
  steps: readonly { endTime: number; vwap: number }[];
  current?: number;
  sd?: number;
  live?: boolean;
}

export interface VwapView {
  byZevirov: { get(profile: Zevirov): VwapSeries | undefined };
  color?: string;
  width?: number;
  bands?: readonly { mult: number; color: string }[];
  bandWidth?: number;
}

export interface RollMark {
  date: string;
  label: string;
}

export interface CvdView {
  height: number;
  width: number;
  opacity: number;
  pos: string;
  neg: string;
}
