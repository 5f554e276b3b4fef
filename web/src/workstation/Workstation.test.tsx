// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dispatch } from '../native/bridge';
import { decodeStored, encodeStored } from '../state/storage';
import { Workstation } from './Workstation';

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
  it('keeps its settings and the sample root memory across a restart', () => {
    const first = render(<Workstation />);
    expect(first.container.querySelector('[data-chart-instance="main"]')).not.toBeNull();
    expect(first.container.textContent).toContain('ES (sample)');
    act(() => dispatch('bx-menu', 'view-composite'));
    act(() => dispatch('bx-menu', 'toggle-rail'));
    expect(prefs('tp:prefs')).toMatchObject({ view: 'composite', railCollapsed: true });
    expect(prefs('symprefs:ES')).toMatchObject({ view: 'composite' });
    first.unmount();

    render(<Workstation />);
    expect(prefs('tp:prefs')).toMatchObject({ view: 'composite', railCollapsed: true });
    expect(viewSyncs().at(-1)).toEqual({ view: 'composite', railShown: false, insightsOpen: true });
  });

  it('applies a stored root memory at mount without writing it back in the same step', () => {
    localStorage.setItem('tp:prefs', encodeStored({ view: 'multi', themeName: 'calm', vaPercent: 70 }));
    localStorage.setItem('symprefs:ES', encodeStored({ vaPercent: 85, theme: 'cb' }));
    render(
      <StrictMode>
        <Workstation />
      </StrictMode>,
    );
    expect(prefs('tp:prefs')).toMatchObject({ vaPercent: 85, themeName: 'calm' });
    expect(prefs('symprefs:ES')).toMatchObject({ vaPercent: 85 });
  });

  it('of two tabs only the active one answers the menu, each writing its own key', () => {
    const { rerender } = render(
      <>
        <Workstation instance="tab-a" active />
        <Workstation instance="tab-b" active={false} />
      </>,
    );
    invoke.mockClear();
    act(() => dispatch('bx-menu', 'toggle-insights'));
    expect(prefs('tp:prefs:tab-a')).toMatchObject({ insightsOpen: false });
    expect(prefs('tp:prefs:tab-b')).toMatchObject({ insightsOpen: true });
    expect(viewSyncs()).toEqual([{ view: 'multi', railShown: true, insightsOpen: false }]);

    rerender(
      <>
        <Workstation instance="tab-a" active={false} />
        <Workstation instance="tab-b" active />
      </>,
    );
    act(() => dispatch('bx-menu', 'view-composite'));
    expect(prefs('tp:prefs:tab-a')).toMatchObject({ view: 'multi' });
    expect(prefs('tp:prefs:tab-b')).toMatchObject({ view: 'composite' });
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
});
