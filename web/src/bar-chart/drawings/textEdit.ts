// The chart's text input for drawings: what it edits (a drawing's text or one table cell),
// where it sits, and what Enter, Escape and losing the focus do to the drawing list.

import type { BarDrawing, DrawingProjection, PlotBounds } from './contract';
import { removeDrawing } from './record';
import { newTable, setTableCell, tableCellRect } from './tables';

/** Losing the focus this soon after opening takes the focus back instead of committing. */
export const REFOCUS_MS = 350;
const TEXT_INPUT_MIN_ROOM = 90;
const CELL_INPUT_W = 93;
const CELL_INPUT_H = 19;

export interface TextEdit {
  id: string;
  /** The table cell being edited, or null for the drawing's text. */
  cell: number | null;
  text: string;
  openedAt: number;
}

export function openTextEdit(d: BarDrawing, cell: number | null, now: number): TextEdit {
  const text = cell === null ? (d.text ?? '') : ((d.table ?? newTable()).cells[cell] ?? '');
  return { id: d.id, cell, text, openedAt: now };
}

function replace(list: readonly BarDrawing[], d: BarDrawing): readonly BarDrawing[] {
  return list.map((x) => (x.id === d.id ? d : x));
}

/** Enter: a cell takes the trimmed text; a drawing too, and an empty text removes it. */
export function commitTextEdit(list: readonly BarDrawing[], edit: TextEdit): readonly BarDrawing[] {
  const d = list.find((x) => x.id === edit.id);
  if (!d) return list;
  const text = edit.text.trim();
  if (edit.cell !== null) {
    const table = d.table ?? newTable();
    const next = setTableCell(table, edit.cell, text);
    return next === table ? list : replace(list, { ...d, table: next });
  }
  if (!text) return removeDrawing(list, d.id);
  return text === d.text ? list : replace(list, { ...d, text });
}

/** Escape: a cell editor just closes; a drawing that has no text yet goes. */
export function cancelTextEdit(list: readonly BarDrawing[], edit: TextEdit): readonly BarDrawing[] {
  if (edit.cell !== null) return list;
  const d = list.find((x) => x.id === edit.id);
  return d && !d.text ? removeDrawing(list, d.id) : list;
}

/** Whether a lost focus should be taken back (the input has only just opened). */
export function keepsFocus(edit: TextEdit, now: number): boolean {
  return now - edit.openedAt < REFOCUS_MS;
}

export interface InputBox {
  left: number;
  top: number;
  /** Only for a table cell: the input covers the cell. */
  width?: number;
  height?: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, v));

/** Where the input sits: at the drawing's first point, or over the cell, inside the plot. */
export function textInputBox(
  d: BarDrawing,
  edit: TextEdit,
  proj: DrawingProjection,
  b: PlotBounds,
): InputBox {
  const x = proj.x(d.points[0].time);
  const y = proj.y(d.points[0].price);
  if (edit.cell === null) {
    return {
      left: clamp(x, b.left, b.right - TEXT_INPUT_MIN_ROOM),
      top: clamp(y, b.top, b.bottom - 12) - 10,
    };
  }
  const r = tableCellRect(d.table ?? newTable(), { x, y }, edit.cell);
  return {
    left: clamp(r.x + (r.w - CELL_INPUT_W) / 2, b.left, b.right - CELL_INPUT_W),
    top: clamp(r.y + (r.h - CELL_INPUT_H) / 2, b.top, b.bottom - CELL_INPUT_H),
    width: CELL_INPUT_W,
    height: CELL_INPUT_H,
  };
}
