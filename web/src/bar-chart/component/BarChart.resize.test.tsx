// @vitest-environment jsdom
// Resizes that reach the chart through its size observer, frame after frame as a gutter drag
// sends them (a file of its own: the charts share one observer, made with the first chart).
import { act, fireEvent, render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingContext } from '../paint/recordingContext';
import { bars, TF, useChartDom, W } from './chartTestDom';
import { BarChart, type BarChartProps } from './BarChart';
import type { IndicatorInstance } from './paneValues';
import * as paint from '../paint/paintChart';

vi.mock('../paint/paintChart', async (orig) => {
  const m = await orig<typeof import('../paint/paintChart')>();
  return { ...m, paintChart: vi.fn(m.paintChart) };
});

useChartDom();

type Box = { width: number; height: number };
let observed: ((entries: { target: Element; contentRect: Box }[]) => void) | null = null;
let clock = 0;
/** The latest paint of each canvas. */
const painted = new Map<HTMLCanvasElement, unknown[]>();

beforeEach(() => {
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(cb: typeof observed) {
        observed = cb;
      }
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
  clock = 1000;
  vi.spyOn(performance, 'now').mockImplementation(() => clock);
  painted.clear();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    const r = recordingContext();
    painted.set(this, r.ops);
    return r.ctx as never;
  });
});

const BARS = bars(600);
const INDICATORS: IndicatorInstance[] = [
  { id: 'v', type: 'vwap' },
  { id: 'vol', type: 'volume' },
];

function mount(box: Box, over: Partial<BarChartProps> = {}) {
  vi.mocked(HTMLElement.prototype.getBoundingClientRect).mockImplementation(
    () => ({ left: 0, top: 0, x: 0, y: 0, right: box.width, bottom: box.height, ...box }) as DOMRect,
  );
  const props: BarChartProps = {
    bars: BARS,
    cellId: 'a',
    symbol: 'ES',
    syncGroup: 0,
    kind: 'candles',
    tf: TF,
    indicators: INDICATORS,
    onPaneHeights: () => {},
    ...over,
  };
  const r = render(<BarChart {...props} />);
  const wrap = r.container.querySelector<HTMLElement>('.gl-chart-wrap')!;
  const main = r.container.querySelector<HTMLCanvasElement>('canvas[data-layer="main"]')!;
  return {
    ...r,
    main,
    /**
     * What a look at the chart shows: the main layer's last paint and where the controls named
     * by `which` sit (all of them unless told).
     */
    shown: (which = '.gl-price-axis, .gl-zoombar, .gl-pane-divider') => ({
      paint: painted.get(main),
      size: [main.style.width, main.style.height],
      controls: [...r.container.querySelectorAll<HTMLElement>(which)].map((el) => [
        el.className,
        el.style.left,
        el.style.top,
        el.style.width,
        el.style.height,
      ]),
    }),
    hover: () => act(() => void fireEvent.pointerEnter(wrap)),
    resize: (b: Box) => act(() => observed!([{ target: wrap, contentRect: b }])),
    again: (more: Partial<BarChartProps>) => r.rerender(<BarChart {...props} {...more} />),
  };
}

/** Frames of a drag: each resize 16 ms after the one before. */
function drag(c: ReturnType<typeof mount>, boxes: Box[]): void {
  for (const b of boxes) {
    clock += 16;
    c.resize(b);
  }
}

const STEPS = [
  { width: 760, height: 400 },
  { width: 700, height: 390 },
  { width: 640, height: 380 },
  { width: 610, height: 372 },
];
const LAST = STEPS[STEPS.length - 1];

describe('a chart resized frame after frame', () => {
  it('shows at each size what a chart mounted at that size shows, and settles on an exact store', () => {
    const c = mount({ width: 800, height: 400 });
    // The controls that draw nothing (the price axis' drag area, the pane dividers) are placed
    // once the resizing rests; the zoom buttons only show under the pointer (see below).
    for (const b of STEPS) {
      drag(c, [b]);
      const fresh = mount(b);
      expect(c.shown('none')).toEqual(fresh.shown('none'));
      fresh.unmount();
    }
    expect(c.main.width).toBeGreaterThan(LAST.width);
    // Once the resizing rests the chart renders at the size it shows, on a store of that size.
    clock += 300;
    act(() => void vi.advanceTimersByTime(300));
    expect([c.main.width, c.main.height]).toEqual([LAST.width, LAST.height]);
    const fresh = mount(LAST);
    expect(c.shown()).toEqual(fresh.shown());
  });

  it('makes room in its store only across the side that changes', () => {
    const c = mount({ width: 800, height: 400 });
    drag(
      c,
      [760, 700, 640, 700].map((width) => ({ width, height: 400 })),
    );
    expect(c.main.height).toBe(400);
    expect(c.main.width).toBeGreaterThan(700);
    const fresh = mount({ width: 700, height: 400 });
    expect(c.shown('none')).toEqual(fresh.shown('none'));
  });

  it('under the pointer, moves its zoom buttons with each size', () => {
    const c = mount({ width: 800, height: 400 });
    c.hover();
    for (const b of STEPS) {
      drag(c, [b]);
      const fresh = mount(b);
      expect(c.shown('.gl-zoombar')).toEqual(fresh.shown('.gl-zoombar'));
      fresh.unmount();
    }
  });

  it('renders at the shown size when something else changes before the resizing rests', () => {
    const c = mount({ width: 800, height: 400 });
    drag(c, STEPS);
    const more = bars(601);
    c.again({ bars: more });
    const fresh = mount(LAST, { bars: more });
    expect(c.shown()).toEqual(fresh.shown());
  });

  it('with drawings on it, takes a render for each size, so the drawings follow', () => {
    const drawings = [
      {
        id: 'd1',
        tool: 'hline',
        points: [{ time: BARS[500].time, price: 103 }],
        style: {},
      },
    ] as unknown as BarChartProps['drawings'];
    const c = mount({ width: 800, height: 400 }, { drawings });
    const layer = c.container.querySelector<HTMLCanvasElement>('canvas[data-layer="drawings"]')!;
    drag(c, STEPS);
    expect([layer.style.width, layer.style.height]).toEqual([`${LAST.width}px`, `${LAST.height}px`]);
  });
});

describe('charts mounted together', () => {
  it('are all sized before the first of them paints', () => {
    // The sizes of every main layer as each paint begins.
    const sizes: string[][] = [];
    const real = vi.mocked(paint.paintChart).getMockImplementation()!;
    vi.mocked(paint.paintChart).mockImplementation((ctx, p) => {
      const mains = document.querySelectorAll<HTMLCanvasElement>('canvas[data-layer="main"]');
      sizes.push([...mains].map((c) => c.style.width));
      real(ctx, p);
    });
    const props = { bars: BARS, syncGroup: 0, kind: 'candles', tf: TF, indicators: INDICATORS };
    render(
      <>
        <BarChart {...props} cellId="a" symbol="ES" />
        <BarChart {...props} cellId="b" symbol="NQ" />
        <BarChart {...props} cellId="c" symbol="YM" />
      </>,
    );
    expect(sizes).toHaveLength(3);
    vi.mocked(paint.paintChart).mockImplementation(real);
    expect(sizes).toEqual(Array(3).fill(Array(3).fill(`${W}px`)));
  });
});
