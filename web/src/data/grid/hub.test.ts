import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Bar } from '../../zevirov/types';
import {
  FeedHub,
  type FeedHubConfig,
  type HistoryFillAnswer,
  type PollAnswer,
  type StreamReply,
} from './hub';
import type { StoredSeries } from './stored';
import { seriesForTimeframe } from './timeframes';
import { tradingDayKey } from '../../zevirov/clock';

const MIN = 60_000;
const T0 = Date.UTC(2026, 5, 16, 14, 0); // 10:00 New York, a Tuesday
const bar = (time: number, close = 100, volume = 10): Bar => ({
  time,
  open: close,
  high: close + 1,
  low: close - 1,
  close,
  volume,
});
const trade = (tMs: number, price: number, size = 1) => ({ tMs, price, size, s: 0 });
const stored = (front: Bar[] = [], extra: Partial<StoredSeries> = {}): StoredSeries => ({
  older: [],
  front,
  reignFromMs: null,
  storeOn: true,
  shelf: 'tick',
  ...extra,
});

interface Script {
  config: FeedHubConfig;
  holds: string[];
  drops: string[];
  polls: number;
  saved: [string, string, number][];
  streaming: { on: boolean };
}

function script(over: Partial<FeedHubConfig> = {}, streaming = true): Script {
  const s: Script = {
    holds: [],
    drops: [],
    polls: 0,
    saved: [],
    streaming: { on: streaming },
  } as unknown as Script;
  s.config = {
    id: 'databento',
    linkReady: () => s.streaming.on,
    resolveKey: (sym) => (sym === 'ES' || sym === 'NQ' ? `${sym}:202609` : null),
    stored: async () => stored(),
    liveShelf: () => 'tick',
    feed: () => (s.streaming.on ? 'databento' : null),
    askDays: () => 10,
    save: () => undefined,
    saveTrades: (key, tag, trades) => s.saved.push([key, tag, trades.length]),
    subscribeStream: async (): Promise<StreamReply> => ({
      created: true,
      generation: 7,
      storeKey: 'ES:202609',
    }),
    history: async (): Promise<HistoryFillAnswer> => ({ bars: [] }),
    hold: (k) => s.holds.push(k),
    drop: (k) => s.drops.push(k),
    pollMs: 5000,
    ...over,
  };
  return s;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
});
afterEach(() => vi.useRealTimers());

const settle = () => vi.advanceTimersByTimeAsync(0);

describe('hub entries', () => {
  it('shares one entry between cells of a symbol and releases its contract once', async () => {
    const s = script();
    const hub = new FeedHub(s.config);
    const off1 = hub.subscribe('ES', () => {});
    const off2 = hub.subscribe('es', () => {});
    await settle();
    expect(hub.entryCount()).toBe(1);
    off1();
    expect(hub.entryCount()).toBe(1);
    off2();
    off2();
    expect(hub.entryCount()).toBe(0);
    expect(s.holds).toEqual(['ES:202609']);
    expect(s.drops).toEqual(['ES:202609']);
  });

  it('names an unknown contract and never polls or reads', async () => {
    const read = vi.fn(async () => stored());
    const bars = vi.fn(async (): Promise<PollAnswer> => ({ bars: [] }));
    const hub = new FeedHub(script({ stored: read, bars, id: 'ib', feed: () => null }).config);
    hub.subscribe('XX', () => {});
    await vi.advanceTimersByTimeAsync(20_000);
    expect(hub.status('XX')).toMatchObject({ state: 'error', error: 'Unknown contract: XX' });
    expect(read).not.toHaveBeenCalled();
    expect(bars).not.toHaveBeenCalled();
  });

  it('ignores a poll answer that arrives after the entry was reset', async () => {
    let answer: (a: PollAnswer) => void = () => {};
    const s = script({
      id: 'ib',
      feed: () => null,
      liveShelf: () => 'ib',
      stored: async () => stored([], { shelf: 'ib' }),
      bars: () => new Promise<PollAnswer>((r) => (answer = r)),
    });
    const hub = new FeedHub(s.config);
    hub.subscribe('ES', () => {});
    await settle();
    hub.reloadStored(() => true, 'ib');
    answer({ bars: [bar(T0 - MIN)], status: 'live' });
    await settle();
    expect(hub.result('ES')).toBeNull();
  });

  it('goes live on a pushed bar but still polls the history from its cursor', async () => {
    const cursors: number[] = [];
    const s = script({
      id: 'ib',
      feed: () => null,
      liveShelf: () => 'ib',
      stored: async () => stored([], { shelf: 'ib' }),
      bars: async (_sym, cursor) => (cursors.push(cursor), { bars: [], status: 'loading' }),
    });
    const hub = new FeedHub(s.config);
    hub.subscribe('ES', () => {});
    await settle();
    expect(hub.status('ES')).toMatchObject({ state: 'loading', askDays: 10 });
    hub.pushBar('ES:202609', bar(T0));
    expect(hub.status('ES').state).toBe('live');
    await vi.advanceTimersByTimeAsync(5000);
    expect(cursors.every((c) => c === 0)).toBe(true);
  });

  it('redraws a stream at most every 250 ms', async () => {
    const s = script();
    const hub = new FeedHub(s.config);
    const redraw = vi.fn();
    hub.subscribe('ES', redraw);
    await settle();
    hub.pushTrades('ES:202609', 7, [trade(T0, 100)]);
    const afterFirst = redraw.mock.calls.length;
    for (let i = 1; i <= 10; i++) hub.pushTrades('ES:202609', 7, [trade(T0 + i * 10, 100 + i)]);
    expect(redraw.mock.calls.length).toBe(afterFirst);
    await vi.advanceTimersByTimeAsync(250);
    expect(redraw.mock.calls.length).toBe(afterFirst + 1);
  });

  it('redraws the bars pushed past the spacing once, as the task that pushed them ends', async () => {
    const s = script({
      id: 'ib',
      feed: () => null,
      liveShelf: () => 'ib',
      stored: async () => stored([], { shelf: 'ib' }),
    });
    const hub = new FeedHub(s.config);
    const redraw = vi.fn();
    hub.subscribe('ES', redraw);
    await settle();
    hub.pushBar('ES:202609', bar(T0));
    await vi.advanceTimersByTimeAsync(300);
    const live = redraw.mock.calls.length;
    hub.pushBar('ES:202609', bar(T0 + MIN));
    hub.pushBar('ES:202609', bar(T0 + MIN, 101));
    expect(redraw.mock.calls.length).toBe(live);
    await Promise.resolve();
    expect(redraw.mock.calls.length).toBe(live + 1);
    // The next push within the spacing waits for it.
    hub.pushBar('ES:202609', bar(T0 + MIN, 102));
    await vi.advanceTimersByTimeAsync(200);
    expect(redraw.mock.calls.length).toBe(live + 1);
    await vi.advanceTimersByTimeAsync(50);
    expect(redraw.mock.calls.length).toBe(live + 2);
    expect(hub.result('ES')!.sessions.at(-1)!.bars.at(-1)!.close).toBe(102);
  });
});

describe('streams', () => {
  it('drops the live minutes of generation 7 when generation 9 arrives', async () => {
    const hub = new FeedHub(script().config);
    hub.subscribe('ES', () => {});
    await settle();
    hub.pushTrades('ES:202609', 7, [trade(T0 - 3 * MIN, 101), trade(T0 - 2 * MIN, 102)]);
    expect(
      hub
        .result('ES')!
        .sessions.flatMap((d) => d.bars)
        .map((b) => b.time),
    ).toEqual([T0 - 3 * MIN, T0 - 2 * MIN]);
    hub.pushTrades('ES:202609', 9, [trade(T0, 103)]);
    const bars = hub.result('ES')!.sessions.flatMap((d) => d.bars);
    expect(bars.map((b) => [b.time, b.close])).toEqual([[T0, 103]]);
  });

  it('hands each batch to the trade store once, tagged by entry, reset and generation', async () => {
    const s = script();
    const hub = new FeedHub(s.config);
    hub.subscribe('ES', () => {});
    await settle();
    hub.pushTrades('ES:202609', 7, [trade(T0, 1), trade(T0 + 1, 2)]);
    hub.pushTrades('ES:202610', 7, [trade(T0, 1)]);
    expect(s.saved).toEqual([['ES:202609', '1:0:7', 2]]);
  });

  it('joins the first folded minute of an adopted stream with the stored minute', async () => {
    const s = script({
      stored: async () => stored([{ time: T0, open: 99, high: 105, low: 98, close: 104, volume: 40 }]),
      subscribeStream: async () => ({ created: false, generation: 7, storeKey: 'ES:202609' }),
    });
    const hub = new FeedHub(s.config);
    hub.subscribe('ES', () => {});
    await settle();
    hub.pushTrades('ES:202609', 7, [trade(T0 + 30_000, 103, 2), trade(T0 + 40_000, 106, 3)]);
    const [b] = hub.result('ES')!.sessions.flatMap((d) => d.bars);
    expect(b).toEqual({ time: T0, open: 99, high: 106, low: 98, close: 106, volume: 45 });
  });

  it('turns a stream still loading after 15 s into the problem it names', async () => {
    const problem = vi.fn(async () => 'Gateway:no data for ESU6');
    const hub = new FeedHub(script({ streamProblem: problem }).config);
    hub.subscribe('ES', () => {});
    await settle();
    expect(hub.status('ES').state).toBe('loading');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(hub.status('ES').state).toBe('loading');
    await vi.advanceTimersByTimeAsync(5_000);
    expect(hub.status('ES')).toMatchObject({ state: 'error', error: 'Gateway:no data for ESU6' });
  });

  it('keeps the live minute a history answer does not cover', async () => {
    const history = async (): Promise<HistoryFillAnswer> => ({
      bars: [bar(T0 + 4 * MIN, 200), bar(T0 + 5 * MIN, 201)],
      throughMs: T0 + 5 * MIN + 5000,
    });
    let release: () => void = () => {};
    const gate = new Promise<void>((r) => (release = r));
    const hub = new FeedHub(script({ history: async () => (await gate, history()) }).config);
    hub.subscribe('ES', () => {});
    await settle();
    hub.pushTrades('ES:202609', 7, [trade(T0 + 4 * MIN + 1, 300), trade(T0 + 5 * MIN + 1, 301)]);
    release();
    await settle();
    const bars = hub.result('ES')!.sessions.flatMap((d) => d.bars);
    expect(bars.map((b) => [b.time - T0, b.close])).toEqual([
      [4 * MIN, 200],
      [5 * MIN, 301],
    ]);
  });

  it('shows waiting when the stream goes down', async () => {
    const s = script();
    const hub = new FeedHub(s.config);
    hub.subscribe('ES', () => {});
    await settle();
    s.streaming.on = false;
    hub.streamDown();
    expect(hub.status('ES').state).toBe('waiting');
  });
});

describe('results', () => {
  const days = (n: number) => {
    const out: Bar[] = [];
    for (let d = n; d >= 1; d--)
      for (let m = 0; m < 30; m++) out.push(bar(T0 - d * 86_400_000 + m * MIN, 100 + m));
    return out;
  };

  it('keeps earlier sessions when a live minute arrives and equals a fresh build', async () => {
    const s = script({ stored: async () => stored(days(5)) });
    const hub = new FeedHub(s.config);
    hub.subscribe('ES', () => {});
    await settle();
    const before = hub.result('ES')!;
    expect(hub.result('ES')).toBe(before);
    hub.pushTrades('ES:202609', 7, [trade(T0, 150)]);
    const after = hub.result('ES')!;
    expect(after).not.toBe(before);
    expect(after.sessions.slice(0, 5)).toEqual(before.sessions.slice(0, 5));
    for (let i = 0; i < 5; i++) expect(after.sessions[i]).toBe(before.sessions[i]);
    const fresh = new FeedHub(script({ stored: async () => stored(days(5)) }).config);
    fresh.subscribe('ES', () => {});
    await settle();
    fresh.pushTrades('ES:202609', 7, [trade(T0, 150)]);
    expect(after).toEqual(fresh.result('ES'));
    expect(after.name).toBe('ES · Databento');
  });

  it('rebuilds a live minute in the last session from the changed bar on, equal to a fresh build', async () => {
    const today = Array.from({ length: 20 }, (_, m) => bar(T0 - 60 * MIN + m * MIN, 200 + m, 5 + m));
    const ib = (front: Bar[]) =>
      script({
        id: 'ib',
        feed: () => null,
        liveShelf: () => 'ib',
        stored: async () => stored(front, { shelf: 'ib' }),
      });
    const hub = new FeedHub(ib([...days(3), ...today]).config);
    hub.subscribe('ES', () => {});
    await settle();
    const all = new Map([...days(3), ...today].map((b) => [b.time, b]));
    let before = hub.result('ES')!;
    for (const pushed of [
      [bar(T0 - 41 * MIN, 300, 7)], // the last minute again
      [bar(T0 - 40 * MIN, 301)], // the next minute
      [bar(T0 - 55 * MIN, 302)], // a minute in the middle corrected
      [bar(T0 - 39 * MIN, 303), bar(T0 - 38 * MIN, 304), bar(T0 - 39 * MIN, 305)],
      [bar(T0 - 45 * MIN, 306), bar(T0 - 37 * MIN, 307)],
      [bar(T0 - 36 * MIN, 310), bar(T0 + 2 * 86_400_000, 311)], // and a later day in the same build
      [bar(T0 + 86_400_000, 308)], // the next trading day
      [bar(T0 + 86_400_000 + MIN, 309)],
    ]) {
      for (const b of pushed) {
        hub.pushBar('ES:202609', b);
        all.set(b.time, b);
      }
      const after = hub.result('ES')!;
      // The sessions before the first changed day are the ones the result had.
      const changed = tradingDayKey(Math.min(...pushed.map((b) => b.time)), 960);
      for (let i = 0; before.sessions[i].key < changed; i++)
        expect(after.sessions[i]).toBe(before.sessions[i]);
      const fresh = new FeedHub(ib([...all.values()].sort((a, b) => a.time - b.time)).config);
      fresh.subscribe('ES', () => {});
      await settle();
      const cold = fresh.result('ES')!;
      expect(after).toEqual(cold);
      for (const tf of ['1m', '5m'])
        expect(seriesForTimeframe(after, tf)).toEqual(seriesForTimeframe(cold, tf));
      // The result before still lays out its own bars.
      const copy = { ...before, sessions: before.sessions.map((d) => ({ ...d, bars: [...d.bars] })) };
      expect(seriesForTimeframe(before, '1m')).toEqual(seriesForTimeframe(copy, '1m'));
      before = after;
    }
  });

  it('lays the older contracts before the current one from its reign on', async () => {
    const reign = T0 - 2 * 86_400_000;
    const s = script({
      stored: async () =>
        stored([bar(reign - MIN, 1), bar(reign + MIN, 2)], {
          older: [bar(reign - 10 * MIN, 3)],
          reignFromMs: reign,
        }),
    });
    const hub = new FeedHub(s.config);
    hub.subscribe('ES', () => {});
    await settle();
    const closes = hub
      .result('ES')!
      .sessions.flatMap((d) => d.bars)
      .map((b) => b.close);
    expect(closes).toEqual([3, 2]);
  });
});
