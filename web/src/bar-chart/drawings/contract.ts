// What every drawing tool is: its record, the context it paints into, what a hit test is given,
// and the pixel constants all tools share. Drawings live in time and price; every paint and hit
// test projects them afresh, so they follow zoom, pan and the vertical scale.

import type { Bar } from '../types';

export type DrawingCategory = 'lines' | 'fib' | 'patterns' | 'forecast' | 'text' | 'shapes';
export type DrawingDash = 'solid' | 'dashed' | 'dotted';

export interface DrawingStyle {
  color: string;
  width: number;
  dash: DrawingDash;
}

export interface DrawingPoint {
  time: number;
  price: number;
}

/** Cells in row order: index = row × cols + column. */
export interface DrawingTable {
  rows: number;
  cols: number;
  cells: string[];
}

/** One drawing as a grid cell stores it; list order is the z-order, the last on top. */
export interface BarDrawing {
  id: string;
  tool: string;
  points: DrawingPoint[];
  style: DrawingStyle;
  text?: string;
  /** Picture data ("data:image/…") of the picture tools. */
  src?: string;
  table?: DrawingTable;
  hidden?: true;
  locked?: true;
}

/** A point in CSS pixels. */
export interface Pt {
  x: number;
  y: number;
}

/** Time → x at the slot centre of the nearest bar (extrapolated past the last); price → y. */
export interface DrawingProjection {
  x(time: number): number;
  y(price: number): number;
}

export interface PlotBounds {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/** What the tools that compute from bars are given; they answer false or paint nothing without. */
export interface HitData {
  bars: readonly Bar[];
  indexForTime: (time: number) => number;
}

export interface RenderContext extends HitData {
  /** Already clipped to the plot. */
  ctx: CanvasRenderingContext2D;
  proj: DrawingProjection;
  bounds: PlotBounds;
  /** The drawing's style with its colour resolved (and grey-converted in grey mode). */
  style: DrawingStyle;
  getImage: (src: string) => CanvasImageSource | undefined;
}

export interface DrawingTool {
  id: string;
  /** Shown in the object tree. */
  label: string;
  category: DrawingCategory;
  /** 1 to 6, or 'variable' (2 to MAX_VARIABLE_POINTS). */
  points: number | 'variable';
  render(d: BarDrawing, rc: RenderContext): void;
  hitTest(
    d: BarDrawing,
    x: number,
    y: number,
    proj: DrawingProjection,
    bounds: PlotBounds,
    data: HitData,
  ): boolean;
  /** The points that get handles; absent means the drawing's points; the freehand tools give none. */
  anchors?(d: BarDrawing): DrawingPoint[];
  defaultStyle: DrawingStyle;
}

/** Pointer distance that still touches a drawing. */
export const HIT_TOLERANCE = 6;
/** Pointer distance that grabs an anchor handle. */
export const GRAB_RADIUS = 7;
/** Length of rays and extended lines. */
export const FAR = 100_000;
export const MAX_VARIABLE_POINTS = 2000;
export const MIN_VARIABLE_POINTS = 2;

export const DASHES: Readonly<Record<DrawingDash, readonly number[]>> = Object.freeze({
  solid: [],
  dashed: [6, 4],
  dotted: [1, 3],
});

export const DASH_NAMES: readonly DrawingDash[] = ['solid', 'dashed', 'dotted'];

export function dashOf(d: DrawingDash | string | undefined): number[] {
  return [...(DASHES[d as DrawingDash] ?? DASHES.solid)];
}

export function isDrawingDash(v: unknown): v is DrawingDash {
  return v === 'solid' || v === 'dashed' || v === 'dotted';
}

/** The fewest points a drawing of this tool needs to be painted. */
export function minPointsOf(tool: DrawingTool): number {
  return tool.points === 'variable' ? MIN_VARIABLE_POINTS : tool.points;
}

export function project(d: BarDrawing, proj: DrawingProjection): Pt[] {
  return d.points.map((p) => ({ x: proj.x(p.time), y: proj.y(p.price) }));
}
