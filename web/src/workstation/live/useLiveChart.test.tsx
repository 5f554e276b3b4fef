// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const MIN = 60_000;
// Friday 2026-06-12, 14:00 UTC: the market is open.
const T0 = Date.UTC(2026, 5, 12, 14, 0);
const bar = (time: number, close: number) => ({
  time,
  open: close,
  high: close + 1,
  low: close - 1,
  close,
  volume: 7,
});

let connected = false;
let barsReply: () => unknown;
const calls: string[] = [];
const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>): Promise<unknown> => {
  calls.push(cmd);
  switch (cmd) {
    case 'plugin:window|get_all_windows':
      return ['main'];
    case 'ib_direct_status':
      return { connected, server_version: null, connection_time: null, feeds: [], tickers: [] };
    case 'ib_direct_connect':
      connected = true;
      return { connected, server_version: 176, connection_time: null, feeds: [], tickers: [] };
    case 'ib_bars':
      return { contract: `ES:${String(args?.contractMonth)}`, count: 0, ...(barsReply() as object) };
    case 'ib_doctor_check':
      throw new Error('ib_doctor_check is not available yet');
    default:
      return null;
  }
});

// Each test starts a page of its own: a fresh feed store and IB client.
let Workstation: typeof import('../Workstation').Workstation;
beforeEach(async () => {
  vi.resetModules();
  ({ Workstation } = await import('../Workstation'));
  connected = false;
  calls.length = 0;
  vi.useFakeTimers({ now: T0 });
  localStorage.clear();
  localStorage.setItem('tp:feeds', JSON.stringify({ v: 1, data: { auto: { ib: true }, onboarded: true } }));
  localStorage.setItem('tp:toured', '1');
  window.__bx = { label: 'main', invoke };
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});
afterEach(() => {
  cleanup();
  delete window.__bx;
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const step = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const pill = () => document.querySelector('header [data-tone]')?.textContent?.trim();

describe('the workstation on IB', () => {
  it('connects at launch, asks the doctor once when the first request fails, then goes live', async () => {
    barsReply = () => ({ status: 'error', error: 'Bar stream went quiet; resubscribing.', bars: [] });
    const { container } = render(<Workstation />);
    await step(100);
    expect(calls).toContain('ib_direct_connect');
    expect(pill()).toBe('IB disconnected · retrying');
    expect(calls.filter((c) => c === 'ib_doctor_check')).toHaveLength(1);

    fireEvent.click(screen.getByText('IB disconnected · retrying'));
    expect(screen.getByText('The bar stream went quiet')).toBeTruthy();
    expect(screen.getByText('The connection check is not available in this build yet.')).toBeTruthy();
    expect(screen.queryByText('Run check')).toBeNull();

    barsReply = () => ({ status: 'live', bars: [bar(T0 - 2 * MIN, 6000), bar(T0 - MIN, 6001)] });
    await step(5000);
    expect(pill()).toBe('IB live');
    expect(container.querySelector('[data-store-symbol]')?.getAttribute('data-store-symbol')).toBe('ES');
    // The drop from "connecting" happened once; going live does not ask again.
    expect(calls.filter((c) => c === 'ib_doctor_check')).toHaveLength(1);
  });

  it('without auto-connect stays on the sample until Connect in the Connections dialog', async () => {
    localStorage.setItem('tp:feeds', JSON.stringify({ v: 1, data: { onboarded: true } }));
    barsReply = () => ({ status: 'live', bars: [bar(T0 - MIN, 6001)] });
    const { container } = render(<Workstation />);
    await step(6000);
    expect(calls).not.toContain('ib_direct_connect');
    expect(pill()).toBe('IB off. Sample data on screen.');

    act(() => void window.dispatchEvent(new Event('bx-open-connections')));
    fireEvent.click(screen.getByText('Connect'));
    await step(100);
    expect(pill()).toBe('IB live');
    expect(container.querySelector('[data-store-symbol]')?.getAttribute('data-store-symbol')).toBe('ES');
  });
});
