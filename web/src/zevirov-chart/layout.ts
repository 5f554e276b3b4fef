// Geometry of the profile chart: segments inside a column, columns inside day
// groups, margins and the price axis. Content units are pixels at scale 1.

import type { Zevirov } from '../zevirov/types';
import {
  DEFAULT_OBJECT_ORDER,
  effectiveStyle,
  type DisplayOptions,
  type SegmentKind,
  type SetStyle,
} from './display';
import { sessionMinutes, volumeColumnSet, volumeColumnWidth, profileMaxima } from './volumeColumns';

/** Pixel sizes at scale 1 shared by the painter and the chart component. */
export const LAYOUT = Object.freeze({
  rowHeight: 40,
  letterFont: 9,
  letterColumn: 6,
  volumeColumn: 28,
  gapUnit: 3,
  columnGap: 4,
  groupGap: 20,
  compositeGap: 44,
  dataColumn: 26,
  currentPeriodColumn: 16,
  currentPeriodFont: 7,
  hoverReach: 8,
});

export interface Margins {
  top: number;
  bottom: number;
  /** Plot's left edge. */
  left: number;
  /** Price-axis width on the right. */
  axis: number;
}

const MULTI_TOP_AXIS: Margins = Object.freeze({ top: 30, bottom: 16, left: 8, axis: 60 });
const MULTI_BOTTOM_AXIS: Margins = Object.freeze({ top: 30, bottom: 30, left: 8, axis: 60 });
export const SINGLE_VIEW_MARGINS: Margins = Object.freeze({ top: 16, bottom: 24, left: 8, axis: 60 });

/** Margins of the multi-day view; a date axis at the bottom needs room under the plot. */
export function multiViewMargins(dateAxis?: string): Margins {
  return dateAxis === 'bottom' || dateAxis === 'both' ? MULTI_BOTTOM_AXIS : MULTI_TOP_AXIS;
}

const KNOWN = new Set<string>(DEFAULT_OBJECT_ORDER);
const orderMemo = new WeakMap<readonly unknown[], readonly SegmentKind[]>();

/** Known ids once each in the stored order, the missing ones after it in default order. */
export function normaliseObjectOrder(order: readonly unknown[] | null | undefined): readonly SegmentKind[] {
  if (!Array.isArray(order) || order.length === 0) return DEFAULT_OBJECT_ORDER;
  let out = orderMemo.get(order);
  if (out) return out;
  const seen = new Set<SegmentKind>();
  const list: SegmentKind[] = [];
  for (const id of order) {
    if (typeof id === 'string' && KNOWN.has(id) && !seen.has(id as SegmentKind)) {
      seen.add(id as SegmentKind);
      list.push(id as SegmentKind);
    }
  }
  for (const id of DEFAULT_OBJECT_ORDER) if (!seen.has(id)) list.push(id);
  out = Object.freeze(list);
  orderMemo.set(order, out);
  return out;
}

export interface Span {
  x0: number;
  x1: number;
}

export type Segments = Partial<Record<SegmentKind, Span>>;

export interface ColumnSegments {
  segs: Segments;
  width: number;
}

function num(v: unknown, fallback: number): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : fallback;
}

/** Letter advance of a style: 6 × letterScale × letterSpacing. */
export function letterWidth(style: SetStyle): number {
  return LAYOUT.letterColumn * num(style.letterScale, 1) * num(style.letterSpacing, 1);
}

/** Visible segments of one column laid left to right from `x`. */
export function columnSegments(
  x: number,
  style: SetStyle,
  maxTpo: number,
  periodCount: number,
  minutes: number,
): ColumnSegments {
  const lw = letterWidth(style);
  const letterScale = num(style.letterScale, 1);
  const gap = LAYOUT.gapUnit * num(style.objectGap, 1);
  const vols = volumeColumnSet(style);
  const segs: Segments = {};
  let cursor = x;
  let placed = 0;
  for (const kind of normaliseObjectOrder(style.objectOrder)) {
    let w = -1;
    switch (kind) {
      case 'data':
        if (style.showData) w = LAYOUT.dataColumn * (style.dataMode === 'bidask' ? 1.9 : 1) * letterScale;
        break;
      case 'volume':
        if (style.showVolume && vols.plain.length > 0) {
          w = 0;
          for (let i = 0; i < vols.plain.length; i++) {
            if (i > 0) w += gap;
            w += volumeColumnWidth(vols.plain[i], minutes);
          }
        }
        break;
      case 'footprint':
        if (vols.footprint) w = volumeColumnWidth(vols.footprint, minutes);
        break;
      case 'tpo':
        if (style.showTpo) w = Math.max(2 * lw, maxTpo * lw);
        break;
      case 'cp':
        if (style.showCurrentVol) w = LAYOUT.currentPeriodColumn;
        break;
      case 'cpdata':
        if (style.showCpData) w = LAYOUT.dataColumn * letterScale;
        break;
      case 'expanded':
        if (style.showExpanded) w = Math.max(1, periodCount) * lw;
        break;
    }
    if (w < 0) continue;
    if (placed > 0) cursor += gap;
    segs[kind] = { x0: cursor, x1: cursor + w };
    cursor += w;
    placed++;
  }
  return { segs, width: cursor - x };
}

/** One profile set's column in a day group (input). */
export interface DayGroupColumn {
  zevirov: Zevirov;
  color?: string;
  style?: SetStyle | null;
  setId?: string;
}

export interface DayGroup {
  label: string;
  /** M/D/YY; absent for composites. */
  date?: string;
  composite?: boolean;
  cols: readonly DayGroupColumn[];
}

export interface LayoutColumn {
  zevirov: Zevirov;
  color?: string;
  style?: SetStyle | null;
  composite: boolean;
  x: number;
  w: number;
  setId?: string;
  date?: string;
  /** The style the column was laid out with (its own, or the fallback). */
  drawStyle: SetStyle;
  segs: Segments;
}

export interface GroupSpan {
  label: string;
  x0: number;
  x1: number;
  comp: boolean;
  date?: string;
}

export interface ChartLayout {
  cols: readonly LayoutColumn[];
  groupSpans: readonly GroupSpan[];
  totalW: number;
  /** Lowest low over all columns; NaN without columns. */
  priceMin: number;
  priceMax: number;
}

interface LayoutMemo {
  /** Whether some column lacks a style, so that the options record matters. */
  unstyled: boolean;
  byOptions: Map<object | undefined, ChartLayout>;
}

const layoutMemo = new WeakMap<readonly DayGroup[], LayoutMemo>();

function buildLayout(groups: readonly DayGroup[], options: Partial<DisplayOptions> | undefined): ChartLayout {
  const cols: LayoutColumn[] = [];
  const spans: GroupSpan[] = [];
  let x = 0;
  let lo = Infinity;
  let hi = -Infinity;
  groups.forEach((g, gi) => {
    const comp = !!g.composite;
    if (gi > 0) x += comp ? LAYOUT.compositeGap : LAYOUT.groupGap;
    const x0 = x;
    g.cols.forEach((c, ci) => {
      if (ci > 0) x += LAYOUT.columnGap;
      const z = c.zevirov;
      const drawStyle = effectiveStyle(c.style, options);
      const { segs, width } = columnSegments(
        x,
        drawStyle,
        profileMaxima(z).maxTpo,
        z.periods?.length ?? 0,
        z.periods ? sessionMinutes(z) : 0,
      );
      cols.push({
        zevirov: z,
        color: c.color,
        style: c.style,
        composite: comp,
        x,
        w: width,
        setId: c.setId,
        date: g.date,
        drawStyle,
        segs,
      });
      x += width;
      if (Number.isFinite(z.rangeLow) && z.rangeLow < lo) lo = z.rangeLow;
      if (Number.isFinite(z.rangeHigh) && z.rangeHigh > hi) hi = z.rangeHigh;
    });
    spans.push({ label: g.label, x0, x1: x, comp, date: g.date });
  });
  return Object.freeze({
    cols: Object.freeze(cols),
    groupSpans: Object.freeze(spans),
    totalW: x,
    priceMin: lo === Infinity ? NaN : lo,
    priceMax: hi === -Infinity ? NaN : hi,
  });
}

/**
 * Lays out day groups left to right (remembered per group list, and per
 * options record, which only matters for columns without a style).
 */
export function layoutGroups(groups: readonly DayGroup[], options?: Partial<DisplayOptions>): ChartLayout {
  let memo = layoutMemo.get(groups);
  if (!memo) {
    memo = { unstyled: groups.some((g) => g.cols.some((c) => !c.style)), byOptions: new Map() };
    layoutMemo.set(groups, memo);
  }
  // Options reach only columns without a style: otherwise every caller shares one layout.
  const key = memo.unstyled ? options : undefined;
  let out = memo.byOptions.get(key);
  if (!out) {
    out = buildLayout(groups, key);
    if (memo.byOptions.size >= 4) memo.byOptions.delete(memo.byOptions.keys().next().value);
    memo.byOptions.set(key, out);
  }
  return out;
}

export interface AxisMetrics {
  k: number;
  font: number;
  width: number;
}

/** Price-axis growth with zoom and the user's axis scale; wide enough for the highest price. */
export function axisMetrics(
  scale: number,
  priceAxisScale: number | undefined,
  highestPrice: number | undefined,
  precision: number | undefined,
  baseWidth = 60,
): AxisMetrics {
  const clamp = (v: number, a: number, b: number) => Math.min(b, Math.max(a, v));
  const k = clamp(num(scale, 1), 1, 2) * clamp(num(priceAxisScale, 1), 1, 4);
  const font = 10 * k;
  if (k === 1) return { k, font, width: baseWidth };
  const digits =
    typeof highestPrice === 'number' && Number.isFinite(highestPrice) && typeof precision === 'number'
      ? highestPrice.toFixed(Math.max(0, Math.min(20, precision))).length
      : 8;
  return { k, font, width: Math.max(baseWidth, Math.ceil(digits * 6 * k) + 14) };
}
