// @vitest-environment jsdom
import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BarDrawing } from '../contract';
import { DrawingStyleBar, styleBarLeft } from './DrawingStyleBar';
import { dropPosition, dropRow, DrawingTree, treeMaxHeight } from './DrawingTree';

afterEach(cleanup);

const D = (id: string, extra: Partial<BarDrawing> = {}): BarDrawing => ({
  id,
  tool: 'trendline',
  points: [
    { time: 1, price: 1 },
    { time: 2, price: 2 },
  ],
  style: { color: '#e8b04b', width: 1.5, dash: 'solid' },
  ...extra,
});
const ids = (l: readonly BarDrawing[]) => l.map((d) => d.id).join('');

describe('tree reordering', () => {
  const list = [D('a'), D('b'), D('c'), D('d')]; // shown d, c, b, a

  it.each([
    ['bottom row to the top goes to the front', 3, 0, 'bcda'],
    ['top row past the end goes to the back', 0, 4, 'dabc'],
    ['a row dropped on itself stays', 1, 1, 'abcd'],
    ['a row dropped just below itself stays', 1, 2, 'abcd'],
    ['second row below the third', 1, 3, 'acbd'],
  ])('%s', (_n, from, drop, want) => expect(ids(dropRow(list, from, drop))).toBe(want));

  it('counts the rows whose middle lies above the pointer', () => {
    expect([
      dropPosition([10, 30, 50], 5),
      dropPosition([10, 30, 50], 31),
      dropPosition([10, 30, 50], 99),
    ]).toEqual([0, 2, 3]);
  });

  it('drags the bottom row by its grip to the top', () => {
    const onChange = vi.fn();
    const { container } = render(
      <DrawingTree
        drawings={list}
        selectedId={null}
        onSelect={() => {}}
        onChange={onChange}
        onClose={() => {}}
        left={0}
        top={0}
      />,
    );
    const rows = [...container.querySelectorAll<HTMLElement>('.gl-obj-row')];
    rows.forEach((r, i) => {
      r.getBoundingClientRect = () => ({ top: i * 20, height: 20, bottom: i * 20 + 20 }) as DOMRect;
    });
    const grip = rows[3].querySelector('.gl-obj-grip')!;
    fireEvent.pointerDown(grip, { button: 0, clientY: 70 });
    fireEvent.pointerMove(grip, { clientY: 2 });
    expect(container.querySelector('.gl-obj-row.dragging')).toBe(rows[3]);
    expect(container.querySelector('.gl-obj-row.drop-before')).toBe(rows[0]);
    fireEvent.pointerUp(grip, { clientY: 2 });
    expect(ids(onChange.mock.calls[0][0])).toBe('bcda');
  });
});

it.each([
  // top, chart height → height limit
  [30, 600, 260], // a tall chart: the full height
  [30, 240, 206], // a short cell: ends 4 px above the chart's bottom
  [30, 60, 48], // never below the head and one row
])('the tree starting at %i in a chart %i px high is at most %i px', (top, room, max) => {
  expect(treeMaxHeight(top, room)).toBe(max);
});

describe('tree buttons', () => {
  it('shows the top first, hides, locks, moves, deletes and selects', () => {
    const onChange = vi.fn();
    const onSelect = vi.fn();
    const list = [D('a'), D('b', { hidden: true, text: 'note' })];
    const { container, getAllByRole } = render(
      <DrawingTree
        drawings={list}
        selectedId="b"
        onSelect={onSelect}
        onChange={onChange}
        onClose={() => {}}
        left={0}
        top={0}
      />,
    );
    const rows = [...container.querySelectorAll('.gl-obj-row')];
    expect(rows.map((r) => r.getAttribute('data-id'))).toEqual(['b', 'a']);
    expect(rows[0].className).toContain('active');
    expect(rows[0].querySelector('.gl-obj-pick')!.getAttribute('title')).toBe('Trendline: note');
    const up = getAllByRole('button', { name: 'Move up' });
    expect(up.map((b) => (b as HTMLButtonElement).disabled)).toEqual([true, false]);
    fireEvent.click(getAllByRole('button', { name: 'Show' })[0]);
    expect(onChange.mock.calls[0][0][1].hidden).toBeUndefined();
    fireEvent.click(getAllByRole('button', { name: 'Lock' })[0]);
    expect(onChange.mock.calls[1][0][1].locked).toBe(true);
    fireEvent.click(up[1]);
    expect(ids(onChange.mock.calls[2][0])).toBe('ba');
    fireEvent.click(getAllByRole('button', { name: 'Delete' })[0]);
    expect(onSelect).toHaveBeenCalledWith(null);
    expect(ids(onChange.mock.calls[3][0])).toBe('a');
    fireEvent.click(rows[0].querySelector('.gl-obj-pick')!);
    expect(onSelect).toHaveBeenLastCalledWith(null);
    fireEvent.click(rows[1].querySelector('.gl-obj-pick')!);
    expect(onSelect).toHaveBeenLastCalledWith('a');
  });
});

describe('style bar', () => {
  it('marks the current colour, width and dash and sends changes', () => {
    const onStyle = vi.fn();
    const onDelete = vi.fn();
    const { container, getByTitle, getByLabelText } = render(
      <DrawingStyleBar
        drawing={D('a', { style: { color: '#35C5D8', width: 1.505, dash: 'dotted' } })}
        x={100}
        y={20}
        onStyle={onStyle}
        onDelete={onDelete}
      />,
    );
    const bar = container.querySelector<HTMLElement>('.gl-stylebar')!;
    expect(bar.style.top).toBe('4px');
    expect([...container.querySelectorAll('.active')].map((e) => e.getAttribute('title'))).toEqual([
      '#35c5d8',
      'Width 1.5',
      'dotted',
    ]);
    fireEvent.click(getByTitle('#f0556f'));
    fireEvent.click(getByTitle('Width 2.5'));
    fireEvent.click(getByTitle('dashed'));
    fireEvent.click(getByLabelText('Delete drawing'));
    expect(onStyle.mock.calls).toEqual([[{ color: '#f0556f' }], [{ width: 2.5 }], [{ dash: 'dashed' }]]);
    expect(onDelete).toHaveBeenCalledOnce();
  });

  it.each([
    // anchor x, bar width, chart width → left edge
    [300, 340, 660, 130], // room on both sides: centred
    [20, 340, 660, 4], // near the left side: kept inside
    [650, 340, 660, 316], // near the right side: kept inside
    [100, 340, 300, 4], // a chart narrower than the bar: the left side stays in sight
  ])('stays inside the chart: anchor %i, bar %i, chart %i → %i', (x, w, room, left) => {
    expect(styleBarLeft(x, w, room)).toBe(left);
  });
});
