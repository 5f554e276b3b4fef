// Readers for the parts of a stored cell that other modules own: the indicator list and the
// drawing list. Kept in one place so the grid validates both the way their owners do.

import { isPlainObject } from '../state/storage';
import { normalizeIndicators, type IndicatorInstance } from '../bar-chart/indicators/catalog';

export type GridIndicator = IndicatorInstance;
export type GridDrawing = Record<string, unknown> & { id: string; tool: string };

export interface CellReaders {
  indicators(raw: unknown): GridIndicator[];
  drawings(raw: unknown): GridDrawing[];
}

function objectsWith<T>(raw: unknown, field: string): T[] {
  if (!Array.isArray(raw)) return [];
  return raw.filter(
    (x) => isPlainObject(x) && typeof x.id === 'string' && typeof x[field] === 'string',
  ) as T[];
}

export const cellReaders: CellReaders = {
  indicators: (raw) => normalizeIndicators(raw),
  drawings: (raw) => objectsWith<GridDrawing>(raw, 'tool'),
};
