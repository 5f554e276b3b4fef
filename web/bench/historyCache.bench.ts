// The history cache against real SQLite (better-sqlite3 with the shell's schema): writing a
// month of one-minute bars with volume at price for one contract, and reading it back
// as a chart does when it reopens (bars through the shell's own SQL plugin where it can be built).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { benchAsync } from './harness.ts';
import { historyCacheOver, type VapRow } from '../src/data/history/historyCache.ts';
import { NodeSqlDatabase } from '../src/data/history/testSqlite.ts';
import { SERVED_DB_FILE, servedConnection } from './sqlServe.ts';
import type { Bar } from '../src/zevirov/types.ts';

const MIN = 60_000;
const DAY = 86_400_000;
const DAYS = 30;
const SESSION_MINUTES = 23 * 60;
const CONTRACT = 'ES:202609';

const bars: Bar[] = [];
const vap: VapRow[] = [];
let seed = 11;
let price = 5300;
for (let d = 0; d < DAYS; d++) {
  // 22:00 UTC: 18:00 New York in summer, the session's open.
  const open = Date.UTC(2026, 5, 1) + d * DAY - 2 * 3_600_000;
  for (let i = 0; i < SESSION_MINUTES; i++) {
    seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
    const o = price;
    price += ((seed % 9) - 4) * 0.25;
    const t = open + i * MIN;
    const lowTick = Math.round(Math.min(o, price) / 0.25) - 1;
    const highTick = Math.round(Math.max(o, price) / 0.25) + 1;
    let volume = 0;
    for (let p = lowTick; p <= highTick; p++) {
      const v = 5 + ((seed >> (p % 7)) % 40);
      const bv = Math.floor(v / 2);
      vap.push({ t, p, v, bv, av: v - bv });
      volume += v;
    }
    bars.push({ time: t, open: o, high: highTick * 0.25, low: lowTick * 0.25, close: price, volume });
  }
}

const dir = mkdtempSync(join(tmpdir(), 'history-bench-'));
const db = NodeSqlDatabase.load(join(dir, SERVED_DB_FILE));
const served = await servedConnection(dir, db);
const cache = historyCacheOver(served.connection);
console.log(`  (bars read through ${served.via})`);

const t0 = performance.now();
await cache.upsertBars(CONTRACT, 'tick-1m', bars);
await cache.upsertVap(CONTRACT, vap);
const writeMs = performance.now() - t0;
const rows = bars.length + vap.length;
console.log(
  `${'history cache: write 30 days, bars + vap'.padEnd(52)} ${rows} rows in ${writeMs.toFixed(0)} ms = ${(((rows / writeMs) * 1000) / 1000).toFixed(1)} k rows/s  (no budget)`,
);

const dayFrom = Date.UTC(2026, 5, 15);
const dayTo = dayFrom + DAY - 1;
let sink = 0;
await benchAsync('history cache: getBars one day (budget from issue)', 10, async () => {
  sink += (await cache.getBars(CONTRACT, 'tick-1m', dayFrom, dayTo)).length;
});
await benchAsync('history cache: getVap one day (no issue budget)', 1000, async () => {
  sink += (await cache.getVap(CONTRACT, dayFrom, dayTo)).length;
});
await benchAsync(
  'history cache: getBars all 30 days (no issue budget)',
  1000,
  async () => {
    sink += (await cache.getBars(CONTRACT, 'tick-1m', 0, Number.MAX_SAFE_INTEGER)).length;
  },
  { runs: 10, warmup: 2 },
);
if (sink === 0) throw new Error('benchmark read nothing');

served.close();
await db.close();
rmSync(dir, { recursive: true, force: true });
