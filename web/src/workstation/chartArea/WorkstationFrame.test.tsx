// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sampleSessions } from '../../data/sample';
import type { ChartDataSet } from '../../data/sources';
import { decodeStored, encodeStored } from '../../state/storage';
import { ToastStack } from '../../shell/ui';
import { viewProfiles } from '../viewProfiles';
import { useFileInputs } from '../overlays';
import { defaultSettings, type WorkstationSettings } from '../settings';
import { WindowConnections } from '../../feeds/ConnectionsDialog';
import { WorkstationFrame, type ChartHookup, type WorkstationFrameProps } from './WorkstationFrame';
import { DEFAULT_ZEVIROV_SET } from '../constants';
import { paintZevirovChart } from '../../zevirov-chart/painter/paint';
import { recordingContext } from '../../zevirov-chart/painter/recordingContext';
import { CHART_THEMES } from '../../zevirov-chart/themes';
import type { DayGroup } from '../../zevirov-chart/layout';

beforeEach(() => {
  localStorage.clear();
  // The tour is taken unless a case asks for it.
  localStorage.setItem('tp:toured', '1');
});
afterEach(cleanup);

const sessions = sampleSessions(7, Date.UTC(2026, 5, 18, 21)).slice(-3);
const dataSet: ChartDataSet = { source: 'sample', name: 'Sample', sessions, warnings: [], instrument: 'ES' };
// A window before its first chart.
const empty: ChartDataSet = {
  source: 'sample',
  name: 'No ticker',
  sessions: [],
  warnings: [],
  instrument: 'ES',
};
let settingsNow: WorkstationSettings = defaultSettings();
let patchNow: (p: Partial<WorkstationSettings>) => void = () => {};

function Host(extra: Partial<WorkstationFrameProps> & { initial?: Partial<WorkstationSettings> }) {
  const { initial, ...rest } = extra;
  const [s, setS] = useState<WorkstationSettings>(() => ({ ...defaultSettings(), ...initial }));
  settingsNow = s;
  patchNow = (p) => setS((x) => ({ ...x, ...p }));
  const groups = viewProfiles({ symbol: { ...dataSet, sessions }, settings: s }).dayGroups;
  const noop = () => {};
  return (
    <WorkstationFrame
      settings={s}
      patch={(p) => setS((x) => ({ ...x, ...p }))}
      dataSet={dataSet}
      hasTicker
      ticker="ES"
      groups={groups}
      inShell={false}
      onCamera={noop}
      onNewWindow={noop}
      onFeedback={noop}
      onSettings={noop}
      onImportCsv={noop}
      onDropCsv={noop}
      onNewSample={noop}
      onExportPng={noop}
      chart={() => <div data-testid="chart" />}
      {...rest}
    />
  );
}

let hookup: ChartHookup | null = null;
const captureHookup = (h: ChartHookup) => {
  hookup = h;
  return <div data-testid="chart" />;
};

const recents = () => decodeStored(localStorage.getItem('tp:recentSymbols'));

describe('symbol picker from the header', () => {
  it('pushes each pick to the front of the recent symbols, without repeats and at most 8', () => {
    localStorage.setItem('tp:recentSymbols', encodeStored(['CL', 'NQ', 'GC', 'ZB', 'ZN', 'ZF', 'ZT', '6E']));
    const onPickSymbol = vi.fn();
    render(<Host onPickSymbol={onPickSymbol} />);

    fireEvent.click(screen.getByTestId('symbol-button'));
    const dialog = screen.getByRole('dialog', { name: 'Symbol search' });
    // The stored recents come first in the list.
    expect(within(dialog).getAllByRole('option')[0].textContent).toContain('CL');
    fireEvent.click(
      within(dialog)
        .getAllByRole('option')
        .find((o) => o.textContent?.startsWith('NQ'))!,
    );
    expect(onPickSymbol).toHaveBeenCalledWith('NQ');
    expect(screen.queryByRole('dialog', { name: 'Symbol search' })).toBeNull();
    expect(recents()).toEqual(['NQ', 'CL', 'GC', 'ZB', 'ZN', 'ZF', 'ZT', '6E']);

    fireEvent.click(screen.getByTestId('symbol-button'));
    const field = screen.getByLabelText('Symbol');
    fireEvent.change(field, { target: { value: 'rty' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onPickSymbol).toHaveBeenLastCalledWith('RTY');
    expect(recents()).toEqual(['RTY', 'NQ', 'CL', 'GC', 'ZB', 'ZN', 'ZF', 'ZT']);
  });

  it('keeps the picker open with the refusal and remembers nothing', () => {
    const onPickSymbol = vi.fn();
    render(<Host onPickSymbol={onPickSymbol} refuseSymbol={(c) => `${c} is refused.`} />);
    fireEvent.click(screen.getByTestId('symbol-button'));
    const field = screen.getByLabelText('Symbol');
    fireEvent.change(field, { target: { value: 'NQ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByRole('alert').textContent).toBe('NQ is refused.');
    expect(onPickSymbol).not.toHaveBeenCalled();
    expect(recents()).toBeNull();
  });
});

describe('watch board row', () => {
  it('shows with the toggle, adds and removes watch symbols under the list rules', () => {
    const onPickSymbol = vi.fn();
    render(
      <Host
        onPickSymbol={onPickSymbol}
        initial={{ watchSymbols: ['NQ', 'CL', 'GC', 'ZB', 'ZN', 'ZF', 'ZT'] }}
      />,
    );
    expect(screen.queryByTestId('watch-board-row')).toBeNull();
    fireEvent.click(screen.getByLabelText('Show watchlist board'));
    const row = screen.getByTestId('watch-board-row');

    // A repeat or a malformed code changes nothing; the eighth code fills the board.
    for (const typed of ['nq', 'TOOLONG7', '6b']) {
      fireEvent.click(within(row).getByText('Add symbol'));
      const field = within(row).getByLabelText('Symbol to watch');
      fireEvent.change(field, { target: { value: typed } });
      fireEvent.keyDown(field, { key: 'Enter' });
      const cancel = within(row).queryByText('Cancel');
      if (cancel) fireEvent.click(cancel);
    }
    expect(settingsNow.watchSymbols).toEqual(['NQ', 'CL', 'GC', 'ZB', 'ZN', 'ZF', 'ZT', '6B']);
    expect((within(row).getByText('Board is full (8)') as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(within(row).getByLabelText('Remove CL from the watchlist'));
    expect(settingsNow.watchSymbols).toEqual(['NQ', 'GC', 'ZB', 'ZN', 'ZF', 'ZT', '6B']);
    fireEvent.click(within(row).getByTitle('Load GC on the chart'));
    expect(onPickSymbol).toHaveBeenCalledWith('GC');
    // Nothing fills the rows yet, so the board says so.
    expect(within(row).getByText('Rows beyond the chart fill when the live feed is connected.')).toBeTruthy();
  });

  it('on the ES sample chart counts a stored ES towards the full board but neither shows nor offers it', () => {
    const stored = ['ES', 'NQ', 'YM', 'RTY', 'CL', 'GC', 'SI'];
    render(<Host initial={{ watchboardOn: true, watchSymbols: stored }} />);
    const row = screen.getByTestId('watch-board-row');
    expect(within(row).getByTitle('On the chart now').textContent).toBe('ES (sample)');
    fireEvent.click(within(row).getByText('Add symbol'));
    expect(within(row).queryByRole('button', { name: 'ES' })).toBeNull();
    fireEvent.click(within(row).getByRole('button', { name: 'ZB' }));
    expect(settingsNow.watchSymbols).toEqual([...stored, 'ZB']);
    expect(within(row).getAllByTitle(/^Load /)).toHaveLength(7);
    expect((within(row).getByText('Board is full (8)') as HTMLButtonElement).disabled).toBe(true);
  });

  it("leaves out the chart's own IB symbol and the roots it begins with", () => {
    render(<Host ticker="ESZ6" initial={{ watchboardOn: true, watchSymbols: ['ES', 'ESZ6', 'NQ', 'E'] }} />);
    const row = screen.getByTestId('watch-board-row');
    expect(
      within(row)
        .getAllByTitle(/^Load /)
        .map((b) => b.textContent),
    ).toEqual(['NQ']);
  });
});

describe('feed list of the pill', () => {
  it('offers IB and Databento, picks only a feed that is on and sends the rest to Connections', () => {
    const onPickFeed = vi.fn();
    render(
      <>
        <Host onPickFeed={onPickFeed} feedPhases={{ databento: 'on', ib: 'connecting' }} />
        <WindowConnections />
      </>,
    );
    const open = () => fireEvent.click(screen.getByRole('button', { name: /^Feed: IB Gateway/ }));

    open();
    const items = screen.getAllByRole('menuitem').filter((b) => b.dataset.feed);
    expect(items.map((b) => b.textContent)).toEqual(['● IB Gatewayconnecting', 'Databentolive']);
    fireEvent.click(items[1]);
    expect(onPickFeed).toHaveBeenCalledWith('databento');
    expect(screen.queryByRole('menu')).toBeNull();

    open();
    fireEvent.click(screen.getAllByRole('menuitem').find((b) => b.dataset.feed === 'ib')!);
    expect(onPickFeed).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('dialog', { name: 'Connections' })).toBeTruthy();
  });
});

describe('sample banner', () => {});

describe('drawing toolbar and tour', () => {
  it('hides the toolbar behind its pen button while hidePalette is on', () => {
    render(<Host initial={{ hidePalette: true }} />);
    expect(screen.queryByTestId('drawing-toolbar')).toBeNull();
    fireEvent.click(screen.getByLabelText('Show drawing toolbar'));
    expect(settingsNow.hidePalette).toBe(false);
    expect(screen.getByTestId('drawing-toolbar')).toBeTruthy();
  });

  it('starts the tour when it was never taken and marks it taken when done', () => {
    localStorage.removeItem('tp:toured');
    const onStartDebrief = vi.fn();
    const { unmount } = render(<Host onStartDebrief={onStartDebrief} />);
    expect(screen.getByRole('dialog', { name: 'Welcome to DevuverUziz' })).toBeTruthy();
    for (let i = 0; i < 4; i++) fireEvent.click(screen.getByText('Next'));
    expect(screen.getByText(/It runs on the sample day right now\./)).toBeTruthy();
    expect(localStorage.getItem('tp:toured')).toBeNull();
    fireEvent.click(screen.getByText('Try a debrief'));
    expect(onStartDebrief).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId('welcome-tour')).toBeNull();
    expect(localStorage.getItem('tp:toured')).toBe('1');
    unmount();

    // Without a debrief to start, the tour's button says so.
    localStorage.removeItem('tp:toured');
    const second = render(
      <ToastStack>
        <Host />
      </ToastStack>,
    );
    for (let i = 0; i < 4; i++) fireEvent.click(screen.getByText('Next'));
    fireEvent.click(screen.getByText('Try a debrief'));
    expect(screen.getByText('Try a debrief is not available in this build yet.')).toBeTruthy();
    second.unmount();

    render(<Host />);
    expect(screen.queryByTestId('welcome-tour')).toBeNull();
  });
});

describe('hidden file inputs', () => {
  function Inputs({ onCsv }: { onCsv: (f: File) => void }) {
    const files = useFileInputs({ csv: onCsv });
    return <>{files.inputs}</>;
  }

  it('hands each pick on and forgets it, so the same file can be picked again', () => {
    const onCsv = vi.fn();
    const { container } = render(<Inputs onCsv={onCsv} />);
    const input = container.querySelector<HTMLInputElement>('[data-file-input="csv"]')!;
    expect(input.accept).toBe('.csv,text/csv');
    const file = new File(['time,open'], 'bars.csv', { type: 'text/csv' });
    let value = 'C:\\fakepath\\bars.csv';
    Object.defineProperty(input, 'files', { configurable: true, value: [file] });
    Object.defineProperty(input, 'value', {
      configurable: true,
      get: () => value,
      set: (v: string) => {
        value = v;
      },
    });
    act(() => {
      fireEvent.change(input);
    });
    expect(onCsv).toHaveBeenCalledWith(file);
    expect(value).toBe('');
    expect(
      [...container.querySelectorAll<HTMLInputElement>('[data-file-input]')].map((i) => [
        i.dataset.fileInput,
        i.accept,
      ]),
    ).toEqual([
      ['csv', '.csv,text/csv'],
      ['settings', '.json,application/json'],
      ['workspace', '.json,application/json'],
      ['levels', '.json,application/json'],
    ]);
  });
});

describe('workstation frame', () => {
  it('shows the sample header, lets the banner go and adds a line from the context menu', () => {
    const onAddLine = vi.fn();
    render(
      <ToastStack>
        <Host onAddLine={onAddLine} chart={captureHookup} />
      </ToastStack>,
    );
    expect(screen.getByTestId('symbol-button').textContent).toBe('ES (sample)');
    expect(screen.getByTitle('IB off. Sample data on screen.')).toBeTruthy();
    expect(screen.getByText('Last')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Dismiss'));
    expect(screen.queryByText('Connect your data')).toBeNull();

    act(() => hookup!.onContextAt({ x: 10, y: 10, price: 5000.1 }));
    fireEvent.click(screen.getByText('Add line at 5000.00'));
    expect(onAddLine).toHaveBeenCalledWith(expect.objectContaining({ price: 5000, source: 'manual' }));
    expect(screen.getByText('Line added at 5000.00')).toBeTruthy();
    expect(screen.queryByRole('menu')).toBeNull();
    expect(hookup!.viewMin).toBeUndefined();
  });

  it('names an empty window by its ticker with IB off, never as the sample', () => {
    render(<Host dataSet={empty} groups={[]} ticker="NQ" />);
    expect(screen.getByTestId('symbol-button').textContent).toBe('NQ');
    expect(screen.getByTitle('IB off.')).toBeTruthy();
    expect(screen.queryByText('Connect your data')).toBeNull();
    expect(screen.queryByText('Sample data')).toBeNull();
  });

  it('shows a loading line, not the empty state and its sample button, while the chart loads', () => {
    const { rerender } = render(<Host dataSet={empty} groups={[]} loading />);
    expect(screen.getByTestId('chart-loading').textContent).toBe('Loading ES...');
    expect(screen.queryByText('Load sample session')).toBeNull();
    rerender(<Host dataSet={empty} groups={[]} />);
    expect(screen.getByText('Load sample session')).toBeTruthy();
  });

  it('keeps the header statistics when the newest day has only its evening so far', () => {
    // Two days and the evening of a third, after the 16:00 New York roll.
    const [a, b] = sessions.slice(-2);
    const evening = b.bars.slice(-30).map((bar) => ({ ...bar, time: bar.time + 6 * 3_600_000 }));
    const days = [a, b, { key: '2099-01-01', label: 'Evening', bars: evening }] as typeof sessions;
    const groups = viewProfiles({
      symbol: { ...dataSet, sessions: days },
      settings: defaultSettings(),
    }).dayGroups;
    expect(groups.map((g) => g.key)).not.toContain('2099-01-01');
    render(<Host dataSet={{ ...dataSet, source: 'imported', name: 'es.csv' }} groups={groups} />);
    for (const label of ['Last', 'POC', 'Value', 'Range', 'Volume'])
      expect(screen.getByText(label)).toBeTruthy();
  });

  it.each([
    ['Add line at 5000.00', () => act(() => hookup!.onContextAt({ x: 10, y: 10, price: 5000.1 }))],
    ['Add alert at 5000.00', () => act(() => hookup!.onContextAt({ x: 10, y: 10, price: 5000.1 }))],
    [
      'Expand this profile',
      () =>
        act(() =>
          hookup!.onContextAt({
            x: 10,
            y: 10,
            price: null,
            col: { setId: 'rth', date: '6/18/26', expanded: false },
          }),
        ),
    ],
    ['Measure (drag)', null],
    ['Connect your data', null],
    ['Hide controls ([)', null],
  ])('%s says it is not in this build and changes nothing', (label, open) => {
    render(
      <ToastStack>
        <Host chart={captureHookup} />
      </ToastStack>,
    );
    const before = settingsNow;
    open?.();
    const control = screen.queryByText(label) ?? screen.getByLabelText(label);
    fireEvent.click(control);
    const name = { 'Measure (drag)': 'Measure', 'Hide controls ([)': 'Controls' }[label] ?? label;
    expect(screen.getByText(`${name} is not available in this build yet.`)).toBeTruthy();
    expect(screen.queryByText(/added/)).toBeNull();
    expect(settingsNow).toBe(before);
  });

  it('hides the drawer from its own button', () => {
    render(<Host />);
    expect(screen.getByTestId('insights-drawer')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Hide insights (])'));
    expect(screen.queryByTestId('insights-drawer')).toBeNull();
    expect(screen.getByLabelText('Show Daro’d Ozev (])')).toBeTruthy();
  });

  describe('zoom panel and the set legend', () => {
    const W = 1200;
    const H = 800;
    const THEME = CHART_THEMES.dark;
    const openingHour = {
      ...DEFAULT_ZEVIROV_SET,
      id: 'open',
      name: 'Opening hour',
      color: '#ff5500',
      sessionEnd: 630,
    };

    /** Where the painter puts the legend box, and the plot's right edge (the axis strip's left). */
    function paintedLegend(groups: readonly DayGroup[], s: WorkstationSettings) {
      const { rec, ctx } = recordingContext();
      paintZevirovChart(
        ctx,
        groups,
        s.display,
        W,
        H,
        THEME,
        { scale: 1, tx: 100, ty: 200_000 },
        40,
        1,
        [],
        [],
        s.showSetLegend,
      );
      const fills = rec.ops('fillRect');
      const axis = fills.find((c) => c.args[1] === 0 && c.args[3] === H && (c.args[0] as number) > 0);
      const legend = fills.find((c) => c.fillStyle === THEME.bg && c.globalAlpha === 0.72);
      return {
        plotRight: axis!.args[0] as number,
        legend: legend ? { left: legend.args[0] as number, top: legend.args[1] as number } : null,
      };
    }

    it.each([
      ['one set: no legend', [DEFAULT_ZEVIROV_SET], true, false],
      ['two sets: a legend', [DEFAULT_ZEVIROV_SET, openingHour], true, true],
      ['two sets, legend switched off', [DEFAULT_ZEVIROV_SET, openingHour], false, false],
    ])('%s', (_name, sets, showSetLegend, legendShows) => {
      const s = { ...defaultSettings(), zevirovSets: sets, showSetLegend };
      const groups = viewProfiles({ symbol: { ...dataSet, sessions }, settings: s }).dayGroups;
      const painted = paintedLegend(groups, s);
      expect(painted.legend !== null).toBe(legendShows);
      const axisWidth = W - painted.plotRight;
      render(<Host initial={s} groups={groups} priceAxisWidth={axisWidth} />);
      const panel = screen.getByLabelText('Zoom in (+)').closest('div.absolute') as HTMLElement;
      const right = parseFloat(panel.style.right);
      // The panel's right edge, in the chart's own pixels.
      const panelRight = W - right;
      if (painted.legend) expect(panelRight).toBeLessThanOrEqual(painted.legend.left - 4);
      else expect(right).toBe(axisWidth + 24);
    });
  });
});

describe('manual price window', () => {
  const wheelIn = () => fireEvent.wheel(screen.getByTestId('chart-area'), { deltaY: -100, clientY: 0 });
  const ib: ChartDataSet = { ...dataSet, source: 'imported', feed: 'ib', name: 'ESU6 · IB' };
  const base: Partial<WorkstationFrameProps> = { dataSet, sessionKey: '2026-06-18' };
  const display = defaultSettings().display;

  type Change = {
    name: string;
    from?: Partial<WorkstationFrameProps>;
    to?: Partial<WorkstationFrameProps>;
    settings?: Partial<WorkstationSettings>;
    cleared: boolean;
  };
  it.each<Change>([
    { name: 'the view', settings: { view: 'composite' }, cleared: true },
    { name: 'the symbol', to: { dataSet: { ...dataSet, name: 'Other' } }, cleared: true },
    { name: 'a new data set', to: { dataSet: { ...dataSet, sessions: [...sessions] } }, cleared: true },
    {
      name: 'the streamed symbol',
      from: { dataSet: ib },
      to: { dataSet: { ...ib, name: 'NQU6 · IB' } },
      cleared: true,
    },
    { name: 'the selected session', to: { sessionKey: '2026-06-17' }, cleared: true },
    {
      name: 'the composite switch',
      settings: { showComposite: !defaultSettings().showComposite },
      cleared: true,
    },
    {
      name: 'proportional zoom',
      settings: { display: { ...display, proportionalZoom: true } },
      cleared: true,
    },
    {
      name: 'a live bar',
      from: { dataSet: ib },
      to: { dataSet: { ...ib, sessions: [...sessions] } },
      cleared: false,
    },
    { name: 'the drawer', settings: { insightsOpen: false }, cleared: false },
  ])('a change of $name: cleared $cleared', ({ from, to, settings = {}, cleared }) => {
    const start = { ...base, ...from, chart: captureHookup };
    const { rerender } = render(<Host {...start} />);
    wheelIn();
    const set = hookup!.viewMin;
    expect(set).toBeDefined();
    const undo = Object.fromEntries(
      Object.keys(settings).map((k) => [k, settingsNow[k as keyof WorkstationSettings]]),
    );
    rerender(<Host {...start} {...to} />);
    act(() => patchNow(settings));
    expect(hookup!.viewMin).toBe(cleared ? undefined : set);
    // Going back does not bring a dropped window back.
    rerender(<Host {...start} />);
    act(() => patchNow(undo));
    expect(hookup!.viewMin).toBe(cleared ? undefined : set);
  });

  // Days of the sample lie within 5194 … 5218; the extra profile reaches far past them.
  const wide = { rangeLow: 5000, rangeHigh: 5400 };
  // Padded by 16 % of 400: 4936 … 5464. One wheel step in at the top keeps the high and takes 0.87 of the height.
  const wideWindow = { high: 5464, low: 5464 - 0.87 * 528 };
  const compositeGroups = viewProfiles({
    symbol: { ...dataSet, sessions },
    settings: { ...defaultSettings(), view: 'composite' },
  }).compositeGroups;

  it.each<[string, Partial<WorkstationSettings>, Partial<WorkstationFrameProps>, boolean]>([
    ['multi view, composite shown', { showComposite: true }, {}, true],
    ['multi view, composite not shown', { showComposite: false }, {}, false],
    [
      'multi view, overnight is not a multi-view profile',
      { showComposite: false },
      { allComposite: null, overnight: wide },
      false,
    ],
    ['composite view, overnight shown', { view: 'composite' }, { groups: compositeGroups }, true],
    [
      'composite view, overnight hidden',
      { view: 'composite', display: { ...display, showOvernight: false } },
      { groups: compositeGroups },
      false,
    ],
  ])('%s', (_name, initial, props, widened) => {
    render(<Host initial={initial} allComposite={wide} overnight={wide} {...props} chart={captureHookup} />);
    wheelIn();
    if (widened) {
      expect(hookup!.viewMax).toBeCloseTo(wideWindow.high);
      expect(hookup!.viewMin).toBeCloseTo(wideWindow.low);
    } else {
      expect(hookup!.viewMax).toBeLessThan(5230);
      expect(hookup!.viewMin).toBeGreaterThan(5180);
    }
  });
});
