// The chart's view through its life: bars arriving at either end, series switches, the stored
// form and its text, match requests, and the crosshair of another chart of the group.

import { lastIndexAtOrBefore, rangeForTimes, timeAt, timeForIndex, type Timed } from '../timeMap';
import type { ChartViewport } from '../types';
import { clampViewport, defaultViewport, isDefaultStoredView, isDefaultView, panViewport } from '../viewport';
import type { CrosshairMessage } from '../crosshairGroups';

export interface TimeWindow {
  sym: string;
  home: boolean;
  t0: number;
  t1: number;
}

export interface StoredView {
  first: number;
  count: number;
  vScale: number;
}

export interface MatchRequest {
  seq: number;
  tf: string;
  kind: string;
  window?: { home: boolean; t0: number; t1: number } | null;
}

/** What the view follows of the series. */
export interface SeriesShape {
  key: string;
  symbol: string;
  total: number;
  timeAligned: boolean;
  /** The bars, or their time column. */
  bars: Timed;
  interval: number;
  futureBars: number;
}

export interface ViewTrack {
  key: string | null;
  firstTime: number;
  total: number;
  view: ChartViewport;
  vScale: number;
  /** The first settled key has been seen (the stored view is used only then). */
  settledOnce: boolean;
}

export function initialTrack(vScale = 1): ViewTrack {
  return { key: null, firstTime: NaN, total: 0, view: { first: 0, count: 1 }, vScale, settledOnce: false };
}

/** Slots added before the old first bar. */
function frontSlots(prev: ViewTrack, s: SeriesShape): number {
  if (s.timeAligned && s.bars.length) return lastIndexAtOrBefore(s.bars, prev.firstTime - 1) + 1;
  return s.total - prev.total;
}

/**
 * The view for a new series shape. Growth at either end keeps a default view default; growth at
 * the front keeps the same bars on screen otherwise. A new key applies the stored view once, keeps
 * the time span of the same symbol, and otherwise returns to the default view.
 */
export function followSeries(
  prev: ViewTrack,
  s: SeriesShape,
  saved?: StoredView | null,
  w?: TimeWindow | null,
): ViewTrack {
  const firstTime = s.bars.length ? timeAt(s.bars, 0) : NaN;
  const next = { ...prev, firstTime, total: s.total };
  if (prev.key === s.key) {
    if (s.total === prev.total && !(firstTime < prev.firstTime)) return prev;
    const wasDefault = isDefaultView(prev.view, prev.total);
    const added = firstTime < prev.firstTime ? frontSlots(prev, s) : 0;
    if (wasDefault) next.view = defaultViewport(s.total);
    else
      next.view = clampViewport(
        { first: prev.view.first + Math.max(0, added), count: prev.view.count },
        s.total,
      );
    return next;
  }
  if (s.total <= 1)
    return prev.total === s.total ? prev : { ...next, key: prev.key, view: defaultViewport(s.total) };
  next.key = s.key;
  next.settledOnce = true;
  if (!prev.settledOnce && saved) {
    next.view = clampViewport(saved, s.total);
    next.vScale = saved.vScale ?? 1;
    return next;
  }
  if (w && w.sym === s.symbol && s.timeAligned && s.bars.length) {
    if (w.home) {
      next.view = defaultViewport(s.total);
      return next;
    }
    const r = rangeForTimes(s.bars, s.interval, w.t0, w.t1);
    if (r) {
      next.view = clampViewport(r, s.total);
      return next;
    }
  }
  next.view = defaultViewport(s.total);
  next.vScale = 1;
  return next;
}

/** The time window of a view; null for series whose slots are not times. */
export function timeWindowOf(view: ChartViewport, s: SeriesShape): TimeWindow | null {
  if (!s.timeAligned || s.bars.length === 0) return null;
  const max = s.bars.length - 1 + s.futureBars;
  return {
    sym: s.symbol,
    home: isDefaultView(view, s.total),
    t0: timeForIndex(s.bars, s.interval, view.first, max),
    t1: timeForIndex(s.bars, s.interval, view.first + view.count, max),
  };
}

export function storedViewOf(view: ChartViewport, total: number, vScale: number): StoredView | undefined {
  if (isDefaultStoredView(view, total, vScale)) return undefined;
  return { first: view.first, count: view.count, vScale };
}

export function storedViewText(v: StoredView | null | undefined): string {
  return v ? `${v.first}|${v.count}|${v.vScale ?? 1}` : '-';
}

/** Dragging right (dx > 0) shows older slots. */
export function panFrom(atPress: ChartViewport, total: number, dx: number, slotW: number): ChartViewport {
  return panViewport(atPress, total, slotW > 0 ? -dx / slotW : 0);
}

/** The view a match request asks for, or null when the request is only acknowledged. */
export function matchedView(req: MatchRequest, s: SeriesShape): ChartViewport {
  const w = req.window;
  if (!w || w.home || !s.timeAligned || s.bars.length === 0) return defaultViewport(s.total);
  const r = rangeForTimes(s.bars, s.interval, w.t0, w.t1);
  return r ? clampViewport(r, s.total) : defaultViewport(s.total);
}

export const GROUP_COLORS: Readonly<Record<number, string>> = { 1: '#e8b04b', 2: '#35c5d8', 3: '#c77dff' };

export function crosshairLabel(
  symbol: string,
  price: number,
  frac: number | null,
  sameSymbol: boolean,
  precision: number,
): string {
  if (sameSymbol) return `${symbol} ${price.toFixed(precision)}`;
  const p = Math.round((frac ?? 0) * 100);
  if (p > 100) return `${symbol} above its range`;
  if (p < 0) return `${symbol} below its range`;
  return `${symbol} at ${p}% of its range`;
}

export interface GroupMark {
  price: number;
  label: string;
  color: string;
}

/**
 * Where another chart's crosshair shows on this one: undefined leaves the mark as it is (own
 * messages), null clears it.
 */
export function groupMark(
  msg: CrosshairMessage,
  me: { cellId: string; symbol: string; lo: number; hi: number; precision: number; color: string },
): GroupMark | null | undefined {
  if (msg.src === me.cellId) return undefined;
  if (msg.price === null || !Number.isFinite(msg.price)) return null;
  const same = msg.symbol.toUpperCase() === me.symbol.toUpperCase();
  if (same)
    return {
      price: msg.price,
      label: crosshairLabel(msg.symbol, msg.price, msg.frac, true, me.precision),
      color: me.color,
    };
  const span = me.hi - me.lo;
  if (msg.frac === null || !Number.isFinite(msg.frac) || !(span > 0)) return null;
  return {
    price: me.lo + msg.frac * span,
    label: crosshairLabel(msg.symbol, msg.price, msg.frac, false, me.precision),
    color: me.color,
  };
}
