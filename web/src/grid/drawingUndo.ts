// The grid's undo for drawings only. A step remembers the drawing lists of the cells it changed,
// so undoing it never touches anything else edited since (symbols, timeframes, indicators, tracks).

import type { GridCell, GridLayout } from './layout';
import type { GridDrawing } from './readers';

export const UNDO_DEPTH = 60;

interface Step {
  /** Cell id → its drawing list on the other side of the step (undefined: none). */
  cells: Map<string, GridDrawing[] | undefined>;
}

export interface DrawingHistory {
  undo: Step[];
  redo: Step[];
}

export const emptyHistory = (): DrawingHistory => ({ undo: [], redo: [] });

function push(stack: Step[], step: Step): Step[] {
  const next = stack.concat(step);
  return next.length > UNDO_DEPTH ? next.slice(next.length - UNDO_DEPTH) : next;
}

/** Records a change of one cell's drawings (call with the cell as it was before). */
export function recordDrawingStep(h: DrawingHistory, before: GridCell): DrawingHistory {
  return { undo: push(h.undo, { cells: new Map([[before.id, before.drawings]]) }), redo: [] };
}

function swap(layout: GridLayout, step: Step): { layout: GridLayout; inverse: Step } {
  const inverse: Step = { cells: new Map() };
  const cells = layout.cells.map((c) => {
    if (!step.cells.has(c.id)) return c;
    inverse.cells.set(c.id, c.drawings);
    const drawings = step.cells.get(c.id);
    const next: GridCell = { ...c };
    if (drawings && drawings.length) next.drawings = drawings;
    else delete next.drawings;
    return next;
  });
  return { layout: inverse.cells.size ? { ...layout, cells } : layout, inverse };
}

export function undoDrawings(
  layout: GridLayout,
  h: DrawingHistory,
): { layout: GridLayout; history: DrawingHistory } | null {
  const step = h.undo[h.undo.length - 1];
  if (!step) return null;
  const r = swap(layout, step);
  return { layout: r.layout, history: { undo: h.undo.slice(0, -1), redo: push(h.redo, r.inverse) } };
}

export function redoDrawings(
  layout: GridLayout,
  h: DrawingHistory,
): { layout: GridLayout; history: DrawingHistory } | null {
  const step = h.redo[h.redo.length - 1];
  if (!step) return null;
  const r = swap(layout, step);
  return { layout: r.layout, history: { undo: push(h.undo, r.inverse), redo: h.redo.slice(0, -1) } };
}

/** "Remove all drawings": one step per cell that had any. */
export function removeAllDrawings(
  layout: GridLayout,
  h: DrawingHistory,
): { layout: GridLayout; history: DrawingHistory } {
  let history = h;
  let changed = false;
  const cells = layout.cells.map((c) => {
    if (!c.drawings || !c.drawings.length) return c;
    history = recordDrawingStep(history, c);
    changed = true;
    const next = { ...c };
    delete next.drawings;
    return next;
  });
  return { layout: changed ? { ...layout, cells } : layout, history };
}
