// The grid's layout: rows and columns of bar-chart cells, the presets, the reducer that is the only
// way a layout changes, the validation of stored layouts and the board's track geometry.

import { isChartType, DEFAULT_CHART_TYPE, type ChartTypeId, type ChartViewport } from '../bar-chart/types';
import { parseViewport } from '../bar-chart/viewport';
import { sanitizeAppearance, type ChartAppearance } from '../bar-chart/appearance';
import { isPlainObject } from '../state/storage';
import { DEFAULT_TIMEFRAME, TIMEFRAMES } from '../data/grid/timeframes';

export { DEFAULT_TIMEFRAME };
import { cellReaders, type CellReaders, type GridDrawing, type GridIndicator } from './readers';

export const GRID_SYMBOLS: readonly string[] = ['ES', 'NQ', 'YM', 'RTY', 'CL', 'GC', 'SI', 'ZB', 'ZN'];

/** The timeframes a cell can show; an unknown id reads as the default. */
export const GRID_TIMEFRAMES: readonly string[] = TIMEFRAMES.map((t) => t.id);
const TIMEFRAME_BY_MINUTES: Readonly<Record<number, string>> = {
  1: '1m',
  2: '2m',
  5: '5m',
  15: '15m',
  30: '30m',
  60: '1h',
  120: '2h',
  240: '4h',
};

export const MAX_TRACKS = 8;
export const MIN_TRACK_FR = 0.2;
export const GUTTER_PX = 6;

export type SyncGroup = 0 | 1 | 2 | 3;
export const SYNC_COLORS: Readonly<Record<1 | 2 | 3, string>> = { 1: '#e8b04b', 2: '#35c5d8', 3: '#c77dff' };

export interface GridCell {
  id: string;
  feedId: string;
  symbol: string;
  timeframe: string;
  type: ChartTypeId;
  syncGroup: SyncGroup;
  indicators: GridIndicator[];
  paneHeights?: Record<string, number>;
  appearance?: ChartAppearance;
  drawings?: GridDrawing[];
  view?: ChartViewport;
}

export interface GridLayout {
  rows: number;
  cols: number;
  rowFr: number[];
  colFr: number[];
  cells: GridCell[];
}

export interface GridPreset {
  label: string;
  rows: number;
  cols: number;
}

export const GRID_PRESETS: readonly GridPreset[] = [
  { label: '1×1', rows: 1, cols: 1 },
  { label: '1×2', rows: 1, cols: 2 },
  { label: '2×1', rows: 2, cols: 1 },
  { label: '2×2', rows: 2, cols: 2 },
  { label: '2×3', rows: 2, cols: 3 },
  { label: '3×3', rows: 3, cols: 3 },
];

export const presetTip = (p: GridPreset): string => `${p.rows} × ${p.cols}`;

let cellCounter = 0;
export function newCellId(): string {
  cellCounter += 1;
  return `cell-${cellCounter}`;
}

export function defaultSymbolAt(index: number): string {
  return GRID_SYMBOLS[((index % GRID_SYMBOLS.length) + GRID_SYMBOLS.length) % GRID_SYMBOLS.length];
}

export function newCell(index: number): GridCell {
  return {
    id: newCellId(),
    feedId: 'ib',
    symbol: defaultSymbolAt(index),
    timeframe: DEFAULT_TIMEFRAME,
    type: DEFAULT_CHART_TYPE,
    syncGroup: 0,
    indicators: [],
  };
}

const ones = (n: number): number[] => Array.from({ length: n }, () => 1);

export function newLayout(rows = 2, cols = 2): GridLayout {
  return {
    rows,
    cols,
    rowFr: ones(rows),
    colFr: ones(cols),
    cells: Array.from({ length: rows * cols }, (_, i) => newCell(i)),
  };
}

export type GridAction =
  | { type: 'preset'; rows: number; cols: number }
  | { type: 'load'; layout: GridLayout }
  | { type: 'patchCell'; index: number; patch: Partial<Omit<GridCell, 'id'>> }
  | { type: 'matchAll'; index: number }
  | { type: 'setTracks'; colFr?: number[]; rowFr?: number[] };

export function gridReducer(layout: GridLayout, action: GridAction): GridLayout {
  switch (action.type) {
    case 'preset': {
      const { rows, cols } = action;
      const cells = Array.from({ length: rows * cols }, (_, i) => layout.cells[i] ?? newCell(i));
      return { rows, cols, rowFr: ones(rows), colFr: ones(cols), cells };
    }
    case 'load':
      return action.layout;
    case 'patchCell': {
      const cell = layout.cells[action.index];
      if (!cell) return layout;
      const patch = action.patch as Record<string, unknown>;
      const differs = Object.keys(patch).some(
        (k) => (cell as unknown as Record<string, unknown>)[k] !== patch[k],
      );
      if (!differs) return layout;
      const cells = layout.cells.slice();
      cells[action.index] = { ...cell, ...action.patch };
      return { ...layout, cells };
    }
    case 'matchAll': {
      const src = layout.cells[action.index];
      if (!src) return layout;
      let changed = false;
      const cells = layout.cells.map((c, i) => {
        if (i === action.index || (c.timeframe === src.timeframe && c.type === src.type)) return c;
        changed = true;
        const next: GridCell = { ...c, timeframe: src.timeframe, type: src.type };
        delete next.view;
        return next;
      });
      return changed ? { ...layout, cells } : layout;
    }
    case 'setTracks':
      return {
        ...layout,
        ...(action.colFr ? { colFr: action.colFr } : {}),
        ...(action.rowFr ? { rowFr: action.rowFr } : {}),
      };
  }
}

export function timeframeOf(raw: Record<string, unknown>): string {
  const tf = raw.timeframe;
  if (typeof tf === 'string' && GRID_TIMEFRAMES.includes(tf)) return tf;
  const min = raw.timeframeMin;
  if (typeof min === 'number' && TIMEFRAME_BY_MINUTES[min]) return TIMEFRAME_BY_MINUTES[min];
  return DEFAULT_TIMEFRAME;
}

function isTrackCount(v: unknown): v is number {
  return typeof v === 'number' && Number.isInteger(v) && v >= 1 && v <= MAX_TRACKS;
}

function isFractions(v: unknown, n: number): v is number[] {
  return (
    Array.isArray(v) && v.length === n && v.every((x) => typeof x === 'number' && Number.isFinite(x) && x > 0)
  );
}

function readPaneHeights(v: unknown): Record<string, number> | undefined {
  if (!isPlainObject(v)) return undefined;
  const out: Record<string, number> = {};
  for (const [k, x] of Object.entries(v)) {
    if (typeof x === 'number' && x > 0 && x < 0.95) out[k] = x;
  }
  return Object.keys(out).length ? out : undefined;
}

function readCell(raw: unknown, readers: CellReaders): GridCell | null {
  if (!isPlainObject(raw)) return null;
  if (typeof raw.symbol !== 'string' || raw.symbol === '') return null;
  let feedId = typeof raw.feedId === 'string' ? raw.feedId : 'ib';
  if (feedId === 'sample') feedId = 'ib';
  const sg = raw.syncGroup;
  const syncGroup = (
    typeof sg === 'number' && Number.isInteger(sg) ? Math.min(3, Math.max(0, sg)) : 0
  ) as SyncGroup;
  const cell: GridCell = {
    id: newCellId(),
    feedId,
    symbol: raw.symbol,
    timeframe: timeframeOf(raw),
    type: isChartType(raw.type) ? raw.type : DEFAULT_CHART_TYPE,
    syncGroup,
    indicators: readers.indicators(raw.indicators),
  };
  const paneHeights = readPaneHeights(raw.paneHeights);
  if (paneHeights) cell.paneHeights = paneHeights;
  const appearance = sanitizeAppearance(raw.appearance);
  if (appearance) cell.appearance = appearance;
  if (raw.drawings !== undefined) {
    const drawings = readers.drawings(raw.drawings);
    if (drawings.length) cell.drawings = drawings;
  }
  const view = parseViewport(raw.view);
  if (view) cell.view = view;
  return cell;
}

/** A stored layout checked whole: any failure rejects it (null). Every cell gets a new id. */
export function validateLayout(raw: unknown, readers: CellReaders = cellReaders): GridLayout | null {
  if (!isPlainObject(raw)) return null;
  const { rows, cols } = raw;
  if (!isTrackCount(rows) || !isTrackCount(cols)) return null;
  if (!isFractions(raw.rowFr, rows) || !isFractions(raw.colFr, cols)) return null;
  if (!Array.isArray(raw.cells) || raw.cells.length !== rows * cols) return null;
  const cells: GridCell[] = [];
  for (const c of raw.cells) {
    const cell = readCell(c, readers);
    if (!cell) return null;
    cells.push(cell);
  }
  return { rows, cols, rowFr: raw.rowFr.slice(), colFr: raw.colFr.slice(), cells };
}

/** The board's CSS track template: fractions with 6 px gutters between them. */
export function trackTemplate(fr: readonly number[]): string {
  return fr.map((f) => `${f}fr`).join(` ${GUTTER_PX}px `);
}

/** 1-based CSS grid column and row of cell `index`. */
export function cellPlacement(index: number, cols: number): { column: number; row: number } {
  return { column: 2 * (index % cols) + 1, row: 2 * Math.floor(index / cols) + 1 };
}

export interface GutterDrag {
  /** Index of the track before the gutter. */
  k: number;
  start: readonly number[];
  pxPerFr: number;
}

/** What a press on the gutter after track `k` remembers, for a board `boardPx` long on that axis. */
export function beginGutterDrag(fr: readonly number[], k: number, boardPx: number): GutterDrag {
  const sum = fr.reduce((a, b) => a + b, 0);
  const usable = boardPx - (fr.length - 1) * GUTTER_PX;
  return { k, start: fr.slice(), pxPerFr: sum > 0 ? usable / sum : 0 };
}

/** The track list after the pointer has travelled `travelPx` since the press. */
export function moveGutter(drag: GutterDrag, travelPx: number): number[] {
  const { k, start, pxPerFr } = drag;
  const out = start.slice();
  if (k < 0 || k + 1 >= start.length || !(pxPerFr > 0)) return out;
  const pair = start[k] + start[k + 1];
  const a = Math.min(pair - MIN_TRACK_FR, Math.max(MIN_TRACK_FR, start[k] + travelPx / pxPerFr));
  out[k] = a;
  out[k + 1] = pair - a;
  return out;
}

/** The preset whose shape the layout has, if any (its button shows as pressed). */
export function currentPreset(layout: Pick<GridLayout, 'rows' | 'cols'>): GridPreset | undefined {
  return GRID_PRESETS.find((p) => p.rows === layout.rows && p.cols === layout.cols);
}

/** Cells showing a removed CSV go back to the default symbol of their position. */
export function dropCsvCells(layout: GridLayout, name: string): GridLayout {
  let changed = false;
  const cells = layout.cells.map((c, i) => {
    if (c.feedId !== 'csv' || c.symbol !== name) return c;
    changed = true;
    return { ...c, feedId: 'ib', symbol: defaultSymbolAt(i) };
  });
  return changed ? { ...layout, cells } : layout;
}
