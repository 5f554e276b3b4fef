// What a cell shows: its bars in its timeframe, its status line and the text of an empty body.
// The series come from the feed hubs and the grid's CSV list; this module words the body.

import { useEffect, useState } from 'react';
import type { Bar } from '../bar-chart/types';
import type { ChartDataSet } from '../data/sources';
import { csvLoadResult } from '../data/sources';
import { parseCsvBars } from '../data/csv';
import type { GridCell } from './layout';
import { GRID_FEED_LABELS, type FeedDecision, type GridFeed } from './feedDecision';

// ---- The grid's CSV files (page memory only) ---------------------------------------------------

export interface CsvFileEntry {
  name: string;
  rows: number;
  warnings: string[];
}

const csvSets = new Map<string, ChartDataSet>();
const csvListeners = new Set<() => void>();
const removedListeners = new Set<(name: string) => void>();
let csvList: CsvFileEntry[] = [];

function tellCsv(): void {
  csvList = [...csvSets.entries()]
    .map(([name, set]) => ({
      name,
      rows: set.sessions.reduce((n, s) => n + s.bars.length, 0),
      warnings: set.warnings,
    }))
    .sort((a, b) => a.name.localeCompare(b.name));
  for (const l of csvListeners) l();
}

export function loadCsvFile(
  name: string,
  text: string,
): { ok: boolean; name: string; rows: number; warnings: string[]; error?: string } {
  let parsed;
  try {
    parsed = csvLoadResult(name, parseCsvBars(text));
  } catch {
    return { ok: false, name, rows: 0, warnings: [], error: 'Could not read the file.' };
  }
  const rows = parsed.sessions.reduce((n, s) => n + s.bars.length, 0);
  if (!rows)
    return {
      ok: false,
      name,
      rows: 0,
      warnings: parsed.warnings,
      error: parsed.warnings[0] ?? 'No rows parsed.',
    };
  csvSets.set(name, {
    source: 'imported',
    name,
    sessions: parsed.sessions,
    warnings: parsed.warnings,
    instrument: name,
  });
  tellCsv();
  return { ok: true, name, rows, warnings: parsed.warnings };
}

export function removeCsvFile(name: string): void {
  if (!csvSets.delete(name)) return;
  tellCsv();
  for (const l of removedListeners) l(name);
}

/** Told the name of each CSV file the user removes (cells showing it go back to their default). */
export function onCsvRemoved(listener: (name: string) => void): () => void {
  removedListeners.add(listener);
  return () => removedListeners.delete(listener);
}

export const csvFiles = (): CsvFileEntry[] => csvList;

export function onCsvFiles(listener: () => void): () => void {
  csvListeners.add(listener);
  return () => csvListeners.delete(listener);
}

// ---- A cell's series --------------------------------------------------------------------------

export interface CellSeriesView {
  bars: readonly Bar[];
  label: string;
  windowed: boolean;
}

export interface CellState {
  series: CellSeriesView | null;
  /** The status part of the meta line. */
  status: string;
  /** When the current load began, for the elapsed clock. */
  loadingSince?: number;
  /** What an empty body says. */
  body: string;
}

export interface CellContext {
  decision: FeedDecision;
  /** Feeds present now (for the waiting text). */
  present: ReadonlySet<GridFeed>;
}

function seriesOfSet(set: ChartDataSet): CellSeriesView {
  return { bars: set.sessions.flatMap((s) => s.bars), label: set.name, windowed: false };
}

/** The body text of a cell without bars. */
export function emptyBodyText(cell: GridCell, ctx: CellContext, csvLoaded: boolean): string {
  if (cell.feedId === 'csv') return csvLoaded ? 'loading…' : `Drop the CSV for "${cell.symbol}" here`;
  if (ctx.decision.waitingFor) return `Waiting for ${GRID_FEED_LABELS[ctx.decision.waitingFor]}`;
  const others = (['databento', 'rithmic'] as const)
    .filter((f) => ctx.present.has(f))
    .map((f) => GRID_FEED_LABELS[f]);
  if (ctx.decision.lane === 'none' || !ctx.decision.reading) {
    return others.length
      ? `${others.join(' and ')} connected: no saved history for this ticker yet`
      : 'Waiting for a data feed: connect one in Connections';
  }
  return 'loading…';
}

/** The series and status of one cell, following the CSV list. */
export function useCellState(cell: GridCell, ctx: CellContext): CellState {
  const [, bump] = useState(0);
  useEffect(() => onCsvFiles(() => bump((n) => n + 1)), []);
  if (cell.feedId === 'csv') {
    const set = csvSets.get(cell.symbol);
    return set
      ? { series: seriesOfSet(set), status: '', body: '' }
      : { series: null, status: '', body: emptyBodyText(cell, ctx, false) };
  }
  return { series: null, status: '', body: emptyBodyText(cell, ctx, false) };
}

/** Loading time as m:ss, or h:mm:ss from one hour on. */
export function elapsedText(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = String(s % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${sec}` : `${m}:${sec}`;
}
