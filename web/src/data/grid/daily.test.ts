import { describe, expect, it } from 'vitest';
import type { Bar } from '../../zevirov/types';
import type { FetchResponse } from '../../native/databento';
import { parseOhlcvCsvBySymbol } from '../backfill/parsers';
import type { HistoryAnswer } from '../ib/client';
import { tempHistoryCache } from '../history/tempCache';
import { rollSchedule, tradingDayOf } from '../rolls';
import { resetDatabentoRange } from './fills';
import { DatabentoDailySeries, dailyFromHourly, floorKey, IbDailySeries, joinContinuous } from './daily';

const DAY = 86_400_000;
const NOW = Date.UTC(2026, 5, 17, 15, 0);
const daily = (day: string, close: number): Bar => ({
  time: Date.parse(`${day}T12:00:00Z`),
  open: close,
  high: close,
  low: close,
  close,
  volume: 100,
});
const cacheOf = tempHistoryCache('grid-daily');
const until = async (test: () => boolean) => {
  for (let i = 0; i < 200 && !test(); i++) await new Promise((r) => setTimeout(r, 1));
  expect(test()).toBe(true);
};

describe('joinContinuous', () => {
  it('adjusts the continuous bars before the dated series by the ratio of the first shared day', () => {
    const spliced = [daily('2026-03-02', 4100), daily('2026-03-03', 4110)];
    const cont = [daily('2026-02-27', 3900), daily('2026-03-02', 4000), daily('2026-03-03', 4010)];
    const { bars, joinTime } = joinContinuous(spliced, cont);
    expect(bars.map((b) => b.close)).toEqual([3997.5, 4100, 4110]);
    expect(joinTime).toBe(spliced[0].time);
    expect(joinContinuous(spliced, [daily('2026-01-05', 1)])).toEqual({ bars: spliced, joinTime: null });
  });
});

describe('IbDailySeries', () => {
  const segments = rollSchedule('ES', tradingDayOf(NOW - 3 * 365 * DAY), tradingDayOf(NOW)).segments;
  const newest = segments[segments.length - 1];
  const second = segments[segments.length - 2];

  function ib(cache: ReturnType<typeof cacheOf>, available: { v: boolean }, asked: string[]) {
    return new IbDailySeries({
      cache: async () => cache,
      now: () => NOW,
      ibAvailable: () => available.v,
      sleep: async () => {},
      daily: async (_root, month): Promise<HistoryAnswer> => {
        asked.push(month);
        if (month === newest.contract)
          return { bars: [daily(newest.fromDay, 4100), daily(newest.toDay, 4120)] };
        if (month === second.contract) return { bars: [daily(second.toDay, 4050)] };
        return { bars: [], error: 'No security definition has been found for the request' };
      },
      continuous: async () => ({ bars: [daily('2025-01-02', 3000), daily(second.toDay, 4000)] }),
    });
  }

  it('walks the contracts newest first, stops at the first missing one, stores its floor and joins', async () => {
    const cache = cacheOf();
    const asked: string[] = [];
    const s = ib(cache, { v: true }, asked);
    expect(s.barsFor('ib', 'ES', 'day', true)).toBeNull();
    await until(() => s.status('ib', 'ES', 'day') === 'ready' && s.joinTime('ES') !== null);
    expect(asked).toEqual([newest.contract, second.contract, segments[segments.length - 3].contract]);
    expect(await cache.getMeta(floorKey('ES'))).toBe(segments[segments.length - 3].contract);
    const bars = s.barsFor('ib', 'ES', 'day', true)!;
    expect(bars.map((b) => b.close)).toEqual([3000 * (4050 / 4000), 4050, 4100, 4120]);
    expect(s.status('ib', 'ES', 'intraday')).toBeNull();

    // A new page shows the stored series before IB is there, and walks above the floor only.
    const again: string[] = [];
    const later = ib(cache, { v: false }, again);
    later.barsFor('ib', 'ES', 'week', true);
    await until(() => (later.barsFor('ib', 'ES', 'week', true)?.length ?? 0) === 4);
    expect(again).toEqual([]);
  });

  it('waits without IB and fails a walk that found nothing', async () => {
    const available = { v: false };
    const s = new IbDailySeries({
      cache: async () => null,
      now: () => NOW,
      ibAvailable: () => available.v,
      sleep: async () => {},
      daily: async () => ({ bars: [], error: 'No security definition has been found for the request' }),
      continuous: async () => ({ bars: [] }),
    });
    s.barsFor('ib', 'ES', 'day', true);
    await until(() => s.status('ib', 'ES', 'day') === 'waiting');
    available.v = true;
    s.kick();
    await until(() => s.status('ib', 'ES', 'day') === 'failed');
  });
});

describe('Databento daily bars', () => {
  it('rolls hourly bars into days at 17:00 New York', () => {
    const tue1730 = Date.UTC(2026, 5, 16, 21, 30);
    const days = dailyFromHourly([
      { time: tue1730 - 2 * 3_600_000, open: 1, high: 2, low: 0, close: 1, volume: 1 },
      { time: tue1730, open: 5, high: 6, low: 4, close: 5, volume: 2 },
      { time: tue1730 + 3_600_000, open: 5, high: 7, low: 5, close: 6, volume: 3 },
    ]);
    expect(
      days.map((b) => [new Date(b.time).toISOString().slice(0, 10), b.open, b.high, b.close, b.volume]),
    ).toEqual([
      ['2026-06-16', 1, 2, 1, 1],
      ['2026-06-17', 5, 7, 6, 5],
    ]);
  });

  it.each([
    [
      'ts_event,open,high,low,close,volume\n',
      "ohlcv CSV: no 'symbol' column (header: ts_event,open,high,low,close,volume)",
    ],
    ['ts_event,open,high,low,close,volume,symbol\n1,2,3\n', 'ohlcv CSV line 2: 3 fields, header has 7'],
    [
      'ts_event,open,high,low,close,volume,symbol\n1,2,3,4,5,6,ESU6,x\n',
      'ohlcv CSV line 2: 8 fields, header has 7',
    ],
    [
      'ts_event,open,high,low,close,volume,symbol\n1000000000,1,2,x,1,1,ESU6\n',
      'ohlcv CSV line 2: bad OHLCV values',
    ],
    [
      'ts_event,open,high,low,close,volume,symbol\n1000000000,1,2,0,1,-1,ESU6\n',
      'ohlcv CSV line 2: bad OHLCV values',
    ],
  ])('refuses a bad hourly answer: %j', (csv, error) => {
    expect(() => parseOhlcvCsvBySymbol(csv)).toThrow(error);
  });

  it.each([
    ['-0.5', 'daily bars: Databento\'s price check answered "-0.5"'],
    ['1.2', 'daily bars would cost $1.20, not downloaded'],
  ])('downloads nothing at a price of %s', async (price, note) => {
    resetDatabentoRange();
    const paths: string[] = [];
    const s = new DatabentoDailySeries({
      cache: async () => cacheOf(),
      now: () => NOW,
      present: () => true,
      readKey: async () => 'k',
      fetch: async ({ path }): Promise<FetchResponse> => {
        paths.push(path);
        if (path === 'metadata.get_cost') return { status: 200, body: price };
        if (path === 'metadata.get_dataset_range') return { status: 200, body: '{}' };
        return { status: 200, body: 'ts_event,open,high,low,close,volume,symbol\n' };
      },
    });
    s.barsFor('databento', 'ES', 'day', true);
    await until(() => s.note('ES') !== null);
    expect(s.note('ES')).toBe(note);
    expect(paths).not.toContain('timeseries.get_range');
  });

  it('fetches once a page, merging the raw symbol’s bars, and stores the naming', async () => {
    resetDatabentoRange();
    const cache = cacheOf();
    const t = Date.UTC(2026, 5, 16, 14, 0);
    const csv = `ts_event,open,high,low,close,volume,symbol\n${t}000000,1,2,0.5,1.5,7,ESU6\n`;
    const s = new DatabentoDailySeries({
      cache: async () => cache,
      now: () => NOW,
      present: () => true,
      readKey: async () => 'k',
      fetch: async ({ path }): Promise<FetchResponse> =>
        path === 'metadata.get_cost'
          ? { status: 200, body: '0' }
          : path === 'metadata.get_dataset_range'
            ? {
                status: 200,
                body: JSON.stringify({ schema: { 'ohlcv-1h': { end: new Date(NOW).toISOString() } } }),
              }
            : { status: 200, body: csv },
    });
    s.barsFor('databento', 'ES', 'day', true);
    await until(() => s.status('databento', 'ES', 'day') === 'ready');
    expect(s.barsFor('databento', 'ES', 'day', true)!.map((b) => b.close)).toEqual([1.5]);
    expect(await cache.getMeta('grid-db-daily-naming:ES')).toBe('2');
    expect((await cache.getBars('ES:202609', 'grid-tick-1d', 0, NOW)).length).toBe(1);
  });
});
