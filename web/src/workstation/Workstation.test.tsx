// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dispatch } from '../native/bridge';
import { decodeStored, encodeStored } from '../state/storage';
import type { ZevirovChartProps } from '../zevirov-chart/component/ZevirovChart';

// What the workstation hands its chart, read back instead of painted.
const chartProps = vi.hoisted(() => ({ last: null as ZevirovChartProps | null }));
vi.mock('../zevirov-chart/component/ZevirovChart', () => ({
  ZevirovChart: (p: ZevirovChartProps) => {
    chartProps.last = p;
    return <canvas />;
  },
}));
import { Workstation } from './Workstation';
import { TabHost } from '../shell/boot/wrappers';
import { ToastStack } from '../shell/ui';

const invoke = vi.fn(async (cmd: string, _args?: unknown): Promise<unknown> =>
  cmd === 'plugin:window|get_all_windows' ? ['main'] : null,
);

beforeEach(() => {
  localStorage.clear();
  invoke.mockClear();
  window.__bx = { label: 'main', invoke };
  // The test DOM has no 2-D context; the chart simply draws nothing.
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});
afterEach(() => {
  cleanup();
  delete window.__bx;
  vi.restoreAllMocks();
});

const prefs = (key: string) => decodeStored(localStorage.getItem(key)) as Record<string, unknown> | null;
const viewSyncs = () => invoke.mock.calls.filter(([cmd]) => cmd === 'sync_view_menu').map(([, args]) => args);

describe('Workstation', () => {
  it('keeps its settings and the sample root memory across a restart', async () => {
    const first = render(<Workstation />);
    expect(first.container.querySelector('[data-chart-instance="main"]')).not.toBeNull();
    // Inside the shell the stored days are read first; with none stored the sample follows.
    expect(first.container.textContent).not.toContain('ES (sample)');
    await first.findByText('ES (sample)');
    act(() => dispatch('bx-menu', 'view-composite'));
    act(() => dispatch('bx-menu', 'toggle-insights'));
    // The record is written once the changes pause.
    await waitFor(() => {
      expect(prefs('tp:prefs')).toMatchObject({ view: 'composite', insightsOpen: false });
      expect(prefs('symprefs:ES')).toMatchObject({ view: 'composite' });
    });
    first.unmount();

    render(<Workstation />);
    expect(prefs('tp:prefs')).toMatchObject({ view: 'composite', insightsOpen: false });
    expect(viewSyncs().at(-1)).toEqual({ view: 'composite', railShown: true, insightsOpen: false });
  });

  it('applies a stored root memory at mount without writing it back in the same step', async () => {
    localStorage.setItem('tp:prefs', encodeStored({ view: 'multi', themeName: 'calm', vaPercent: 70 }));
    localStorage.setItem('symprefs:ES', encodeStored({ vaPercent: 85, theme: 'cb' }));
    render(
      <StrictMode>
        <Workstation />
      </StrictMode>,
    );
    await waitFor(() => expect(prefs('tp:prefs')).toMatchObject({ vaPercent: 85, themeName: 'calm' }));
    expect(prefs('symprefs:ES')).toMatchObject({ vaPercent: 85 });
  });

  it('of two tabs only the active one answers the menu, each writing its own key', async () => {
    const { rerender } = render(
      <>
        <Workstation instance="tab-a" active />
        <Workstation instance="tab-b" active={false} />
      </>,
    );
    invoke.mockClear();
    act(() => dispatch('bx-menu', 'toggle-insights'));
    await waitFor(() => {
      expect(prefs('tp:prefs:tab-a')).toMatchObject({ insightsOpen: false });
      expect(prefs('tp:prefs:tab-b')).toMatchObject({ insightsOpen: true });
    });
    expect(viewSyncs()).toEqual([{ view: 'multi', railShown: true, insightsOpen: false }]);

    rerender(
      <>
        <Workstation instance="tab-a" active={false} />
        <Workstation instance="tab-b" active />
      </>,
    );
    act(() => dispatch('bx-menu', 'view-composite'));
    await waitFor(() => {
      expect(prefs('tp:prefs:tab-a')).toMatchObject({ view: 'multi' });
      expect(prefs('tp:prefs:tab-b')).toMatchObject({ view: 'composite' });
    });
  });

  it('menu item toggle-rail hides the rail and brings it back, and the state is kept', async () => {
    render(<Workstation />);
    await screen.findByText('ES (sample)');
    expect(screen.getByTestId('rail')).toBeTruthy();
    act(() => dispatch('bx-menu', 'toggle-rail'));
    expect(screen.queryByTestId('rail')).toBeNull();
    await waitFor(() => expect(prefs('tp:prefs')).toMatchObject({ railCollapsed: true }));
    expect(viewSyncs().at(-1)).toMatchObject({ railShown: false });
    act(() => dispatch('bx-menu', 'toggle-rail'));
    expect(screen.getByTestId('rail')).toBeTruthy();
  });

  it('the tab host adds a grid tab and opens a grid window from the Window menu', async () => {
    render(
      <ToastStack>
        <TabHost />
      </ToastStack>,
    );
    act(() => dispatch('bx-menu', 'new-grid-tab'));
    expect(await screen.findByTitle('Grid 2 (double-click to rename)')).toBeTruthy();
    expect(screen.getByTestId('chart-grid').getAttribute('data-instance')).toBe('tab-2');
    invoke.mockClear();
    act(() => dispatch('bx-menu', 'new-grid-window'));
    await act(async () => {
      for (let i = 0; i < 10; i++) await Promise.resolve();
    });
    const created = invoke.mock.calls.filter(([cmd]) => String(cmd).includes('create'));
    expect(JSON.stringify(created)).toContain('index.html?view=grid');
  });

  it.each([
    ['et', { zone: 'America/New_York', abbr: 'ET' }],
    ['tok', { zone: 'Asia/Tokyo', abbr: 'JST', offsetMin: 540 }],
  ])('hands the chart the display zone %s for its period times', async (timezone, clock) => {
    localStorage.setItem('tp:prefs', encodeStored({ timezone }));
    render(<Workstation />);
    await screen.findByText('ES (sample)');
    expect(chartProps.last?.hoverTz).toMatchObject(clock);
  });

  it('the palette connects IB while IB is the chart feed but not live', async () => {
    render(<Workstation />);
    await screen.findByText('ES (sample)');
    expect(prefs('tp:prefs')?.feed ?? 'ib').toBe('ib');
    await act(async () => {
      for (let i = 0; i < 10; i++) await Promise.resolve();
    });
    invoke.mockClear();
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true })));
    act(() => screen.getByRole('option', { name: /Connect IB feed/ }).click());
    await waitFor(() => expect(invoke.mock.calls.map(([cmd]) => cmd)).toContain('ib_direct_connect'));
  });

  it('ignores the grid items and stays quiet outside the shell', () => {
    render(<Workstation />);
    const before = localStorage.getItem('tp:prefs');
    act(() => dispatch('bx-menu', 'new-grid-tab'));
    expect(localStorage.getItem('tp:prefs')).toBe(before);
    cleanup();
    delete window.__bx;
    invoke.mockClear();
    render(<Workstation />);
    act(() => dispatch('bx-menu', 'view-composite'));
    expect(prefs('tp:prefs')).toMatchObject({ view: 'multi' });
    expect(invoke).not.toHaveBeenCalled();
  });

  it('draws the stored user lines and zones with their cards and carries them in a workspace', async () => {
    const first = render(<Workstation />);
    await screen.findByText('ES (sample)');
    const sym = first.container.querySelector('[data-store-symbol]')?.getAttribute('data-store-symbol');
    first.unmount();
    const line = {
      id: 'm:1',
      price: 5010,
      label: 'Mine',
      color: '#ff0000',
      style: 'dashed',
      createdAt: Date.now(),
    };
    const zone = { id: 'z:1', top: 4990, bottom: 5000, label: 'VA zone', color: '#35c5d8' };
    localStorage.setItem(`refs:${sym}`, encodeStored({ lines: [line], zones: [zone] }));
    const blobs: Blob[] = [];
    URL.createObjectURL = vi.fn((b: Blob) => (blobs.push(b), 'blob:workspace'));
    URL.revokeObjectURL = vi.fn();

    render(<Workstation />);
    await screen.findByText('ES (sample)');
    expect(chartProps.last?.references).toContainEqual(
      expect.objectContaining({
        price: 5010,
        style: 'dashed',
        cardLines: ['Your line, added today.', 'Edit or remove it in Tools > References.'],
      }),
    );
    expect(chartProps.last?.zones).toEqual([{ top: 5000, bottom: 4990, color: '#35c5d8' }]);
    // Hiding all drawings takes the user's lines and zones off the chart too.
    act(() => screen.getByRole('button', { name: 'Hide all drawings' }).click());
    expect(chartProps.last?.references?.some((r) => r.id === 'm:1')).toBe(false);
    expect(chartProps.last?.zones).toBeUndefined();
    act(() => screen.getByRole('button', { name: 'Show drawings' }).click());
    act(() => dispatch('bx-menu', 'export-workspace'));
    await vi.waitFor(() => expect(blobs).toHaveLength(1));
    const state = JSON.parse(await blobs[0].text()).state;
    expect(state.manualLines).toEqual([expect.objectContaining({ id: 'm:1', price: 5010, label: 'Mine' })]);
    expect(state.manualZones).toEqual([expect.objectContaining({ id: 'z:1', top: 4990 })]);
  });
});
