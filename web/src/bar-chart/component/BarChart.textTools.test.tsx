// @vitest-environment jsdom
import { act, fireEvent, render } from '@testing-library/react';
import { useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { BarDrawing } from '../drawings/contract';
import type { Bar } from '../types';
import { bars, TF, useChartDom } from './chartTestDom';
import { BarChart } from './BarChart';

const BARS: Bar[] = bars(300);

useChartDom();
let clock = 0;
beforeEach(() => {
  clock = 10_000;
  vi.spyOn(performance, 'now').mockImplementation(() => clock);
});

function mount(tool: string) {
  const changes: BarDrawing[][] = [];
  let setTool: (t: string) => void = () => {};
  function Host() {
    const [list, setList] = useState<BarDrawing[]>([]);
    const [t, set] = useState(tool);
    setTool = set;
    return (
      <BarChart
        bars={BARS}
        cellId="a"
        symbol="ES"
        syncGroup={0}
        kind="candles"
        tf={TF}
        tool={t}
        onToolDone={() => set('cursor')}
        drawings={list}
        onDrawingsChange={(l) => {
          changes.push(l);
          setList(l);
        }}
      />
    );
  }
  const r = render(<Host />);
  const wrap = r.container.querySelector('.gl-chart-wrap') as HTMLElement;
  const at = (x: number, y: number) => ({ button: 0, clientX: x, clientY: y });
  const input = () => wrap.querySelector('.gl-text-edit') as HTMLInputElement | null;
  return {
    wrap,
    changes,
    input,
    last: () => changes[changes.length - 1] ?? [],
    tool: (t: string) => act(() => setTool(t)),
    click(x: number, y: number) {
      fireEvent.pointerDown(wrap, at(x, y));
      fireEvent.pointerUp(wrap, at(x, y));
    },
    type(text: string, key = 'Enter') {
      const el = input()!;
      fireEvent.change(el, { target: { value: text } });
      fireEvent.keyDown(el, { key });
    },
  };
}

describe('text tools on the chart', () => {
  it('open the text input; the confirmed text is stored, trimmed', () => {
    const c = mount('text');
    c.click(300, 150);
    expect(c.last().map((d) => [d.tool, d.text])).toEqual([['text', '']]);
    expect(c.input()?.placeholder).toBe('text…');
    c.type('  Fed day  ');
    expect(c.last()[0].text).toBe('Fed day');
    expect(c.input()).toBeNull();
  });

  it.each([
    ['emoji', 'Enter'],
    ['note', 'Escape'],
  ])('remove a new %s left empty (%s)', (tool, key) => {
    const c = mount(tool);
    c.click(300, 150);
    expect(c.last()).toHaveLength(1);
    c.type('   ', key);
    expect(c.last()).toEqual([]);
  });
});

describe('tables on the chart', () => {
  it('open the cell editor on cell 0, edit by the buttons and by double-click on a cell', () => {
    const c = mount('table');
    c.click(300, 150);
    expect(c.last()[0].table).toEqual({ rows: 3, cols: 3, cells: ['', '', '', '', '', '', '', '', ''] });
    const cell0 = c.input()!;
    expect(cell0.placeholder).toBe('');
    expect([cell0.style.width, cell0.style.height]).toEqual(['93px', '19px']);
    // The editor covers cell 0, whose corner is the table's.
    const x0 = parseFloat(cell0.style.left) - 1.5;
    const y0 = parseFloat(cell0.style.top) - 2.5;
    c.type(' Sym ');
    expect(c.last()[0].table?.cells[0]).toBe('Sym');

    // Selected: the add-column button sits 5 px right of the table, just above its middle.
    c.click(x0 + 288 + 12, y0 + 36 - 8);
    expect(c.last()[0].table).toMatchObject({ rows: 3, cols: 4 });
    expect(c.last()[0].table?.cells).toEqual(['Sym', '', '', '', '', '', '', '', '', '', '', '']);
    // The add-row button sits below, just left of the middle.
    c.click(x0 + 192 - 8, y0 + 72 + 12);
    expect(c.last()[0].table).toMatchObject({ rows: 4, cols: 4 });

    // Row 1, column 2 of four columns is cell 6.
    fireEvent.doubleClick(c.wrap, { clientX: x0 + 2 * 96 + 40, clientY: y0 + 24 + 12 });
    expect(parseFloat(c.input()!.style.left)).toBeCloseTo(x0 + 2 * 96 + 1.5);
    c.type('4.25');
    expect(c.last()[0].table?.cells[6]).toBe('4.25');
    expect(c.last()).toHaveLength(1);
  });
});
