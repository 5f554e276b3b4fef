// The editable table drawing: its cells, the edits that grow and shrink it, and where its
// cells and edit buttons sit on the chart. Every edit gives the same table back when it
// changes nothing, so callers can skip the update.

import type { DrawingTable, Pt } from './contract';

export type { DrawingTable };

export const TABLE_MAX_ROWS = 12;
export const TABLE_MAX_COLS = 8;
export const TABLE_CELL_W = 96;
export const TABLE_CELL_H = 24;
export const TABLE_BUTTON = 15;
const BUTTON_GAP = 5;

export type TableEdit = 'addRow' | 'delRow' | 'addCol' | 'delCol';

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface TableButton extends Box {
  edit: TableEdit;
}

type Point = Pt;

export function newTable(rows = 3, cols = 3): DrawingTable {
  return { rows, cols, cells: new Array<string>(rows * cols).fill('') };
}

export function addTableRow(t: DrawingTable): DrawingTable {
  if (t.rows >= TABLE_MAX_ROWS) return t;
  return { rows: t.rows + 1, cols: t.cols, cells: [...t.cells, ...new Array<string>(t.cols).fill('')] };
}

export function deleteTableRow(t: DrawingTable): DrawingTable {
  if (t.rows <= 1) return t;
  return { rows: t.rows - 1, cols: t.cols, cells: t.cells.slice(0, (t.rows - 1) * t.cols) };
}

export function addTableColumn(t: DrawingTable): DrawingTable {
  if (t.cols >= TABLE_MAX_COLS) return t;
  const cells: string[] = [];
  for (let r = 0; r < t.rows; r++) {
    for (let c = 0; c < t.cols; c++) cells.push(t.cells[r * t.cols + c] ?? '');
    cells.push('');
  }
  return { rows: t.rows, cols: t.cols + 1, cells };
}

export function deleteTableColumn(t: DrawingTable): DrawingTable {
  if (t.cols <= 1) return t;
  const cells: string[] = [];
  for (let r = 0; r < t.rows; r++) {
    for (let c = 0; c < t.cols - 1; c++) cells.push(t.cells[r * t.cols + c] ?? '');
  }
  return { rows: t.rows, cols: t.cols - 1, cells };
}

export function setTableCell(t: DrawingTable, index: number, text: string): DrawingTable {
  if (!Number.isInteger(index) || index < 0 || index >= t.rows * t.cols) return t;
  if (t.cells[index] === text) return t;
  const cells = t.cells.slice();
  cells[index] = text;
  return { rows: t.rows, cols: t.cols, cells };
}

export function applyTableEdit(t: DrawingTable, edit: TableEdit): DrawingTable {
  switch (edit) {
    case 'addRow':
      return addTableRow(t);
    case 'delRow':
      return deleteTableRow(t);
    case 'addCol':
      return addTableColumn(t);
    case 'delCol':
      return deleteTableColumn(t);
  }
}

/** Width and height of the table in CSS pixels. */
export function tableSize(t: DrawingTable): { w: number; h: number } {
  return { w: t.cols * TABLE_CELL_W, h: t.rows * TABLE_CELL_H };
}

/** The cell under (x, y) for a table whose top-left corner is `at`; −1 outside. */
export function tableCellAt(t: DrawingTable, at: Point, x: number, y: number): number {
  const dx = x - at.x;
  const dy = y - at.y;
  if (!(dx >= 0 && dy >= 0)) return -1;
  const c = Math.floor(dx / TABLE_CELL_W);
  const r = Math.floor(dy / TABLE_CELL_H);
  if (c >= t.cols || r >= t.rows) return -1;
  return r * t.cols + c;
}

export function tableCellRect(t: DrawingTable, at: Point, index: number): Box {
  const c = index % t.cols;
  const r = Math.floor(index / t.cols);
  return { x: at.x + c * TABLE_CELL_W, y: at.y + r * TABLE_CELL_H, w: TABLE_CELL_W, h: TABLE_CELL_H };
}

/**
 * The edit buttons beside a table: add and delete column right of it, either side of its
 * vertical middle; add and delete row below it, either side of its horizontal middle. A
 * button whose edit would change nothing is left out.
 */
export function tableEditButtons(t: DrawingTable, at: Point): TableButton[] {
  const { w, h } = tableSize(t);
  const b = TABLE_BUTTON;
  const midY = at.y + h / 2;
  const midX = at.x + w / 2;
  const right = at.x + w + BUTTON_GAP;
  const below = at.y + h + BUTTON_GAP;
  const out: TableButton[] = [];
  if (t.cols < TABLE_MAX_COLS) out.push({ edit: 'addCol', x: right, y: midY - b - 1, w: b, h: b });
  if (t.cols > 1) out.push({ edit: 'delCol', x: right, y: midY + 1, w: b, h: b });
  if (t.rows < TABLE_MAX_ROWS) out.push({ edit: 'addRow', x: midX - b - 1, y: below, w: b, h: b });
  if (t.rows > 1) out.push({ edit: 'delRow', x: midX + 1, y: below, w: b, h: b });
  return out;
}

export function tableButtonAt(t: DrawingTable, at: Point, x: number, y: number): TableEdit | null {
  for (const b of tableEditButtons(t, at)) {
    if (x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h) return b.edit;
  }
  return null;
}
