// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useTradeFeed } from './useTradeFeed';

const inputs = (o: Partial<Parameters<typeof useTradeFeed>[0]> = {}): Parameters<typeof useTradeFeed>[0] => ({
  owner: 'main/main',
  feed: 'databento',
  setFeed: () => undefined,
  setDataSet: () => undefined,
  databentoRoot: 'ES',
  rithmicRoot: 'ES',
  readsIb: () => false,
  disconnectIb: async () => undefined,
  toast: () => undefined,
  ...o,
});

describe('the trade feed', () => {
  it("refuses a connect while the rail's tick fill runs, and not once it is gone", async () => {
    const toast = vi.fn();
    const { result } = renderHook(() => useTradeFeed(inputs({ toast })));
    let running = true;
    result.current.linkTickFill({ days: () => 3, running: () => running });
    await act(() => result.current.flows.startDatabentoChart('NQ'));
    expect(toast).toHaveBeenCalledWith('Wait for the tick fill to finish first.', 'error');
    running = false;
    result.current.linkTickFill(null);
    toast.mockClear();
    await act(() => result.current.flows.startDatabentoChart('NQ'));
    expect(toast).not.toHaveBeenCalledWith('Wait for the tick fill to finish first.', 'error');
  });

  it('hands each caught-up span of trades to the alert sweep, as the IB chart does', async () => {
    const sweep = vi.fn();
    const { result } = renderHook(() => useTradeFeed(inputs({ sweep })));
    const chart = result.current.chart;
    const now = Date.UTC(2026, 6, 15, 14, 30);
    const empty = {
      bars: [],
      byMinute: new Map(),
      sessions: [],
      dayCount: 0,
      lastDay: '',
      vapCount: 0,
      hasSide: false,
    };
    await act(() => chart.prepareLive('ES', empty, now));
    const trade = (tMs: number, price: number) => ({ tMs, price, size: 1, s: 1 as const });
    // The replay before the chart is caught up sweeps nothing.
    act(() => chart.ingestTrades([trade(now - 5000, 5000)]));
    expect(sweep).not.toHaveBeenCalled();
    chart.caughtUp = true;
    act(() => chart.ingestTrades([trade(now - 2000, 4999.75), trade(now - 1000, 5000.5)]));
    expect(sweep).toHaveBeenCalledWith(4999.75, 5000.5, 5000.5);
  });
});
