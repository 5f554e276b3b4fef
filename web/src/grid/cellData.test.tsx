// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { gridHubs, putCellSeries, resetGridHubs } from '../data/grid/hubs';
import { groupSessions } from '../zevirov/session';
import { bars } from '../bar-chart/component/chartTestDom';
import { decideFeed } from './feedDecision';
import { newLayout } from './layout';
import { useCellState } from './cellData';
import { barCount, closeAt } from '../bar-chart/columns';

afterEach(() => resetGridHubs());

const ctx = {
  decision: decideFeed({ choice: null, up: [], lastRead: null, order: ['ib', 'databento', 'rithmic'] }),
  present: new Set<never>(),
  presence: { ib: false, databento: false, rithmic: false },
};

const loaded = (minutes: number) => ({
  name: 'ES.csv',
  sessions: groupSessions(bars(minutes), {}, 960),
  warnings: [],
});

describe('cell state', () => {
  it('a loaded file shows on the first render with no second render at mount, and a new result still shows', () => {
    putCellSeries('csv:ES.CSV', loaded(60));
    const cell = { ...newLayout(1, 1).cells[0], feedId: 'csv', symbol: 'ES.csv' };
    let renders = 0;
    const h = renderHook(
      ({ c }) => {
        renders++;
        return useCellState(c, ctx);
      },
      { initialProps: { c: cell } },
    );
    expect(renders).toBe(1);
    const first = barCount(h.result.current.series!.bars);
    expect(first).toBeGreaterThan(0);

    // Another symbol of the same source subscribes afresh and shows its own bars.
    putCellSeries('csv:NQ.CSV', loaded(120));
    act(() => h.rerender({ c: { ...cell, symbol: 'NQ.csv' } }));
    expect(barCount(h.result.current.series!.bars)).toBeGreaterThan(first);
  });

  it('cells of one symbol show a pushed live minute together, in the task that pushed it', async () => {
    // The hub drives the cells here as it does in the page, outside any act().
    const scope = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    const act = scope.IS_REACT_ACT_ENVIRONMENT;
    scope.IS_REACT_ACT_ENVIRONMENT = false;
    onTestFinished(() => void (scope.IS_REACT_ACT_ENVIRONMENT = act));
    const ib = { ...ctx, decision: decideFeed({ choice: 'ib', up: ['ib'], lastRead: null, order: ['ib'] }) };
    const cell = { ...newLayout(1, 1).cells[0], feedId: 'ib', symbol: 'ES', timeframe: '5m' };
    const renders = [0, 0];
    const cells = renders.map((_, i) =>
      renderHook(() => {
        renders[i]++;
        return useCellState(cell, ib);
      }),
    );
    const hub = gridHubs().ib;
    const key = hub.status('ES').key!;
    const history = bars(300);
    for (const b of history) hub.pushBar(key, b);
    const closes = () =>
      cells.map(
        (h) =>
          h.result.current.series &&
          closeAt(h.result.current.series.bars, barCount(h.result.current.series.bars) - 1),
      );
    await vi.waitFor(() => expect(closes()).toEqual([history[299].close, history[299].close]));
    // Past the hub's redraw spacing, a push shows before any later task runs: microtasks only.
    await new Promise((r) => setTimeout(r, 300));
    const before = [...renders];
    const live = { ...history[299], close: history[299].close + 3, high: history[299].high + 3 };
    hub.pushBar(key, live);
    for (let i = 0; i < 5; i++) await Promise.resolve();
    expect(closes()).toEqual([live.close, live.close]);
    expect(renders).toEqual(before.map((n) => n + 1));
    cells.forEach((h) => h.unmount());
  });
});
