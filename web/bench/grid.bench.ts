// The grid's hub entries on a 90-weekday window of one-minute bars (~124,200): the result after
// one live minute (earlier sessions kept as they were) and cold, the "5m" series after a live
// minute (equal to a cold build) and cold, trades folded into an entry and the trade store, and
// the stored series read back from real SQLite with both shelves filled.
import { deepStrictEqual, strictEqual } from 'node:assert';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bench, benchAsync, benchRate, printReference } from './harness.ts';
import { FeedHub, type FeedHubConfig } from '../src/data/grid/hub.ts';
import { readStoredSeries, windowFirstDay, type StoredSeries } from '../src/data/grid/stored.ts';
import { seriesForTimeframe, type IntradayResult } from '../src/data/grid/timeframes.ts';
import { LiveTradeStore } from '../src/data/grid/writers.ts';
import { historyCacheOver } from '../src/data/history/historyCache.ts';
import { NodeSqlDatabase } from '../src/data/history/testSqlite.ts';
import { SERVED_DB_FILE, servedConnection } from './sqlServe.ts';
import { rollSchedule, tradingDayOf, tradingDayStart } from '../src/data/rolls.ts';
import { shiftDayKey, dayNumberOfKey, weekdayOfDayNumber } from '../src/zevirov/clock.ts';
import type { Bar } from '../src/zevirov/types.ts';
import type { Trade } from '../src/data/ticks/accumulator.ts';

const MIN = 60_000;
const NOW = Date.UTC(2026, 5, 17, 19, 0); // a Wednesday, 15:00 New York; ES front is 202609
const TODAY = tradingDayOf(NOW);
const FIRST = windowFirstDay(TODAY);

// 1,380 minutes per weekday trading day, from 18:00 New York the evening before, until now.
let seed = 5;
let price = 5300;
const bars: Bar[] = [];
for (let day = FIRST; day <= TODAY; day = shiftDayKey(day, 1)) {
  const w = weekdayOfDayNumber(dayNumberOfKey(day));
  if (w === 0 || w === 6) continue;
  const open = tradingDayStart(day) + 2 * 60 * MIN;
  for (let i = 0; i < 1380 && open + i * MIN < NOW - 30 * MIN; i++) {
    seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
    const o = price;
    price += ((seed % 9) - 4) * 0.25;
    bars.push({
      time: open + i * MIN,
      open: o,
      high: Math.max(o, price) + 0.25,
      low: Math.min(o, price) - 0.25,
      close: price,
      volume: 100 + (seed % 400),
    });
  }
}
const segments = rollSchedule('ES', FIRST, TODAY).segments;
const current = segments[segments.length - 1];
const reign = tradingDayStart(current.fromDay);
const stored: StoredSeries = {
  older: bars.filter((b) => b.time < reign),
  front: bars.filter((b) => b.time >= reign),
  reignFromMs: reign,
  storeOn: true,
  shelf: 'tick',
};
console.log(`window ${FIRST}..${TODAY}: ${bars.length} one-minute bars, ${segments.length} contracts`);

const store = new LiveTradeStore({
  cache: async () => null,
  setTimer: () => 0,
  clearTimer: () => {},
  tickSizeOf: () => 0.25,
});
const config: FeedHubConfig = {
  id: 'databento',
  linkReady: () => true,
  resolveKey: () => 'ES:202609',
  stored: async () => stored,
  liveShelf: () => 'tick',
  feed: () => 'databento',
  askDays: () => 10,
  save: () => {},
  saveTrades: (key, tag, trades) => store.fold(key, tag, trades),
  subscribeStream: async () => ({ created: true, generation: 7, storeKey: 'ES:202609' }),
  hold: () => {},
  drop: () => {},
  pollMs: 3_600_000,
  now: () => NOW,
};
const hub = new FeedHub(config);
const off = hub.subscribe('ES', () => {});
for (let i = 0; i < 50 && hub.result('ES') === null; i++) await new Promise((r) => setTimeout(r, 1));
await new Promise((r) => setTimeout(r, 5));

// One live minute: a batch of trades in the next minute after the newest bar.
let minute = bars[bars.length - 1].time;
const liveMinute = () => {
  minute += MIN;
  const trades: Trade[] = [];
  for (let i = 0; i < 50; i++)
    trades.push({
      tMs: minute + i * 1000,
      price: price + (i % 5) * 0.25,
      size: 1 + (i % 3),
      s: i % 2 ? 1 : -1,
    });
  hub.pushTrades('ES:202609', 7, trades);
};

const entryOf = (h: FeedHub) =>
  (h as unknown as { entries: Map<string, { cached: unknown; dirtyFrom: number }> }).entries.get('ES')!;
const forgetResult = () => {
  const e = entryOf(hub);
  e.cached = undefined;
  e.dirtyFrom = -Infinity;
};

let before: IntradayResult | null = null;
bench('grid result, after one live minute', 1, () => hub.result('ES'), {
  runs: 40,
  setup: () => {
    before = hub.result('ES');
    liveMinute();
  },
});
{
  const prior = hub.result('ES')!;
  liveMinute();
  const after = hub.result('ES')!;
  for (let i = 0; i < prior.sessions.length - 1; i++)
    strictEqual(after.sessions[i], prior.sessions[i], 'an earlier session was rebuilt');
  forgetResult();
  deepStrictEqual(hub.result('ES'), after, 'the live result differs from a cold build');
}
void before;
bench('grid result, cold (124k bars)', 30, () => hub.result('ES'), { runs: 15, setup: forgetResult });

const cloneResult = (r: IntradayResult): IntradayResult => ({
  ...r,
  sessions: r.sessions.map((d) => ({ ...d })),
});
bench('grid "5m" series, cold', 15, () => seriesForTimeframe(cloneResult(hub.result('ES')!), '5m'), {
  runs: 15,
});
seriesForTimeframe(hub.result('ES'), '5m');
bench('grid "5m" series, after one live minute', 1, () => seriesForTimeframe(hub.result('ES'), '5m'), {
  runs: 40,
  setup: () => {
    liveMinute();
    hub.result('ES');
  },
});
{
  liveMinute();
  const live = seriesForTimeframe(hub.result('ES'), '5m');
  deepStrictEqual(
    live,
    seriesForTimeframe(cloneResult(hub.result('ES')!), '5m'),
    'the live "5m" series differs from a cold build',
  );
}

// A replayed stretch of ES trades in batches of 250, through the entry and trade store A.
const TRADES = 400_000;
const batches: Trade[][] = [];
{
  let t = minute + MIN;
  let p = price;
  for (let i = 0; i < TRADES; i += 250) {
    const batch: Trade[] = [];
    for (let j = 0; j < 250; j++) {
      seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
      p += ((seed % 3) - 1) * 0.25;
      t += 25;
      batch.push({ tMs: t, price: p, size: 1 + (seed % 4), s: seed % 2 ? 1 : -1 });
    }
    batches.push(batch);
  }
}
let gen = 100;
benchRate(
  'grid trades into an entry and the trade store',
  2_000_000,
  TRADES,
  () => {
    for (const b of batches) hub.pushTrades('ES:202609', gen, b);
  },
  { runs: 5, warmup: 1, setup: () => void gen++ },
);
off();

// The stored series from real SQLite: the same window on both shelves, the tick shelf read.
const dir = mkdtempSync(join(tmpdir(), 'grid-bench-'));
const db = NodeSqlDatabase.load(join(dir, SERVED_DB_FILE));
for (const seg of segments) {
  const own = bars.filter((b) => {
    const d = tradingDayOf(b.time);
    return d >= seg.fromDay && d <= seg.toDay;
  });
  const writer = historyCacheOver(db);
  await writer.upsertBars(`ES:${seg.contract}`, 'tick-1m', own);
  await writer.upsertBars(`ES:${seg.contract}`, '1m', own);
}
const served = await servedConnection(dir, db);
const cache = historyCacheOver(served.connection);
let rows = 0;
const shelvesRead = new Set<string>();
const counted = new Proxy(cache, {
  get(target, prop) {
    if (prop === 'getBars')
      return (contract: string, tf: string, from: number, to: number) => {
        shelvesRead.add(tf);
        return target.getBars(contract, tf, from, to);
      };
    const v = Reflect.get(target, prop);
    return typeof v === 'function' ? v.bind(target) : v;
  },
});
const env = { cache: async () => counted, now: () => NOW };
const read = await benchAsync(
  'grid readStoredSeries, 90 weekdays, tick shelf (SQLite)',
  150,
  async () => {
    const s = await readStoredSeries('ES', 'tick', env);
    rows = s.older.length + s.front.length;
  },
  { runs: 8, warmup: 2 },
);
console.log(
  `${''.padEnd(52)} ${rows} rows read, ${Math.round((rows / read.median) * 1000).toLocaleString('en-US')} rows/s (bridge reference 200k–250k rows/s), through ${served.via}`,
);
{
  // Only the tick shelf is read, and it gives back every stored bar as it was written.
  shelvesRead.clear();
  const s = await readStoredSeries('ES', 'tick', env);
  deepStrictEqual([...shelvesRead].sort(), ['grid-tick-1m', 'tick-1m'], 'a shelf not asked for was read');
  deepStrictEqual([...s.older, ...s.front], bars, 'the stored series differs from the bars written');
}
// The same rows through the history cache alone (its SQLite query and the unpacking of its
// packed columns), for reference: what of the figure above is the cache's read, not the grid's.
printReference(
  "  the history cache's reads alone (SQLite, packing + unpacking)",
  await (async () => {
    const times: number[] = [];
    for (let k = 0; k < 5; k++) {
      const t0 = performance.now();
      for (const seg of segments) {
        const from = tradingDayStart(seg.fromDay);
        const to = seg === current ? NOW : tradingDayStart(shiftDayKey(seg.toDay, 1)) - 1;
        await cache.getBars(
          `ES:${seg.contract}`,
          'tick-1m',
          seg === current ? tradingDayStart(FIRST) : from,
          to,
        );
      }
      times.push(performance.now() - t0);
    }
    return times;
  })(),
);
served.close();
await db.close();
rmSync(dir, { recursive: true, force: true });
