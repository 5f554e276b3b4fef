// @vitest-environment jsdom
import { act, fireEvent, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { columnBars, columnsOf, copyColumns, type BarsInput, type ColumnBars } from '../columns';
import type { BarDrawing } from '../drawings/contract';
import { recordingContext } from '../paint/recordingContext';
import type { Bar } from '../types';
import { bars, TF, useChartDom } from './chartTestDom';
import { BarChart, type BarChartProps } from './BarChart';
import { flushFramePaints } from './frames';

useChartDom();

const BARS = bars(600).map((b, i) => ({ ...b, high: b.high + (i % 13), volume: 10 + (i % 17) }));

/** The same bars as fresh columns, their records counted as they are asked for. */
function asColumns(list: readonly Bar[]): ColumnBars & { asked: () => number } {
  const c = copyColumns(list);
  const inner = columnBars(c);
  let asked = 0;
  return {
    columns: c,
    records: () => {
      asked++;
      return inner.records();
    },
    madeRecords: inner.madeRecords,
    asked: () => asked,
  };
}

const INDICATORS = [
  { id: 'v', type: 'vwap', bands: [1] },
  { id: 'e', type: 'ema', length: 9 },
  { id: 'vol', type: 'volume' },
  { id: 'r', type: 'rsi' },
];
const DRAWINGS: BarDrawing[] = [
  {
    id: 'l',
    tool: 'trendline',
    points: [
      { time: BARS[450].time, price: 101 },
      { time: BARS[560].time, price: 108 },
    ],
    style: { color: '#e8b04b', width: 1.5, dash: 'solid' },
  },
  {
    id: 'a',
    tool: 'avwap',
    points: [{ time: BARS[480].time, price: 103 }],
    style: { color: '#35c5d8', width: 1.5, dash: 'solid' },
  },
];

/** Mounts a chart and answers the latest paint of each of its layers after `act`. */
function paints(
  bars: BarsInput,
  over: Partial<BarChartProps> = {},
  act$: (wrap: HTMLElement) => void = () => {},
) {
  const latest = new Map<string, unknown[]>();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    const r = recordingContext(true);
    latest.set(this.dataset.layer ?? '', r.ops);
    return r.ctx as never;
  });
  const r = render(
    <BarChart
      bars={bars}
      cellId="a"
      symbol="ES"
      syncGroup={0}
      kind="candles"
      tf={TF}
      indicators={INDICATORS}
      joinTime={BARS[300].time}
      {...over}
    />,
  );
  const wrap = r.container.querySelector('.gl-chart-wrap') as HTMLElement;
  act$(wrap);
  act(() => flushFramePaints());
  const out = {
    main: latest.get('main'),
    drawings: latest.get('drawings'),
    crosshair: latest.get('crosshair'),
  };
  r.unmount();
  return { ...out, view: wrap.getAttribute('data-view') };
}

const hover = (wrap: HTMLElement) => {
  fireEvent.pointerMove(wrap, { clientX: 420, clientY: 150 });
  act(
    () => void wrap.dispatchEvent(new WheelEvent('wheel', { deltaY: -100, clientX: 400, cancelable: true })),
  );
  fireEvent.pointerMove(wrap, { clientX: 430, clientY: 160 });
};

describe('a chart given columns', () => {
  it('paints its layers, scale, legend and crosshair as one given the records, without making records', () => {
    const cols = asColumns(BARS);
    const got = paints(cols, {}, hover);
    const want = paints(BARS, {}, hover);
    expect(got.main).toBeDefined();
    expect(got.main).toEqual(want.main);
    expect(got.crosshair).toEqual(want.crosshair);
    expect(got.view).toEqual(want.view);
    expect(cols.asked()).toBe(0);
    expect(cols.madeRecords()).toBeNull();
  });

  it('paints drawings as one given the records, asking for the records once', () => {
    const cols = asColumns(BARS);
    const got = paints(cols, { drawings: DRAWINGS }, hover);
    const want = paints(BARS, { drawings: DRAWINGS }, hover);
    expect(got.drawings).toBeDefined();
    expect(got.drawings).toEqual(want.drawings);
    expect(got.main).toEqual(want.main);
    const made = cols.madeRecords();
    expect(made).not.toBeNull();
    expect(cols.records()).toBe(made);
    // Tools reading the records' columns find the columns handed over, not a copy.
    expect(columnsOf(made!)).toBe(cols.columns);
  });

  it('builds a chart type from the records, and follows one series to the next as records do', () => {
    const cols = asColumns(BARS);
    expect(paints(cols, { kind: 'heikin' }).main).toEqual(paints(BARS, { kind: 'heikin' }).main);
    expect(cols.asked()).toBeGreaterThan(0);

    // A series replaced by the next one (a bar added, one corrected) paints as a chart mounted on it.
    const next = BARS.map((b, i) => (i === 400 ? { ...b, high: 130, close: 120 } : b)).concat({
      ...BARS[599],
      time: BARS[599].time + 60_000,
      close: 104,
    });
    const followed = (first: BarsInput, second: BarsInput) => {
      const latest = new Map<string, unknown[]>();
      vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (
        this: HTMLCanvasElement,
      ) {
        const r = recordingContext(true);
        latest.set(this.dataset.layer ?? '', r.ops);
        return r.ctx as never;
      });
      const props = {
        cellId: 'a',
        symbol: 'ES',
        syncGroup: 0,
        kind: 'candles',
        tf: TF,
        indicators: INDICATORS,
      };
      const r = render(<BarChart bars={first} {...props} />);
      r.rerender(<BarChart bars={second} {...props} />);
      const main = latest.get('main');
      r.unmount();
      return main;
    };
    const want = paints(next).main;
    expect(followed(asColumns(BARS), asColumns(next))).toEqual(want);
    expect(followed(asColumns(BARS), next)).toEqual(want);
    expect(followed(BARS, asColumns(next))).toEqual(want);
  });
});
