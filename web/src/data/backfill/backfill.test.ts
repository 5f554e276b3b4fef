import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HistoryCache } from '../history/historyCache';
import { tempHistoryCache } from '../history/tempCache';
import { tradingDayStart } from '../rolls';
import { availableEndOf, capAtAvailable, planTickDays, todayRequest, type DayRequest } from './plan';
import { parseOhlcvCsv, parseTradesCsv, tradesToVapRows } from './parsers';
import {
  databentoCall,
  fillDays,
  fillDaysAbsorbing,
  historyLine,
  priceRequests,
  readCost,
  TICK_TF,
} from './fillDays';

// Monday 2026-06-15, 08:00 New York.
const MONDAY = Date.UTC(2026, 5, 15, 12);

describe('planning', () => {
  it('plans the weekdays before today, newest first, a Friday ending at Sunday 16:00 New York', () => {
    const plan = planTickDays({ root: 'ES', targetDays: 5, nowMs: MONDAY });
    expect(plan.map((r) => r.day)).toEqual([
      '2026-06-12',
      '2026-06-11',
      '2026-06-10',
      '2026-06-09',
      '2026-06-08',
    ]);
    expect(plan[0]).toMatchObject({ symbol: 'ESM6', storeKey: 'ES:202606', partial: false });
    expect(plan[0].startMs).toBe(Date.UTC(2026, 5, 11, 20));
    expect(plan[0].endMs).toBe(Date.UTC(2026, 5, 14, 20));
    expect(
      planTickDays({ root: 'ES', targetDays: 5, nowMs: MONDAY, completeDays: new Set(['2026-06-11']) })
        .length,
    ).toBe(4);
    expect(planTickDays({ root: 'ES', targetDays: 0.5, nowMs: MONDAY })).toEqual([]);
  });

  it('takes the front contract of each day across a roll', () => {
    // The June contract hands over to September on the Monday before the third Friday (2026-06-15).
    const plan = planTickDays({ root: 'ES', targetDays: 2, nowMs: Date.UTC(2026, 5, 16, 12) });
    expect(plan.map((r) => [r.day, r.symbol])).toEqual([
      ['2026-06-15', 'ESU6'],
      ['2026-06-12', 'ESM6'],
    ]);
  });

  it("cuts at the record's end and reads that end from the dataset range", () => {
    const plan = planTickDays({ root: 'ES', targetDays: 3, nowMs: MONDAY });
    const end = plan[1].startMs + 3_600_000;
    const capped = capAtAvailable(plan, end);
    expect(capped.map((r) => [r.day, r.partial, r.endMs])).toEqual([
      ['2026-06-11', true, end],
      ['2026-06-10', false, plan[2].endMs],
    ]);
    expect(capAtAvailable(plan, null)).toEqual(plan);
    const today = todayRequest({ root: 'ES', nowMs: MONDAY, availableEndMs: MONDAY - 60_000 })!;
    expect(today).toMatchObject({
      day: '2026-06-15',
      partial: true,
      endMs: MONDAY - 60_000,
      startMs: tradingDayStart('2026-06-15'),
    });
    expect(
      todayRequest({ root: 'ES', nowMs: MONDAY, availableEndMs: tradingDayStart('2026-06-15') }),
    ).toBeNull();
    const range = (trades: string, ohlcv: string) =>
      JSON.stringify({
        end: '2026-06-15T12:00:00Z',
        schema: { trades: { end: trades }, 'ohlcv-1m': { end: ohlcv } },
      });
    expect(availableEndOf(range('2026-06-15T11:00:00Z', '2026-06-15T10:00:00Z'))).toBe(
      Date.UTC(2026, 5, 15, 10),
    );
    expect(availableEndOf(range('x', 'y'))).toBe(Date.UTC(2026, 5, 15, 12));
    expect(availableEndOf('not json')).toBeNull();
  });
});

describe('CSV parsers', () => {
  it('reads times, sides and volume at price', () => {
    const trades = parseTradesCsv(
      'ts_recv,ts_event,price,size,side\r\n' +
        'x,1781186400123456789,5000.25,3,B\r\n' +
        '\n' +
        'x,2026-06-11T14:00:00.5Z,5000.5,2,A\n' +
        'x,2026-06-11T14:00:01.123456789Z,5000.25,1,N\n',
    );
    expect(trades).toEqual([
      { tMs: 1781186400123, price: 5000.25, size: 3, s: 1 },
      { tMs: Date.UTC(2026, 5, 11, 14, 0, 0, 500), price: 5000.5, size: 2, s: -1 },
      { tMs: Date.UTC(2026, 5, 11, 14, 0, 1, 123), price: 5000.25, size: 1, s: 0 },
    ]);
    expect(tradesToVapRows(trades, 0.25)).toEqual([
      { t: Date.UTC(2026, 5, 11, 14), p: 20001, v: 4, bv: 3, av: 0 },
      { t: Date.UTC(2026, 5, 11, 14), p: 20002, v: 2, bv: 0, av: 2 },
    ]);
    // Out of time order: the same rows.
    const late = [...trades, { tMs: Date.UTC(2026, 5, 11, 13, 59, 59), price: 5000, size: 1, s: 1 }];
    expect(tradesToVapRows([...late].reverse(), 0.25)).toEqual(tradesToVapRows(late, 0.25));
    expect(tradesToVapRows(late, 0.25)[0]).toEqual({
      t: Date.UTC(2026, 5, 11, 13, 59),
      p: 20000,
      v: 1,
      bv: 1,
      av: 0,
    });
    expect(parseOhlcvCsv('ts_event,open,high,low,close,volume\n1781186400000000000,1,3,0.5,2,7\n')).toEqual([
      { time: 1781186400000, open: 1, high: 3, low: 0.5, close: 2, volume: 7 },
    ]);
  });

  it.each([
    ['ts_event,size\n', "trades CSV: no 'price' column (header: ts_event,size)"],
    ['ts_event,price,size\n1781186400000000000,1\n', 'trades CSV line 2: 2 fields, header has 3'],
    ['ts_event,price,size\n1781186400000000000,abc,1\n', "trades CSV line 2: bad price/size 'abc'/'1'"],
    ['ts_event,price,size\n1781186400000000000,1,-1\n', "trades CSV line 2: bad price/size '1'/'-1'"],
    ['ts_event,price,size\n123456,1,1\n', "trades CSV: unparseable nanosecond timestamp '123456'"],
    [
      'ts_event,price,size\n2026-13-45T99:00:00Z,1,1\n',
      "trades CSV: unparseable ISO timestamp '2026-13-45T99:00:00Z'",
    ],
  ])('refuses bad trades CSV %#', (text, message) => {
    expect(() => parseTradesCsv(text)).toThrow(message);
  });

  it('refuses bad OHLCV values', () => {
    expect(() => parseOhlcvCsv('ts_event,open,high,low,close\n')).toThrow("ohlcv CSV: no 'volume' column");
    expect(() =>
      parseOhlcvCsv('ts_event,open,high,low,close,volume\n1781186400000000000,1,2,x,1,1\n'),
    ).toThrow('ohlcv CSV line 2: bad OHLCV values');
  });
});

describe('Databento calls and prices', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('joins contiguous days of a symbol into one priced run per schema', async () => {
    const plan = planTickDays({ root: 'ES', targetDays: 3, nowMs: MONDAY });
    const asked: string[] = [];
    const usd = await priceRequests(plan, async (run, schema) => {
      asked.push(
        `${run.symbol} ${new Date(run.startMs).toISOString()} ${new Date(run.endMs).toISOString()} ${schema}`,
      );
      return schema === 'trades' ? 1.25 : 0.5;
    });
    // Wednesday..Friday, the Friday ending where Monday's trading day begins.
    expect(asked).toEqual([
      'ESM6 2026-06-09T20:00:00.000Z 2026-06-14T20:00:00.000Z trades',
      'ESM6 2026-06-09T20:00:00.000Z 2026-06-14T20:00:00.000Z ohlcv-1m',
    ]);
    expect(usd).toBe(1.75);
    expect(readCost(' 0.00 \n')).toBe(0);
    expect(() => readCost('{"detail":"no"}')).toThrow(`Databento's price check answered "{"detail":"no"}"`);
    expect(() => readCost('-1')).toThrow('answered "-1"');
  });

  it('fails an HTTP error with its status text and answers the body otherwise', async () => {
    const invoke = vi.fn(async (_cmd: string, args: Record<string, unknown>) =>
      args.key === 'bad' ? { status: 401, body: 'no' } : { status: 200, body: '12.5' },
    );
    vi.stubGlobal('window', { __bx: { label: 'main', invoke } });
    expect(await databentoCall('GET', 'metadata.get_cost', [['dataset', 'GLBX.MDP3']], 'k')).toBe('12.5');
    expect(invoke).toHaveBeenCalledWith('databento_fetch', {
      method: 'GET',
      path: 'metadata.get_cost',
      params: [['dataset', 'GLBX.MDP3']],
      key: 'k',
    });
    await expect(databentoCall('GET', 'metadata.get_cost', [], 'bad')).rejects.toThrow(
      'Databento did not accept that API key',
    );
  });
});

describe('day loop on the history cache', () => {
  const cacheOf = tempHistoryCache('fill-days');
  let cache: HistoryCache;
  beforeEach(() => {
    cache = cacheOf();
  });

  const tradesOf = (r: DayRequest) => [{ tMs: r.startMs + 3_600_000, price: 5000, size: 2, s: 1 }];
  const barsOf = (r: DayRequest) => [
    { time: r.startMs + 3_600_000, open: 5000, high: 5000, low: 5000, close: 5000, volume: 2 },
  ];

  it('stores whole days complete, holidays complete-empty, cut days incomplete; stops at the first failure', async () => {
    const plan = capAtAvailable(planTickDays({ root: 'ES', targetDays: 4, nowMs: MONDAY }), null);
    plan[0] = { ...plan[0], endMs: plan[0].startMs + 7_200_000, partial: true };
    const progress: number[] = [];
    const result = await fillDays(plan, {
      fetchTrades: async (r) => (r.day === '2026-06-10' ? [] : tradesOf(r)),
      fetchBars: async (r) => {
        if (r.day === '2026-06-09') throw new Error('Databento 500: boom');
        return r.day === '2026-06-10' ? [] : barsOf(r);
      },
      store: cache,
      tickSize: 0.25,
      onProgress: (p) => progress.push(p.done),
    }).catch((e: Error) => e);
    expect(result).toBeInstanceOf(Error);
    expect((result as Error).message).toBe('2026-06-09 ESM6: Databento 500: boom');
    expect(progress).toEqual([1, 2, 3]);
    const summaries = await cache.getDaySummaries('ES:202606', TICK_TF);
    expect(summaries.map((s) => [s.day, s.barCount, s.complete])).toEqual([
      ['2026-06-10', 0, true],
      ['2026-06-11', 1, true],
    ]);
    // The cut Friday was stored but is planned again.
    expect((await cache.getBars('ES:202606', TICK_TF, plan[0].startMs, plan[0].endMs)).length).toBe(1);
    const complete = new Set(summaries.filter((s) => s.complete).map((s) => s.day));
    expect(
      planTickDays({ root: 'ES', targetDays: 4, nowMs: MONDAY, completeDays: complete }).map((r) => r.day),
    ).toEqual(['2026-06-12', '2026-06-09']);
    expect(await cache.getVap('ES:202606', plan[1].startMs, plan[1].endMs)).toEqual([
      { t: plan[1].startMs + 3_600_000, p: 20000, v: 2, bv: 2, av: 0 },
    ]);
  });

  it('absorbs at every fifth day and at the end, with a time-left line', async () => {
    const plan = planTickDays({ root: 'ES', targetDays: 12, nowMs: MONDAY });
    let clock = 0;
    const absorbedAfter: number[] = [];
    let stored = 0;
    const lines: string[] = [];
    const result = await fillDaysAbsorbing(plan, {
      fetchTrades: async (r) => tradesOf(r),
      fetchBars: async (r) => {
        clock += 60_000;
        stored++;
        return barsOf(r);
      },
      store: cache,
      tickSize: 0.25,
      root: 'ES',
      nowMs: () => clock,
      onLine: (line) => lines.push(line),
      absorb: async () => {
        absorbedAfter.push(stored);
        if (stored === 5) throw new Error('ignored');
      },
    });
    expect(result).toEqual({ daysFilled: 12, daysEmpty: 0, stopped: false, absorbs: 3 });
    expect(absorbedAfter.length).toBe(3);
    expect(lines[0]).toBe('ES history: 1 of 12 days, about 11 min left');
    expect(lines[11]).toBe('ES history: 12 of 12 days, under a minute left');
    expect(historyLine('ES', 0, 3, null)).toBe('ES history: 0 of 3 days');
  });
});
