// The CSV files loaded into the grid in this page: parsed once, kept by name, and handed to the
// cells that show them through the cell-series cache. Nothing is stored across restarts.

import { findDataSource, type LoadResult } from '../sources';
import { putCellSeries } from './hubs';

export interface CsvFile {
  name: string;
  rows: number;
  warnings: string[];
}

export interface CsvLoadAnswer {
  ok: boolean;
  name: string;
  rows: number;
  warnings: string[];
  error?: string;
}

let files: CsvFile[] = [];
const listeners = new Set<() => void>();

const tell = () => {
  for (const l of [...listeners]) l();
};

export const csvFiles = (): readonly CsvFile[] => files;

export function onCsvFiles(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const cacheKey = (name: string) => `csv:${name.trim().toUpperCase()}`;

export async function loadCsvFile(name: string, text: string): Promise<CsvLoadAnswer> {
  const source = findDataSource('csv');
  if (!source) return { ok: false, name, rows: 0, warnings: [], error: 'CSV feed unavailable.' };
  let parsed: LoadResult;
  try {
    parsed = await source.load({ text, fileName: name });
  } catch {
    return { ok: false, name, rows: 0, warnings: [], error: 'Could not read the file.' };
  }
  const rows = parsed.sessions.reduce((n, d) => n + d.bars.length, 0);
  if (rows === 0)
    return {
      ok: false,
      name,
      rows: 0,
      warnings: parsed.warnings,
      error: parsed.warnings[0] ?? 'No rows parsed.',
    };
  const file: CsvFile = { name, rows, warnings: parsed.warnings };
  files = [...files.filter((f) => f.name !== name), file].sort((a, b) =>
    a.name < b.name ? -1 : a.name > b.name ? 1 : 0,
  );
  putCellSeries(cacheKey(name), {
    name: parsed.name,
    sessions: parsed.sessions,
    warnings: parsed.warnings,
    ...(parsed.window ? { window: parsed.window } : {}),
  });
  tell();
  return { ok: true, name, rows, warnings: parsed.warnings };
}

export function removeCsvFile(name: string): void {
  const listed = files.some((f) => f.name === name);
  files = files.filter((f) => f.name !== name);
  putCellSeries(cacheKey(name), null);
  if (listed) tell();
}
