import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { HistoryCache } from '../history/historyCache';
import { tempHistoryCache } from '../history/tempCache';
import { TICK_TF, type Params } from './fillDays';
import { DATABENTO_KEY_NEEDED, TickFill, type TickFillDeps } from './tickFill';

// Monday 2026-07-13, 08:00 New York; the record reaches to 07:00.
const NOW = Date.UTC(2026, 6, 13, 12);
const RECORD_END = NOW - 3_600_000;

const cacheOf = tempHistoryCache('tick-fill');
let cache: HistoryCache;
beforeEach(() => {
  cache = cacheOf();
});

function databento(cost = '0.75') {
  const calls: string[] = [];
  const call = async (method: string, path: string, params: Params) => {
    const p = new Map(params);
    calls.push(`${method} ${path} ${p.get('schema') ?? ''}`);
    if (path === 'metadata.get_dataset_range')
      return JSON.stringify({ end: new Date(RECORD_END).toISOString() });
    if (path === 'metadata.get_cost') return cost;
    const start = Date.parse(p.get('start')!);
    if (p.get('schema') === 'trades') return `ts_event,price,size,side\n${start + 60_000}000000,5000,2,B\n`;
    return `ts_event,open,high,low,close,volume\n${start + 60_000}000000,5000,5000,5000,5000,2\n`;
  };
  return { calls, call };
}

function fill(extra: Partial<TickFillDeps> = {}) {
  let root: string | null = 'ES';
  let days = 3;
  const f = new TickFill({
    root: () => root,
    days: () => days,
    cache: () => cache,
    ibBackfillRunning: () => false,
    onChange: () => undefined,
    readKey: async () => 'db-key',
    nowMs: () => NOW,
    ...extra,
  });
  return { f, setRoot: (r: string) => (root = r), setDays: (n: number) => (days = n) };
}

describe('tick fill', () => {
  it('prices the missing days, downloads them on Start and never asks for them again', async () => {
    const db1 = databento();
    const { f } = fill({ call: db1.call });
    await f.checkTickFillCost();
    expect(f.status.text).toBe('3 ES day(s) to download, $1.50 estimated. Start when ready.');
    expect(f.startLabel()).toBe('Start fill: 3 ES day(s) ($1.50)');
    expect(db1.calls.filter((c) => c.startsWith('POST'))).toEqual([]);
    await f.startTickFill();
    expect(f.status).toEqual({
      running: false,
      text: 'Tick fill complete: 3 day(s) downloaded. Stored days are never billed again.',
    });
    expect((await cache.getDaySummaries('ES:202609', TICK_TF)).map((s) => [s.day, s.complete])).toEqual([
      ['2026-07-08', true],
      ['2026-07-09', true],
      ['2026-07-10', true],
    ]);
    await f.checkTickFillCost();
    expect(f.status.text).toBe('Nothing to download: the newest 3 ES days are already stored.');
  });

  it('refuses a Start after the ticker changed, and says what is missing', async () => {
    const { f, setRoot } = fill({ call: databento().call });
    await f.checkTickFillCost();
    setRoot('NQ');
    await f.startTickFill();
    expect(f.status.text).toBe('The symbol or day count changed since the check. Check cost again.');
    expect(f.quote).toBeNull();

    const nokey = fill({ readKey: async () => '' });
    await nokey.f.checkTickFillCost();
    expect(nokey.f.status.text).toBe(DATABENTO_KEY_NEEDED);
    const noroot = fill();
    noroot.setRoot('');
    await noroot.f.checkTickFillCost();
    expect(noroot.f.status.text).toBe('Type a ticker first.');
    const nocache = fill({ cache: () => null });
    await nocache.f.checkTickFillCost();
    expect(nocache.f.status.text).toBe(
      'Local history is unavailable, so tick data cannot be stored this session.',
    );
    const failing = fill({ call: databento('oops').call });
    await failing.f.checkTickFillCost();
    expect(failing.f.status.text).toBe(`Cost check failed: Databento's price check answered "oops"`);
  });

  it('drops a check whose inputs changed while it ran', async () => {
    const slow = databento();
    let release: () => void = () => undefined;
    const gate = new Promise<void>((r) => (release = r));
    let pricing = false;
    const { f } = fill({
      call: async (m, p, params) => {
        if (p === 'metadata.get_cost') {
          pricing = true;
          await gate;
        }
        return slow.call(m, p, params);
      },
    });
    const checking = f.checkTickFillCost();
    await vi.waitFor(() => expect(pricing).toBe(true));
    f.inputsChanged();
    release();
    await checking;
    expect(f.status.text).toBe('The symbol or day count changed during the check. Check cost again.');
    expect(f.quote).toBeNull();
  });
});
