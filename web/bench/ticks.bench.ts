// The live tick path and the tick fill: folding trades into minute bars and volume at price, a
// 250 ms batch into a 30-day tick chart up to its new profile set, absorbing a filled day into
// a live chart over real SQLite, and a Databento day's trades CSV into volume at price.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bench, benchAsync, benchRate } from './harness.ts';
import { weekdayBars } from './weekdayBars.ts';
import {
  foldIntoSpine,
  foldTrades,
  liveVapSource,
  newAccumulator,
  type Trade,
} from '../src/data/ticks/accumulator.ts';
import { buildSpine } from '../src/data/ib/spine.ts';
import { cachedZevirov } from '../src/zevirov/builder.ts';
import type { Bar, VapCell, Zevirov } from '../src/zevirov/types.ts';
import { parseTradesCsv, tradesToVapRows } from '../src/data/backfill/parsers.ts';
import { historyCacheOver } from '../src/data/history/historyCache.ts';
import { NodeSqlDatabase } from '../src/data/history/testSqlite.ts';
import { TICK_TF } from '../src/data/backfill/fillDays.ts';
import { daySummariesOf } from '../src/data/history/summaries.ts';
import { tradingDayOf, tradingDayStart } from '../src/data/rolls.ts';
import { TickChart } from '../src/data/ticks/tickChart.ts';

const TICK = 0.25;
let seed = 7;
const rand = () => (seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648;

function tradesFrom(startMs: number, count: number, spacingMs: number, price = 5000): Trade[] {
  const out: Trade[] = [];
  let p = price;
  for (let i = 0; i < count; i++) {
    p += Math.round((rand() - 0.5) * 4) * TICK;
    out.push({
      tMs: startMs + i * spacingMs,
      price: p,
      size: 1 + Math.floor(rand() * 5),
      s: rand() < 0.5 ? 1 : -1,
    });
  }
  return out;
}

// ---- foldTrades throughput -----------------------------------------------------------------
const FOLD_COUNT = 300_000;
const foldInput = tradesFrom(Date.UTC(2026, 6, 14, 13, 30), FOLD_COUNT, 20);
benchRate('foldTrades (trades/s)', 3_000_000, FOLD_COUNT, () => foldTrades(newAccumulator(TICK), foldInput), {
  runs: 10,
  warmup: 3,
});

// ---- A 250 ms batch into a 30-day tick chart -----------------------------------------------
{
  const all = weekdayBars(30, 22 * 60, 5);
  const cut = all.length - 660;
  const liveBars = new Map<number, Bar>();
  for (let i = 0; i < cut; i++) liveBars.set(all[i].time, all[i]);
  const stored = new Map<number, VapCell[]>();
  for (let i = 0; i < cut; i++) {
    const b = all[i];
    const cells: VapCell[] = [];
    for (let p = Math.round(b.low / TICK); p <= Math.round(b.high / TICK); p++)
      cells.push({ p, v: 3, bv: 1, av: 2 });
    stored.set(b.time, cells);
  }
  const acc = newAccumulator(TICK);
  const vap = liveVapSource('tick-live:ES:1', stored, acc);
  const config = { tickSize: TICK, vap };
  let spine = buildSpine({ bars: liveBars });
  const profilesOf = (): Zevirov[] => spine.sessions.map((d) => cachedZevirov(d.bars, config, d.label));
  let profiles = profilesOf();
  let at = all[cut].time;
  const last = all[cut - 1].close;
  const batch = () => {
    const trades = tradesFrom(at, 300, 250 / 300, last);
    at += 250;
    const folded = foldIntoSpine(acc, liveBars, spine, 960, trades);
    if (folded) spine = folded.spine;
    return (profiles = profilesOf());
  };
  const before = profiles;
  batch();
  for (let i = 0; i < spine.sessions.length - 1; i++)
    if (profiles[i] !== before[i])
      throw new Error(`day ${spine.sessions[i].key} was rebuilt by a live batch`);
  bench('tick batch of 300 trades into 30 days: profile set', 2, batch, { runs: 60, warmup: 10 });
}

// ---- Absorbing a filled day into a live chart ----------------------------------------------
async function absorbBench(storedDays: number, budget: number | null): Promise<void> {
  const dir = mkdtempSync(join(tmpdir(), 'absorb-bench-'));
  const db = NodeSqlDatabase.load(join(dir, 'history.db'));
  const cache = historyCacheOver(db);
  const nowMs = Date.UTC(2026, 6, 15, 14, 30);
  const days: string[] = [];
  for (let d = 1; days.length < storedDays + 40; d++) {
    const day = tradingDayOf(nowMs - d * 86_400_000);
    const w = new Date(`${day}T12:00:00Z`).getUTCDay();
    if (w !== 0 && w !== 6 && !days.includes(day)) days.push(day);
  }
  const contractOf = (day: string) =>
    day >= '2026-06-15' ? 'ES:202609' : day >= '2026-03-16' ? 'ES:202606' : 'ES:202603';
  const storeDay = async (day: string) => {
    const start = tradingDayStart(day);
    const bars: Bar[] = [];
    const rows = [];
    for (let m = 0; m < 23 * 60; m++) {
      const t = start + m * 60_000;
      const p = 20000 + (m % 40);
      bars.push({
        time: t,
        open: p * TICK,
        high: (p + 2) * TICK,
        low: p * TICK,
        close: (p + 1) * TICK,
        volume: 9,
      });
      for (let k = 0; k < 3; k++) rows.push({ t, p: p + k, v: 3, bv: 1, av: 2 });
    }
    const key = contractOf(day);
    await cache.upsertBars(key, TICK_TF, bars);
    await cache.upsertVap(key, rows);
    await cache.upsertDaySummaries(
      daySummariesOf(key, TICK_TF, bars).map((s) => ({ ...s, complete: s.day === day })),
    );
  };
  for (const day of days.slice(0, storedDays)) await storeDay(day);
  const chart = new TickChart({
    view: {
      setDataSet() {},
      setVap() {},
      setHasSide() {},
      selectLastSession() {},
      setStatusLine() {},
      setLivePrice() {},
    },
    openCache: async () => cache,
    source: () => 'databento',
    nowMs: () => nowMs,
    owner: 'bench',
  });
  const view = await chart.loadStoredTickDays('ES', { allowEmpty: true });
  if (!view) throw new Error('no stored view');
  await chart.prepareLive('ES', view, nowMs);
  let next = storedDays;
  const name = `absorb one filled day into ${storedDays} stored days`;
  await benchAsync(
    budget === null ? `${name} (no issue budget)` : name,
    budget ?? 1000,
    () => chart.absorbStoredDays('ES'),
    { runs: 15, warmup: 2, setup: () => storeDay(days[next++]) },
  );
  await db.close();
  rmSync(dir, { recursive: true, force: true });
}
await absorbBench(20, null);
await absorbBench(60, 30);
await absorbBench(120, null);

// ---- A Databento trades day into volume at price -------------------------------------------
{
  const DAY_TRADES = 600_000;
  const start = Date.UTC(2026, 6, 13, 22);
  const lines = [
    'ts_recv,ts_event,rtype,publisher_id,instrument_id,action,side,depth,price,size,flags,ts_in_delta,sequence,symbol',
  ];
  const trades = tradesFrom(start, DAY_TRADES, 138);
  for (const t of trades)
    lines.push(
      `${t.tMs}000123,${t.tMs}000000,0,1,42,T,${t.s === 1 ? 'B' : 'A'},0,${t.price.toFixed(2)},${t.size},0,0,1,ESU6`,
    );
  const text = lines.join('\n');
  benchRate(
    'trades CSV + tradesToVapRows (lines/s)',
    1_500_000,
    DAY_TRADES,
    () => tradesToVapRows(parseTradesCsv(text), TICK),
    {
      runs: 5,
      warmup: 1,
    },
  );
}
