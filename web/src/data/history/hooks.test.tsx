// @vitest-environment jsdom
import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { HistoryCache, StoredDays } from './historyCache';
import { useClearOlderThan, useStoredTickDays, type StoredTickDaysOptions } from './hooks';

function cacheWith(counts: () => StoredDays[]): HistoryCache {
  return { dayCountsByContract: vi.fn(async () => counts()) } as unknown as HistoryCache;
}

describe('useStoredTickDays', () => {
  it('reads while the section is open and no fill runs, and again after a clear', async () => {
    let counts: StoredDays[] = [
      { contract: 'ES:202609', days: 3, firstDay: '2026-06-10', lastDay: '2026-06-12' },
    ];
    const cache = cacheWith(() => counts);
    const openCache = async () => cache;
    const base: StoredTickDaysOptions = {
      sectionOpen: false,
      tickFillRunning: false,
      feedState: 'off',
      liveState: 'idle',
      purges: 0,
      openCache,
    };
    const { result, rerender } = renderHook((o: StoredTickDaysOptions) => useStoredTickDays(o), {
      initialProps: base,
    });
    rerender({ ...base, sectionOpen: true, tickFillRunning: true });
    expect(cache.dayCountsByContract).not.toHaveBeenCalled();
    rerender({ ...base, sectionOpen: true });
    await waitFor(() => expect(result.current.map((s) => s.days)).toEqual([3]));
    expect(cache.dayCountsByContract).toHaveBeenCalledWith('tick-1m');
    counts = [];
    rerender({ ...base, sectionOpen: true, purges: 1 });
    await waitFor(() => expect(result.current).toEqual([]));
  });
});

describe('useClearOlderThan', () => {
  it('drops a shown reason when the page conditions change', async () => {
    const cache = { purgePreview: vi.fn() } as unknown as HistoryCache;
    const idle = { liveTradeFeed: null, tickFillRunning: false, ibBackfillRunning: false };
    const { result, rerender } = renderHook(
      (conditions: typeof idle) =>
        useClearOlderThan({ conditions, tickRoot: null, openCache: async () => cache }),
      { initialProps: { ...idle, ibBackfillRunning: true } },
    );
    await act(() => result.current.flow.request('bars'));
    expect(result.current.blocked.bars).toBe('The IB backfill is still running. Try again when it finishes.');
    rerender(idle);
    expect(result.current.blocked.bars).toBeNull();
    expect(cache.purgePreview).not.toHaveBeenCalled();
  });
});
