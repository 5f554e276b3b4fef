// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { putCellSeries, resetGridHubs } from '../data/grid/hubs';
import { groupSessions } from '../zevirov/session';
import { bars, useChartDom } from '../bar-chart/component/chartTestDom';
import { decideFeed } from './feedDecision';
import { newLayout, type GridCell } from './layout';
import { CellFrame, type CellFrameProps } from './CellFrame';

useChartDom();
afterEach(() => resetGridHubs());

const feed: CellFrameProps['feed'] = {
  decision: decideFeed({ choice: null, up: [], lastRead: null, order: ['ib', 'databento', 'rithmic'] }),
  choose: () => {},
  present: new Set(),
  presence: { ib: false, databento: false, rithmic: false },
  phase: () => '',
};

function frame(cell: GridCell, onMatchAll: CellFrameProps['onMatchAll'], feeds = feed) {
  return (
    <CellFrame
      cell={cell}
      index={2}
      cellCount={4}
      dispatch={() => {}}
      feed={feeds}
      modes={{ tool: 'cursor', magnet: 'off', stay: false, lock: false, hide: false }}
      onToolDone={() => {}}
      maximized={false}
      onMaximize={() => {}}
      onMatchAll={onMatchAll}
      match={null}
      onMatched={() => {}}
    />
  );
}

describe('cell frame', () => {
  it('the header follows the cell and its bars, and the symbol picker opens on a click', () => {
    putCellSeries('csv:ES.CSV', { name: 'ES.csv', sessions: groupSessions(bars(90), {}, 960), warnings: [] });
    const matchAll = vi.fn();
    const base = { ...newLayout(1, 1).cells[0], feedId: 'csv' };
    const v = render(frame({ ...base, symbol: 'NQ.csv' }, matchAll));
    const symbol = screen.getByTestId('cell-symbol');
    expect(symbol.textContent).toBe('NQ.csv (not loaded)');
    fireEvent.click(screen.getByRole('button', { name: 'Match all charts to this one' }));
    expect(matchAll).toHaveBeenLastCalledWith(2, null);

    // A cell with bars: the same header shows its symbol and sync group, and matching hands on
    // the chart's window.
    v.rerender(frame({ ...base, symbol: 'ES.csv', syncGroup: 2 }, matchAll));
    act(() => void vi.advanceTimersByTime(50));
    expect(symbol.textContent).toBe('ES.csv (not loaded)');
    expect(screen.getByTestId('cell-sync').textContent).toBe('2');
    expect(Number(screen.getByTestId('grid-cell').dataset.bars)).toBeGreaterThan(0);
    fireEvent.click(screen.getByRole('button', { name: 'Match all charts to this one' }));
    expect(matchAll).toHaveBeenLastCalledWith(
      2,
      expect.objectContaining({ t0: expect.any(Number), t1: expect.any(Number) }),
    );

    expect(screen.queryByText('Load CSV…')).toBeNull();
    fireEvent.click(symbol);
    expect(screen.getByText('Load CSV…')).toBeTruthy();
  });

  it("the symbol picker badges each row's feeds that are up", () => {
    const ibUp = { ...feed, phase: (f: string) => (f === 'ib' ? 'on' : 'off') };
    render(frame({ ...newLayout(1, 1).cells[0], feedId: 'ib', symbol: 'ES' }, () => {}, ibUp));
    fireEvent.click(screen.getByTestId('cell-symbol'));
    const es = screen.getAllByRole('option').find((o) => o.textContent?.startsWith('ES'))!;
    expect(es.textContent).toMatch(/IB$/);
  });
});
