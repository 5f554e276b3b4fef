// @vitest-environment jsdom
import { act, fireEvent, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { recordingContext } from '../paint/recordingContext';
import { bars, MIN, T0, TF, useChartDom } from './chartTestDom';
import { resolveAppearance } from '../appearance';
import { buildSeries, barsExtent } from '../transforms';
import { BarChart, type BarChartProps } from './BarChart';
import { flushFramePaints } from './frames';
import { LiveSeries } from './liveSeries';
import * as paneValues from './paneValues';

vi.mock('./paneValues', async (orig) => {
  const m = await orig<typeof import('./paneValues')>();
  return { ...m, indicatorValues: vi.fn(m.indicatorValues) };
});

useChartDom();

const BARS = bars(1000);

function mount(over: Partial<BarChartProps> = {}) {
  const props: BarChartProps = {
    bars: BARS,
    cellId: 'a',
    symbol: 'ES',
    syncGroup: 0,
    kind: 'candles',
    tf: TF,
    ...over,
  };
  const r = render(<BarChart {...props} />);
  const wrap = r.container.querySelector('.gl-chart-wrap') as HTMLElement;
  return {
    ...r,
    wrap,
    view: () =>
      JSON.parse(wrap.getAttribute('data-view')!) as { first: number; count: number; vScale: number },
    again: (more: Partial<BarChartProps>) => r.rerender(<BarChart {...props} {...over} {...more} />),
    wheel: (deltaY: number) =>
      act(() => void wrap.dispatchEvent(new WheelEvent('wheel', { deltaY, clientX: 400, cancelable: true }))),
  };
}

describe('view persistence', () => {
  it('sends once, 400 ms after the last of a burst, and never the same text twice', () => {
    const sent = vi.fn();
    const c = mount({ onViewChange: sent });
    for (let i = 0; i < 3; i++) {
      c.wheel(-100);
      act(() => void vi.advanceTimersByTime(100));
    }
    act(() => void vi.advanceTimersByTime(299));
    expect(sent).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(sent).toHaveBeenCalledTimes(1);
    const v = c.view();
    expect(sent).toHaveBeenLastCalledWith({ first: v.first, count: v.count, vScale: 1 });

    // A scale change undone within the wait leaves the text that was sent.
    const axis = c.container.querySelector('.gl-price-axis')!;
    fireEvent.pointerDown(axis, { button: 0, clientY: 100 });
    fireEvent.pointerMove(axis, { clientY: 160 });
    fireEvent.pointerUp(axis, { clientY: 160 });
    expect(c.view().vScale).toBeCloseTo(Math.exp(60 / 180), 9);
    fireEvent.doubleClick(axis);
    act(() => void vi.advanceTimersByTime(1000));
    expect(sent).toHaveBeenCalledTimes(1);
  });

  it('sends nothing for the default view, also when a live bar is appended', () => {
    const sent = vi.fn();
    const c = mount({ onViewChange: sent });
    c.again({ bars: bars(1001) });
    act(() => void vi.advanceTimersByTime(1000));
    expect(c.view()).toMatchObject({ first: 801, count: 200 });
    expect(sent).not.toHaveBeenCalled();
  });
});

describe('the controls over the chart', () => {
  it('follow the view across live bars: a second scale drag starts where the first ended, and Reset enables and disables', () => {
    const c = mount();
    const reset = c.getByRole('button', {
      name: 'Reset view (fit all bars, auto price scale)',
    }) as HTMLButtonElement;
    const zoomOut = c.getByRole('button', { name: 'Zoom out' }) as HTMLButtonElement;
    expect(reset.disabled).toBe(true);
    expect(zoomOut.disabled).toBe(false);

    const axis = c.container.querySelector('.gl-price-axis')!;
    const drag = (dy: number) => {
      fireEvent.pointerDown(axis, { button: 0, clientY: 100 });
      fireEvent.pointerMove(axis, { clientY: 100 + dy });
      fireEvent.pointerUp(axis, { clientY: 100 + dy });
    };
    drag(60);
    c.again({ bars: bars(1001) });
    drag(60);
    expect(c.view().vScale).toBeCloseTo(Math.exp(120 / 180), 9);
    expect(reset.disabled).toBe(false);

    fireEvent.click(reset);
    expect(c.view()).toMatchObject({ vScale: 1, first: 801, count: 200 });
    expect(reset.disabled).toBe(true);
    c.wheel(-100);
    expect(reset.disabled).toBe(false);
  });
});

describe('match requests', () => {
  it('acknowledges another timeframe at once, applies its own once, and ignores a handled seq', () => {
    const matched = vi.fn();
    const c = mount({ onMatched: matched });
    c.again({
      matchTo: { seq: 1, tf: '5m', kind: 'candles', window: { home: false, t0: T0, t1: T0 + 50 * MIN } },
    });
    expect(matched).toHaveBeenLastCalledWith(1);
    expect(c.view()).toMatchObject({ first: 800, count: 200 });
    const req = {
      seq: 2,
      tf: '1m',
      kind: 'candles',
      window: { home: false, t0: T0 + 100 * MIN, t1: T0 + 150 * MIN },
    };
    c.again({ matchTo: req });
    expect(matched).toHaveBeenLastCalledWith(2);
    expect(c.view()).toMatchObject({ first: 100, count: 50 });
    c.wheel(100);
    const zoomed = c.view();
    c.again({ matchTo: { ...req } });
    expect(c.view()).toEqual(zoomed);
    expect(matched).toHaveBeenCalledTimes(2);
  });
});

describe('derived values', () => {
  it('rebuilds neither the series nor the indicator values when the view changes', () => {
    const c = mount({
      indicators: [
        { id: 'ema-1', type: 'ema', length: 9 },
        { id: 'rsi', type: 'rsi' },
      ],
    });
    const update = vi.spyOn(LiveSeries.prototype, 'update');
    const values = vi.mocked(paneValues.indicatorValues).mock.calls.length;
    c.wheel(-100);
    c.wheel(-100);
    fireEvent.pointerDown(c.wrap, { button: 0, clientX: 300, clientY: 100 });
    fireEvent.pointerMove(c.wrap, { clientX: 360, clientY: 100 });
    fireEvent.pointerUp(c.wrap, { clientX: 360, clientY: 100 });
    expect(c.view().count).toBeCloseTo(200 / 1.15 ** 2, 9);
    expect(update).not.toHaveBeenCalled();
    expect(paneValues.indicatorValues).toHaveBeenCalledTimes(values);
  });
});

describe('future slots', () => {
  it.each(['candles', 'renko', 'kagi', 'tpo'] as const)('follow the setting on %s', (kind) => {
    const { hi, lo } = barsExtent(BARS);
    const count = buildSeries(kind, BARS, hi, lo).count;
    const polish = { ...resolveAppearance().polish, futureBars: 30 };
    const c = mount({ kind, polish });
    const total = () => (JSON.parse(c.wrap.getAttribute('data-view')!) as { total: number }).total;
    expect(total()).toBe(count + 30);
    c.again({ polish: { ...polish, futureBars: 0 } });
    expect(total()).toBe(count);
  });
});

describe('a bar corrected in the middle', () => {
  it('paints exactly what a chart mounted on the corrected bars paints', () => {
    // The latest paint of each canvas, in document order.
    const painted = new Map<HTMLCanvasElement, unknown[]>();
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (
      this: HTMLCanvasElement,
    ) {
      const r = recordingContext(true);
      painted.set(this, r.ops);
      return r.ctx as never;
    });
    const main = (root: HTMLElement) => painted.get(root.querySelector('canvas')!);
    const indicators = [
      { id: 'v', type: 'vwap', bands: [1, 2] },
      { id: 'e', type: 'ema', length: 9 },
      { id: 'r', type: 'rsi' },
      { id: 'c', type: 'cvd' },
    ];
    const deltas = BARS.map((_, i) => ({ open: 0, high: 2, low: -2, close: (i % 5) - 2 }));
    const fixedBars = BARS.map((b, i) => (i === 900 ? { ...b, high: 140, low: 90, close: 95 } : b));
    const fixedDeltas = deltas.map((d, i) => (i === 900 ? { ...d, close: 40 } : d));

    const c = mount({ indicators, deltas });
    const before = main(c.container);
    c.again({ bars: fixedBars, deltas: fixedDeltas });
    const after = main(c.container);
    const fresh = mount({ indicators, bars: fixedBars, deltas: fixedDeltas });
    expect(after).not.toEqual(before);
    expect(after).toEqual(main(fresh.container));
    // Delta bars handed as the function that makes them paint the same.
    const later = mount({ indicators, bars: fixedBars, deltas: () => fixedDeltas });
    expect(main(later.container)).toEqual(main(fresh.container));
  });
});

describe('the crosshair layer', () => {
  it('is cleared once when the crosshair goes and left alone while nothing shows on it', () => {
    // A fresh layer is clear already: not even sized until a crosshair shows.
    const paints = new Map<string, number>();
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (
      this: HTMLCanvasElement,
    ) {
      const layer = this.dataset.layer ?? '';
      paints.set(layer, (paints.get(layer) ?? 0) + 1);
      return recordingContext().ctx as never;
    });
    const c = mount();
    const cross = () => paints.get('crosshair') ?? 0;
    const first = cross();
    expect(first).toBe(0);
    c.wheel(-100);
    c.again({ bars: [...BARS.slice(0, -1), { ...BARS[999], close: 104 }] });
    expect(cross()).toBe(first);
    expect(paints.get('main')).toBeGreaterThan(2);

    fireEvent.pointerMove(c.wrap, { clientX: 300, clientY: 100 });
    act(() => flushFramePaints());
    expect(cross()).toBe(first + 1);
    c.wheel(-100);
    expect(cross()).toBe(first + 2);
    fireEvent.pointerLeave(c.wrap);
    act(() => flushFramePaints());
    expect(cross()).toBe(first + 3);
    c.wheel(100);
    act(() => flushFramePaints());
    expect(cross()).toBe(first + 3);
  });

  it('is painted once per pan move, at the pointer, by the move itself', () => {
    const ops = new Map<string, unknown[][]>();
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (
      this: HTMLCanvasElement,
    ) {
      const r = recordingContext(true);
      const layer = this.dataset.layer ?? '';
      ops.set(layer, [...(ops.get(layer) ?? []), r.ops]);
      return r.ctx as never;
    });
    const c = mount();
    const cross = () => ops.get('crosshair') ?? [];
    fireEvent.pointerDown(c.wrap, { button: 0, clientX: 300, clientY: 100 });
    for (const x of [340, 380]) {
      const before = cross().length;
      fireEvent.pointerMove(c.wrap, { clientX: x, clientY: 120 });
      expect(cross().length).toBe(before + 1);
      act(() => flushFramePaints());
      expect(cross().length).toBe(before + 1);
    }
    const moved = cross().at(-1);
    fireEvent.pointerUp(c.wrap, { clientX: 380, clientY: 120 });
    // A hover at the same point, painted in a frame, shows what the move painted.
    fireEvent.pointerMove(c.wrap, { clientX: 380, clientY: 120 });
    act(() => flushFramePaints());
    expect(cross().at(-1)).not.toBe(moved);
    expect(cross().at(-1)).toEqual(moved);
  });
});
