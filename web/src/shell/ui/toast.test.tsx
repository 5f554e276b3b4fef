// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastStack, notify, toastLifetime, withdrawToast } from './toast';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const shown = () => screen.queryAllByText(/^T/).map((el) => el.textContent);

describe('toast lifetimes', () => {
  it.each([
    ['info', {}, 2800, false],
    ['success', {}, 2800, false],
    ['error', {}, 6000, false],
    ['error', { ms: 1000 }, 1000, true],
    ['info', { ms: 0 }, 0, true],
    ['error', { persist: true }, null, true],
    ['info', { persist: true, ms: 500 }, null, true],
  ] as const)('%s with %j lives %s ms (dismiss button: %s)', (tone, options, ms, dismissable) => {
    expect(toastLifetime(tone, options)).toEqual({ ms, dismissable });
  });

  it('lets two error toasts each run out 6 s after their own arrival', () => {
    render(<ToastStack />);
    act(() => notify('T1', 'error'));
    act(() => vi.advanceTimersByTime(1000));
    act(() => notify('T2', 'error'));
    expect(shown()).toEqual(['T1', 'T2']);
    act(() => vi.advanceTimersByTime(4999));
    expect(shown()).toEqual(['T1', 'T2']);
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toEqual(['T2']);
    act(() => vi.advanceTimersByTime(1000));
    expect(shown()).toEqual([]);
  });

  it('takes ms 0 as a lifetime: dismissable, gone at once', () => {
    render(<ToastStack />);
    act(() => notify('T0', 'info', { ms: 0 }));
    expect(screen.getByLabelText('Dismiss')).toBeTruthy();
    act(() => vi.advanceTimersByTime(0));
    expect(shown()).toEqual([]);
  });

  it('keeps a persistent toast until dismissed, leaving the others alone', () => {
    render(<ToastStack />);
    act(() => {
      notify('Tp', 'error', { persist: true });
      notify('Ti');
    });
    expect(screen.getAllByLabelText('Dismiss')).toHaveLength(1);
    act(() => vi.advanceTimersByTime(60_000));
    expect(shown()).toEqual(['Tp']);
    fireEvent.click(screen.getByLabelText('Dismiss'));
    expect(shown()).toEqual([]);
  });

  it('withdraws the toasts of one message, persistent or timed, and leaves the others', () => {
    render(<ToastStack />);
    act(() => {
      notify('Tfull', 'error', { persist: true });
      notify('Tfull', 'error');
      notify('Tother', 'error', { persist: true });
    });
    act(() => withdrawToast('Tfull'));
    expect(shown()).toEqual(['Tother']);
    act(() => vi.advanceTimersByTime(60_000));
    expect(shown()).toEqual(['Tother']);
  });

  it('drops its timers with the stack', () => {
    const { unmount } = render(<ToastStack />);
    act(() => notify('Tx', 'info', { ms: 5000 }));
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('holds toasts raised before the stack listens, as by children on mount', () => {
    function Child() {
      useEffect(() => notify('Tmount', 'success'), []);
      return null;
    }
    render(
      <ToastStack>
        <Child />
      </ToastStack>,
    );
    expect(shown()).toEqual(['Tmount']);
    act(() => vi.advanceTimersByTime(2800));
    expect(shown()).toEqual([]);
  });

  it('shows tone by icon and colour in a polite status region', () => {
    render(<ToastStack />);
    act(() => notify('Terr', 'error'));
    const region = screen.getByRole('status');
    expect(region.getAttribute('aria-live')).toBe('polite');
    expect(screen.getByText('Terr').parentElement!.className).toContain('text-blood');
  });
});
