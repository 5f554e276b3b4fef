import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { historyCacheOver } from '../../data/history/historyCache';
import { NodeSqlDatabase } from '../../data/history/testSqlite';
import { newChartCacheState } from '../../data/ib/cache';
import { tradingDayStart } from '../../data/rolls';
import { describeContract } from '../../data/symbols';
import { IbBackfillRunner, startsHandoffBackfill } from './ibBackfillRunner';

describe('hand-off back-fill', () => {
  const base = { inShell: true, health: 'live', pendingDays: 5, cacheKnown: true, busy: false };
  it.each([
    [{}, true],
    [{ health: 'connecting' }, false],
    [{ pendingDays: null }, false],
    [{ cacheKnown: false }, false],
    [{ busy: true }, false],
    [{ inShell: false }, false],
  ])('starts only when IB is live, the cache read and nothing runs: %o', (change, go) => {
    expect(startsHandoffBackfill({ ...base, ...change })).toBe(go);
  });

  let dir = '';
  afterEach(() => dir && rmSync(dir, { recursive: true, force: true }));

  it('runs the back-fill into the chart with its progress, then rebuilds it', async () => {
    dir = mkdtempSync(join(tmpdir(), 'runner-'));
    const db = NodeSqlDatabase.load(join(dir, 'history.db'));
    const state = newChartCacheState();
    state.cache = historyCacheOver(db);
    const now = Date.UTC(2026, 6, 15, 15);
    const contract = describeContract('ESU6', now);
    const added: number[] = [];
    const chart = {
      feedHealth: 'live',
      contract: () => contract,
      addStoredBars: (bars: readonly { time: number }[]) => (added.push(bars.length), bars.length),
      loadContinuousDepth: vi.fn(async () => undefined),
      rebuild: vi.fn(),
      flushIbCache: vi.fn(async () => undefined),
    };
    const changes = vi.fn();
    const runner = new IbBackfillRunner(changes);
    let served = 0;
    const progress: (number | undefined)[] = [];
    const result = await runner.run(1, () => chart, state, true, {
      nowMs: () => now,
      sleep: async () => void progress.push(runner.progress?.done),
      barsRange: async () => {
        if (served++ > 0) throw new Error('HMDS query returned no data');
        return [
          { time: tradingDayStart('2026-07-14') + 3_600_000, open: 1, high: 1, low: 1, close: 1, volume: 1 },
        ];
      },
    });
    expect(result?.text).toBe('Backfill complete: 1 days added.');
    expect(added).toEqual([1]);
    expect(chart.rebuild).toHaveBeenCalled();
    expect(chart.flushIbCache).toHaveBeenCalledBefore(chart.rebuild);
    expect(runner.running).toBe(false);
    expect(runner.progress).toBeNull();
    expect(runner.text).toBe('Backfill complete: 1 days added.');
    await db.close();
  });
});
