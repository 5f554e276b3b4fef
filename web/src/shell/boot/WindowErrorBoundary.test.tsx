// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { encodeStored } from '../../state/storage';
import { BootTree } from './boot';

// A stored set that the chart cannot draw: the failure any stored record could still cause.
const POISON = 'set that fails to draw';
vi.mock('../../workstation/viewProfiles', async (load) => {
  const real = await load<typeof import('../../workstation/viewProfiles')>();
  return {
    ...real,
    viewProfiles: (inp: Parameters<typeof real.viewProfiles>[0]) => {
      if (inp.settings.zevirovSets.some((s) => s.name === POISON)) throw new Error(`Cannot draw "${POISON}"`);
      return real.viewProfiles(inp);
    },
  };
});

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('a window whose chart fails to draw', () => {
  it('shows the error with Reload and a confirmed reset that removes only its own settings', () => {
    const bad = encodeStored({ zevirovSets: [{ id: 'x', name: POISON }] });
    localStorage.setItem('tp:prefs', bad);
    localStorage.setItem('tp:prefs:w2', bad);
    const { container } = render(<BootTree />);
    expect(screen.getByRole('alert').textContent).toContain(`Cannot draw "${POISON}"`);
    expect(screen.getByText('Reload')).toBeTruthy();
    expect(container.querySelector('[data-chart-instance="main"]')).toBeNull();

    act(() => fireEvent.click(screen.getByText("Reset this window's settings")));
    act(() => fireEvent.click(screen.getByText('Cancel')));
    expect(localStorage.getItem('tp:prefs')).toBe(bad);

    act(() => fireEvent.click(screen.getByText("Reset this window's settings")));
    act(() => fireEvent.click(screen.getByText('Reset')));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(container.querySelector('[data-chart-instance="main"]')).not.toBeNull();
    expect(localStorage.getItem('tp:prefs') ?? '').not.toContain(POISON);
    expect(localStorage.getItem('tp:prefs:w2')).toBe(bad);
  });
});
