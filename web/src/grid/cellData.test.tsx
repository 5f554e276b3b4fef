// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { putCellSeries, resetGridHubs } from '../data/grid/hubs';
import { groupSessions } from '../zevirov/session';
import { bars } from '../bar-chart/component/chartTestDom';
import { decideFeed } from './feedDecision';
import { newLayout } from './layout';
import { useCellState } from './cellData';
import { barCount } from '../bar-chart/columns';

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
});
