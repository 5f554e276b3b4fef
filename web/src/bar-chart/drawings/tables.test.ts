import { describe, expect, it } from 'vitest';
import {
  addTableColumn,
  addTableRow,
  deleteTableColumn,
  deleteTableRow,
  newTable,
  setTableCell,
  tableButtonAt,
  tableCellAt,
  tableCellRect,
  tableEditButtons,
  type DrawingTable,
} from './tables';

const grid = (rows: number, cols: number): DrawingTable => ({
  rows,
  cols,
  cells: Array.from({ length: rows * cols }, (_, i) => `c${i}`),
});

describe('table edits', () => {
  it('grow and shrink at the end, keeping cells in row order', () => {
    const t = grid(2, 2);
    expect(addTableRow(t)).toEqual({ rows: 3, cols: 2, cells: ['c0', 'c1', 'c2', 'c3', '', ''] });
    expect(deleteTableRow(t)).toEqual({ rows: 1, cols: 2, cells: ['c0', 'c1'] });
    expect(addTableColumn(t)).toEqual({ rows: 2, cols: 3, cells: ['c0', 'c1', '', 'c2', 'c3', ''] });
    expect(deleteTableColumn(t)).toEqual({ rows: 2, cols: 1, cells: ['c0', 'c2'] });
    expect(setTableCell(t, 3, 'x').cells).toEqual(['c0', 'c1', 'c2', 'x']);
    expect(t.cells).toEqual(['c0', 'c1', 'c2', 'c3']);
    expect(newTable()).toEqual({ rows: 3, cols: 3, cells: ['', '', '', '', '', '', '', '', ''] });
  });

  const limits: [string, DrawingTable, (t: DrawingTable) => DrawingTable][] = [
    ['a 13th row', grid(12, 2), addTableRow],
    ['a ninth column', grid(2, 8), addTableColumn],
    ['deleting the last row', grid(1, 3), deleteTableRow],
    ['deleting the last column', grid(3, 1), deleteTableColumn],
    ['a cell past the end', grid(2, 2), (t) => setTableCell(t, 4, 'x')],
    ['a negative cell', grid(2, 2), (t) => setTableCell(t, -1, 'x')],
    ['the same text', grid(2, 2), (t) => setTableCell(t, 1, 'c1')],
  ];
  it.each(limits)('%s gives the same table back', (_, t, edit) => {
    expect(edit(t)).toBe(t);
  });
});

describe('table geometry', () => {
  const t = grid(3, 2);
  const at = { x: 100, y: 50 };

  it('finds the cell under the pointer, −1 outside', () => {
    expect(tableCellAt(t, at, 100, 50)).toBe(0);
    expect(tableCellAt(t, at, 197, 75)).toBe(3);
    expect(tableCellAt(t, at, 291, 121)).toBe(5);
    for (const [x, y] of [
      [99, 60],
      [150, 49],
      [292, 60],
      [150, 122],
    ]) {
      expect(tableCellAt(t, at, x, y)).toBe(-1);
    }
    expect(tableCellRect(t, at, 3)).toEqual({ x: 196, y: 74, w: 96, h: 24 });
  });

  it('places the edit buttons 5 px off the table and leaves out those that change nothing', () => {
    // The table is 192 × 72: middle at y 86 and x 196, right edge 292, bottom 122.
    expect(tableEditButtons(t, at)).toEqual([
      { edit: 'addCol', x: 297, y: 70, w: 15, h: 15 },
      { edit: 'delCol', x: 297, y: 87, w: 15, h: 15 },
      { edit: 'addRow', x: 180, y: 127, w: 15, h: 15 },
      { edit: 'delRow', x: 197, y: 127, w: 15, h: 15 },
    ]);
    expect(tableEditButtons(grid(1, 8), at).map((b) => b.edit)).toEqual(['delCol', 'addRow']);
    expect(tableButtonAt(t, at, 300, 95)).toBe('delCol');
    expect(tableButtonAt(t, at, 300, 86)).toBeNull();
  });
});
