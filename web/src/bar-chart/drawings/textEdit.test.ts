import { describe, expect, it } from 'vitest';
import type { BarDrawing } from './contract';
import { cancelTextEdit, commitTextEdit, keepsFocus, openTextEdit, textInputBox } from './textEdit';

const D = (id: string, tool: string, extra: Partial<BarDrawing> = {}): BarDrawing => ({
  id,
  tool,
  points: [{ time: 100, price: 50 }],
  style: { color: '#e8b04b', width: 1, dash: 'solid' },
  ...extra,
});
const table = { rows: 2, cols: 2, cells: ['a', '', '', ''] };

describe('the drawing text input', () => {
  const list = [D('t', 'emoji', { text: '' }), D('n', 'note', { text: 'old' }), D('g', 'table', { table })];

  it('commits trimmed text, removes a drawing left empty and returns the same list when unchanged', () => {
    const edit = (id: string, text: string, cell: number | null = null) => ({
      ...openTextEdit(
        list.find((d) => d.id === id)!,
        cell,
        0,
      ),
      text,
    });
    expect(commitTextEdit(list, edit('n', '  new  ')).find((d) => d.id === 'n')?.text).toBe('new');
    expect(commitTextEdit(list, edit('n', 'old '))).toBe(list);
    expect(commitTextEdit(list, edit('t', '   ')).map((d) => d.id)).toEqual(['n', 'g']);
    expect(commitTextEdit(list, edit('g', ' b ', 1)).find((d) => d.id === 'g')?.table?.cells).toEqual([
      'a',
      'b',
      '',
      '',
    ]);
    expect(commitTextEdit(list, edit('g', 'a', 0))).toBe(list);
    expect(commitTextEdit(list, { id: 'gone', cell: null, text: 'x', openedAt: 0 })).toBe(list);
  });

  it('on Escape removes only a drawing that has no text yet', () => {
    expect(cancelTextEdit(list, openTextEdit(list[0], null, 0)).map((d) => d.id)).toEqual(['n', 'g']);
    expect(cancelTextEdit(list, openTextEdit(list[1], null, 0))).toBe(list);
    expect(cancelTextEdit(list, openTextEdit(list[2], 0, 0))).toBe(list);
  });

  it('opens with the current text, keeps the focus briefly and sits inside the plot', () => {
    expect(openTextEdit(list[2], 0, 5).text).toBe('a');
    expect(keepsFocus(openTextEdit(list[1], null, 1000), 1349)).toBe(true);
    expect(keepsFocus(openTextEdit(list[1], null, 1000), 1350)).toBe(false);
    const proj = { x: (t: number) => t * 10, y: (p: number) => p };
    const b = { left: 0, right: 1000, top: 0, bottom: 400 };
    expect(textInputBox(list[1], openTextEdit(list[1], null, 0), proj, b)).toEqual({ left: 910, top: 40 });
    // Cell 3 is at (1096, 74): pushed back inside the plot's right edge.
    expect(textInputBox(list[2], openTextEdit(list[2], 3, 0), proj, b)).toEqual({
      left: 907,
      top: 76.5,
      width: 93,
      height: 19,
    });
  });
});
