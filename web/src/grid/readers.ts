// Readers for the parts of a stored cell that other modules own: the indicator list and the
// drawing list. Kept in one place so the grid validates both the way their owners do.

import { validateDrawings, type BarDrawing } from '../bar-chart/drawings';
import { normalizeIndicators, type IndicatorInstance } from '../bar-chart/indicators/catalog';

export type GridIndicator = IndicatorInstance;
export type GridDrawing = BarDrawing;

export interface CellReaders {
  indicators(raw: unknown): GridIndicator[];
  drawings(raw: unknown): GridDrawing[];
}

export const cellReaders: CellReaders = {
  indicators: (raw) => normalizeIndicators(raw),
  drawings: (raw) => validateDrawings(raw),
};
