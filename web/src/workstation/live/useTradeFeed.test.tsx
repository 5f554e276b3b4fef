// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useTradeFeed } from './useTradeFeed';

describe('the trade feed', () => {
  it('hands each caught-up span of trades to the alert sweep, as the IB chart does', async () => {
    const sweep = vi.fn();
    const { result } = renderHook(() =>
      useTradeFeed({
        owner: 'main/main',
        feed: 'databento',
        setFeed: () => undefined,
        setDataSet: () => undefined,
        databentoRoot: 'ES',
        rithmicRoot: 'ES',
        readsIb: () => false,
        disconnectIb: async () => undefined,
        toast: () => undefined,
        sweep,
      }),
    );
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
