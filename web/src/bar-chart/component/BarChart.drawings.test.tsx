// @vitest-environment jsdom
import { act, fireEvent, render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { bars, MIN, TF, useChartDom } from './chartTestDom';
import { useState } from 'react';
import type { BarDrawing } from '../drawings/contract';
import { BarChart, type BarChartProps } from './BarChart';

useChartDom();

const BARS = bars(300);

function mount(over: Partial<BarChartProps> = {}, initial: BarDrawing[] = []) {
  const changes: BarDrawing[][] = [];
  const done = vi.fn();
  let setTool: (t: string) => void = () => {};
  function Host() {
    const [list, setList] = useState<BarDrawing[]>(initial);
    const [tool, set] = useState(over.tool ?? 'cursor');
    setTool = set;
    return (
      <BarChart
        bars={BARS}
        cellId="a"
        symbol="ES"
        syncGroup={0}
        kind="candles"
        tf={TF}
        onToolDone={done}
        {...over}
        tool={tool}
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
  return {
    ...r,
    wrap,
    changes,
    done,
    last: () => changes[changes.length - 1] ?? initial,
    tool: (t: string) => act(() => setTool(t)),
    down: (x: number, y: number) => fireEvent.pointerDown(wrap, at(x, y)),
    move: (x: number, y: number) => fireEvent.pointerMove(wrap, at(x, y)),
    up: (x: number, y: number) => fireEvent.pointerUp(wrap, at(x, y)),
    click(x: number, y: number) {
      this.down(x, y);
      this.up(x, y);
    },
    drag(x0: number, y0: number, x1: number, y1: number) {
      this.down(x0, y0);
      this.move(x1, y1);
      this.up(x1, y1);
    },
  };
}

let clock = 0;
beforeEach(() => {
  clock = 10_000;
  vi.spyOn(performance, 'now').mockImplementation(() => clock);
});

describe('placing drawings', () => {
  it('a two-point click without a drag creates nothing and keeps the tool; a drag commits', () => {
    const c = mount({ tool: 'trendline' });
    c.click(300, 150);
    expect(c.changes).toHaveLength(0);
    expect(c.done).not.toHaveBeenCalled();
    c.drag(300, 150, 420, 100);
    expect(c.last().map((d) => [d.tool, d.points.length])).toEqual([['trendline', 2]]);
    expect(c.done).toHaveBeenCalledOnce();
    expect(c.wrap.querySelector('.gl-stylebar')).not.toBeNull();
  });

  it('stays in the tool with stayInMode', () => {
    const c = mount({ tool: 'hline', stayInMode: true });
    c.click(300, 150);
    c.click(300, 200);
    expect(c.last()).toHaveLength(2);
    expect(c.done).not.toHaveBeenCalled();
  });

  it('a pitchfork takes three presses; Escape abandons one in progress', () => {
    const c = mount({ tool: 'pitchfork' });
    c.click(300, 150);
    c.move(350, 100);
    c.click(350, 100);
    fireEvent.keyDown(window, { key: 'Escape' });
    c.click(360, 200);
    // The press after Escape starts a new fork rather than finishing the old one.
    expect(c.changes).toHaveLength(0);
    c.click(380, 120);
    c.click(390, 220);
    expect(c.last().map((d) => d.tool)).toEqual(['pitchfork']);
    expect(new Set(c.last()[0].points.map((p) => p.time)).size).toBe(3);
  });

  it('picking another tool abandons a placement in progress', () => {
    const c = mount({ tool: 'pitchfork' });
    c.click(300, 150);
    c.click(350, 100);
    c.tool('pitchfork');
    c.tool('trendline');
    c.tool('pitchfork');
    c.click(360, 200);
    expect(c.changes).toHaveLength(0);
  });

  it('a polyline double press at its start creates nothing; on its second point it ends with two', () => {
    const c = mount({ tool: 'polyline', stayInMode: true });
    c.click(300, 150);
    clock += 100;
    c.click(302, 151);
    expect(c.changes).toHaveLength(0);
    expect(c.done).not.toHaveBeenCalled();
    clock += 1000;
    c.click(300, 150);
    clock += 1000;
    c.move(400, 100);
    c.click(400, 100);
    clock += 200;
    c.click(403, 98);
    expect(c.last().map((d) => [d.tool, d.points.length])).toEqual([['polyline', 2]]);
  });

  it('a brush stroke is sampled as the pointer moves; a stroke of one point is discarded', () => {
    const c = mount({ tool: 'brush' });
    c.click(300, 150);
    expect(c.changes).toHaveLength(0);
    c.down(300, 150);
    for (let i = 1; i <= 20; i++) c.move(300 + i * 3, 150 + (i % 4));
    c.up(360, 150);
    expect(c.last()[0].points.length).toBeGreaterThan(2);
    // Selected, yet it offers no handles to drag: a press on its first point moves it whole.
    const before = c.last()[0].points;
    c.tool('cursor');
    c.drag(300, 150, 330, 150);
    const after = c.last()[0].points;
    expect(after).toHaveLength(before.length);
    expect(
      after.map((p, i) => p.time - before[i].time).every((d) => d === after[0].time - before[0].time),
    ).toBe(true);
  });

  it('a Renko chart shows no drawings and takes none', () => {
    const c = mount({ tool: 'trendline', kind: 'renko' });
    c.drag(300, 150, 420, 100);
    expect(c.changes).toHaveLength(0);
  });
});

describe('editing drawings', () => {
  const line = (id: string, extra: Partial<BarDrawing> = {}): BarDrawing => ({
    id,
    tool: 'hline',
    points: [{ time: BARS[250].time, price: 103 }],
    style: { color: '#e8b04b', width: 1.5, dash: 'solid' },
    ...extra,
  });

  function yOf(c: ReturnType<typeof mount>, price: number): number {
    // Find the line by probing: the press that selects it shows the style bar.
    for (let y = 20; y < 370; y += 2) {
      c.click(500, y);
      if (c.wrap.querySelector('.gl-stylebar')) return y;
    }
    throw new Error(`no line at ${price}`);
  }

  it('drags a body by whole slots and keeps it selected', () => {
    const c = mount({}, [
      {
        ...line('a'),
        tool: 'trendline',
        points: [
          { time: BARS[200].time, price: 100 },
          { time: BARS[280].time, price: 108 },
        ],
      },
    ]);
    const y = yOf(c, 104);
    c.drag(500, y, 537, y);
    const [d] = c.last();
    const shift = d.points[0].time - BARS[200].time;
    expect(shift % MIN).toBe(0);
    expect(shift).toBeGreaterThan(0);
    expect(d.points[1].time - BARS[280].time).toBe(shift);
  });

  it('Delete removes the selected drawing, but not while typing in a field, nor when locked', () => {
    const c = mount({}, [
      line('a'),
      line('b', { points: [{ time: BARS[250].time, price: 105 }], locked: true }),
    ]);
    yOf(c, 103);
    const field = document.createElement('input');
    document.body.appendChild(field);
    field.focus();
    fireEvent.keyDown(field, { key: 'Delete' });
    expect(c.changes).toHaveLength(0);
    field.blur();
    field.remove();
    fireEvent.keyDown(window, { key: 'Backspace' });
    expect(c.last().map((d) => d.id)).toEqual(['b']);
  });

  it('with two charts selected, Delete removes only the drawing of the chart last pressed', () => {
    const one = mount({}, [line('a')]);
    const two = mount({ cellId: 'b' }, [line('c')]);
    yOf(one, 103);
    yOf(two, 103);
    expect(one.wrap.querySelector('.gl-stylebar')).not.toBeNull();
    fireEvent.keyDown(window, { key: 'Delete' });
    expect(two.last()).toEqual([]);
    expect(one.changes).toHaveLength(0);
    // Back in the first chart, its own selection is the one Delete takes.
    yOf(one, 103);
    fireEvent.keyDown(window, { key: 'Delete' });
    expect(one.last()).toEqual([]);
  });

  it('the eraser removes the topmost drawing hit, and nothing with everything locked', () => {
    const c = mount({}, [line('a'), line('b')]);
    const y = yOf(c, 103);
    c.tool('eraser');
    c.click(500, y);
    expect(c.last().map((d) => d.id)).toEqual(['a']);
    const locked = mount({ tool: 'eraser', lockAll: true }, [line('a')]);
    locked.click(500, y);
    expect(locked.changes).toHaveLength(0);
  });

  it('the Drawings button opens the tree, whose rows hide and restyle', () => {
    const c = mount({}, [line('a')]);
    const btn = c.getByRole('button', { name: 'Drawings' });
    fireEvent.click(btn);
    expect(btn.className).toBe('gl-layers-btn open');
    fireEvent.click(c.getByRole('button', { name: 'Hide' }));
    expect(c.last()[0].hidden).toBe(true);
    fireEvent.click(c.container.querySelector('.gl-obj-pick')!);
    // Hidden: selected but offers no style bar.
    expect(c.wrap.querySelector('.gl-stylebar')).toBeNull();
    fireEvent.click(c.getByRole('button', { name: 'Show' }));
    fireEvent.click(c.getByTitle('#3ecf8e'));
    expect(c.last()[0].style.color).toBe('#3ecf8e');
  });
});
