// The chart's drawing gestures without the chart: pointer to drawing point (with the magnet),
// the projection back, hit tests over a list, placement press by press, and dragging.

import type { BarChartLayout } from '../layout';
import { priceToY, slotToX, xToSlot, yToPrice } from '../layout';
import { indexForTime, indexForTimeNear, timeForIndex, type Timed } from '../timeMap';
import type { Bar } from '../types';
import {
  GRAB_RADIUS,
  MAX_VARIABLE_POINTS,
  type BarDrawing,
  type DrawingPoint,
  type DrawingProjection,
  type DrawingStyle,
  type HitData,
  type PlotBounds,
  type Pt,
} from './contract';
import { newDrawing } from './record';
import { anchorsOf, FREEHAND_TOOL_IDS, TEXT_TOOL_IDS, toolFor } from './registry';

export type Magnet = 'off' | 'weak' | 'strong';
/** A weak magnet snaps only this close to a bar's price. */
export const WEAK_MAGNET_PX = 10;
/** A freehand stroke takes a new point once the pointer is this far from the last. */
export const FREEHAND_STEP_PX = 2;
/** Two presses this close in space and time end a variable placement. */
export const DOUBLE_PRESS_PX = 8;
export const DOUBLE_PRESS_MS = 350;

export interface PointEnv {
  layout: BarChartLayout;
  bars: readonly Bar[];
  interval: number;
  /** Last bar index plus the future slots. */
  maxIndex: number;
  magnet: Magnet;
}

export function plotBounds(L: BarChartLayout): PlotBounds {
  return { left: L.plotLeft, right: L.plotRight, top: L.plotTop, bottom: L.plotBottom };
}

export function projectionOf(L: BarChartLayout, bars: Timed, interval: number): DrawingProjection {
  // Points come mostly in time order (strokes, channels): each lookup starts at the last bar.
  let hint = 0;
  return {
    x: (t) => {
      const i = indexForTimeNear(bars, interval, t, hint);
      hint = i < bars.length ? i : hint;
      return slotToX(L, i);
    },
    y: (p) => priceToY(L, p),
  };
}

export function hitDataOf(bars: readonly Bar[], interval: number): HitData {
  return { bars, indexForTime: (t) => indexForTime(bars, interval, t) };
}

export function slotAt(env: PointEnv, x: number): number {
  return Math.max(0, Math.min(env.maxIndex, xToSlot(env.layout, x)));
}

export function pointerToPoint(env: PointEnv, x: number, y: number): DrawingPoint {
  const { layout: L, bars } = env;
  const slot = slotAt(env, x);
  let price = yToPrice(L, y);
  if (env.magnet !== 'off' && slot < bars.length) {
    const b = bars[slot];
    let best = price;
    let bestD = Infinity;
    for (const v of [b.open, b.high, b.low, b.close]) {
      const d = Math.abs(priceToY(L, v) - y);
      if (d < bestD) {
        bestD = d;
        best = v;
      }
    }
    if (env.magnet === 'strong' || bestD <= WEAK_MAGNET_PX) price = best;
  }
  return { time: timeForIndex(bars, env.interval, slot, env.maxIndex), price };
}

/** The topmost drawing under the pointer that is neither hidden nor locked. */
export function hitTopDown(
  list: readonly BarDrawing[],
  x: number,
  y: number,
  proj: DrawingProjection,
  bounds: PlotBounds,
  data: HitData,
): BarDrawing | undefined {
  for (let i = list.length - 1; i >= 0; i--) {
    const d = list[i];
    if (d.hidden || d.locked) continue;
    const t = toolFor(d.tool);
    if (t && t.hitTest(d, x, y, proj, bounds, data)) return d;
  }
  return undefined;
}

/** The index of the anchor within the grab radius, or −1. */
export function anchorAt(d: BarDrawing, x: number, y: number, proj: DrawingProjection): number {
  const anchors = anchorsOf(d);
  for (let i = 0; i < anchors.length; i++) {
    const a = anchors[i];
    if (Math.hypot(proj.x(a.time) - x, proj.y(a.price) - y) <= GRAB_RADIUS) return i;
  }
  return -1;
}

/** Every point moved by whole slots and by a price difference. */
export function moveBody(
  env: PointEnv,
  points: readonly DrawingPoint[],
  dSlot: number,
  dPrice: number,
): DrawingPoint[] {
  return points.map((p) => {
    const slot = Math.round(indexForTime(env.bars, env.interval, p.time)) + dSlot;
    const s = Math.max(0, Math.min(env.maxIndex, slot));
    return { time: timeForIndex(env.bars, env.interval, s, env.maxIndex), price: p.price + dPrice };
  });
}

export function setPoint(d: BarDrawing, index: number, p: DrawingPoint): BarDrawing {
  if (index < 0 || index >= d.points.length) return d;
  const points = d.points.slice();
  points[index] = p;
  return { ...d, points };
}

/** A placement in progress: the drawing so far and how the next press or move changes it. */
export type Placing =
  | { kind: 'drag'; draft: BarDrawing }
  | { kind: 'fixed'; draft: BarDrawing; placed: number }
  | { kind: 'freehand'; draft: BarDrawing; last: Pt }
  | { kind: 'variable'; draft: BarDrawing; lastAt: number; last: Pt };

export interface PlaceStep {
  placing: Placing | null;
  /** The drawing to append and select. */
  commit?: BarDrawing;
  /** The tool has finished its job (the rail goes back to the cursor unless it stays). */
  done?: boolean;
  /** Open the text editor on the committed drawing. */
  editText?: boolean;
}

const same = (a: DrawingPoint, b: DrawingPoint) => a.time === b.time && a.price === b.price;

/** The first press of a tool; nothing for tools that cannot be placed by pressing. */
export function startPlacing(
  toolId: string,
  at: DrawingPoint,
  px: Pt,
  now: number,
  style?: DrawingStyle,
): PlaceStep | null {
  const tool = toolFor(toolId);
  if (!tool || toolId === 'image' || toolId === 'stickerbmp') return null;
  if (tool.points === 'variable') {
    if (FREEHAND_TOOL_IDS.has(toolId))
      return { placing: { kind: 'freehand', draft: newDrawing(toolId, [at], style), last: px } };
    return {
      placing: { kind: 'variable', draft: newDrawing(toolId, [at, at], style), lastAt: now, last: px },
    };
  }
  const n = tool.points;
  if (n === 1) {
    const d = newDrawing(toolId, [at], style);
    if (toolId === 'table') d.table = { rows: 3, cols: 3, cells: new Array<string>(9).fill('') };
    const text = TEXT_TOOL_IDS.has(toolId);
    if (text) d.text = '';
    return { placing: null, commit: d, done: true, editText: text || toolId === 'table' };
  }
  const draft = newDrawing(toolId, new Array<DrawingPoint>(n).fill(at), style);
  return { placing: n === 2 ? { kind: 'drag', draft } : { kind: 'fixed', draft, placed: 1 } };
}

/** A later press while placing by presses. */
export function pressPlacing(pl: Placing, at: DrawingPoint, px: Pt, now: number): PlaceStep {
  if (pl.kind === 'fixed') {
    const draft = setPoint(pl.draft, pl.placed, at);
    const placed = pl.placed + 1;
    if (placed >= draft.points.length) return { placing: null, commit: draft, done: true };
    return { placing: { ...pl, draft, placed } };
  }
  if (pl.kind === 'variable') {
    const pts = pl.draft.points;
    const near = Math.hypot(px.x - pl.last.x, px.y - pl.last.y) <= DOUBLE_PRESS_PX;
    if (near && now - pl.lastAt <= DOUBLE_PRESS_MS) {
      if (pts.length < 3) return { placing: null, done: true };
      return { placing: null, commit: { ...pl.draft, points: pts.slice(0, -1) }, done: true };
    }
    const fixed = [...pts.slice(0, -1), at];
    if (fixed.length >= MAX_VARIABLE_POINTS)
      return {
        placing: null,
        commit: { ...pl.draft, points: fixed.slice(0, MAX_VARIABLE_POINTS) },
        done: true,
      };
    return { placing: { ...pl, draft: { ...pl.draft, points: [...fixed, at] }, lastAt: now, last: px } };
  }
  return { placing: pl };
}

/** The pointer moving while placing. */
export function movePlacing(pl: Placing, at: DrawingPoint, px: Pt): Placing {
  const pts = pl.draft.points;
  switch (pl.kind) {
    case 'drag':
      return { ...pl, draft: setPoint(pl.draft, 1, at) };
    case 'fixed':
      return { ...pl, draft: setPoint(pl.draft, pl.placed, at) };
    case 'variable':
      return { ...pl, draft: setPoint(pl.draft, pts.length - 1, at) };
    case 'freehand':
      if (
        pts.length >= MAX_VARIABLE_POINTS ||
        Math.hypot(px.x - pl.last.x, px.y - pl.last.y) <= FREEHAND_STEP_PX
      )
        return pl;
      return { ...pl, draft: { ...pl.draft, points: [...pts, at] }, last: px };
  }
}

/** The pointer released: ends the drag-placed and freehand tools. */
export function releasePlacing(pl: Placing): PlaceStep {
  if (pl.kind === 'drag') {
    const [a, b] = pl.draft.points;
    return same(a, b) ? { placing: null } : { placing: null, commit: pl.draft, done: true };
  }
  if (pl.kind === 'freehand')
    return pl.draft.points.length >= 2 ? { placing: null, commit: pl.draft, done: true } : { placing: null };
  return { placing: pl };
}
