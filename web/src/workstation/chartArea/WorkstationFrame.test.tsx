// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sampleSessions } from '../../data/sample';
import type { ChartDataSet } from '../../data/sources';
import { chartGroups } from '../chartGroups';
import { defaultSettings, type WorkstationSettings } from '../settings';
import { WorkstationFrame, type ChartHookup } from './WorkstationFrame';

afterEach(cleanup);

const sessions = sampleSessions(7, Date.UTC(2026, 5, 18, 21)).slice(-3);
const dataSet: ChartDataSet = { source: 'sample', name: 'Sample', sessions, warnings: [], instrument: 'ES' };
let hookup: ChartHookup | null = null;

function Host({ onAddLine }: { onAddLine: () => void }) {
  const [s, setS] = useState<WorkstationSettings>(defaultSettings);
  const groups = chartGroups({
    sessions,
    instrument: 'ES',
    sets: s.zevirovSets,
    vaPercent: s.vaPercent,
    metric: s.metric,
    ibPeriods: s.ibPeriods,
  });
  const noop = () => {};
  return (
    <WorkstationFrame
      settings={s}
      patch={(p) => setS((x) => ({ ...x, ...p }))}
      dataSet={dataSet}
      hasTicker
      groups={groups}
      inShell={false}
      onCamera={noop}
      onOpenSymbols={noop}
      onMorningBrief={noop}
      onNewWindow={noop}
      onFeedback={noop}
      onSettings={noop}
      onImportCsv={noop}
      onDropCsv={noop}
      onNewSample={noop}
      onExportPng={noop}
      onAddLine={onAddLine}
      chart={(h) => {
        hookup = h;
        return <div data-testid="chart" />;
      }}
    />
  );
}

describe('workstation frame', () => {
  it('shows the sample header, lets the banner go and adds a line from the context menu', () => {
    const onAddLine = vi.fn();
    render(<Host onAddLine={onAddLine} />);
    expect(screen.getByTestId('symbol-button').textContent).toBe('ES (sample)');
    expect(screen.getByText('IB off. Sample data on screen.')).toBeTruthy();
    expect(screen.getByText('Last')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Dismiss'));
    expect(screen.queryByText('Connect your data')).toBeNull();

    act(() => hookup!.onContextAt({ x: 10, y: 10, price: 5000.1 }));
    fireEvent.click(screen.getByText('Add line at 5000.00'));
    expect(onAddLine).toHaveBeenCalledWith(expect.objectContaining({ price: 5000, source: 'manual' }));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(hookup!.viewMin).toBeUndefined();
  });

  it('hides the drawer from its own button', () => {
    render(<Host onAddLine={() => {}} />);
    expect(screen.getByTestId('insights-drawer')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Hide insights (])'));
    expect(screen.queryByTestId('insights-drawer')).toBeNull();
    expect(screen.getByLabelText('Show Daro’d Ozev (])')).toBeTruthy();
  });
});
