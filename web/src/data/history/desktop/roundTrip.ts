// Run inside the real app by history_cache.sh (bundled, through the shell's test hook): the
// history cache through the real bridge and SQL plugin, against the database the shell's
// migrations built. Reports one line of findings, then quits.

import { Database } from '../../../native/plugins/sql';
import { HISTORY_DB_PATH, journalMode, openHistoryCache } from '../historyCache';

type Shell = { invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> };

const MIN = 60_000;
const T0 = Date.UTC(2026, 0, 5, 15); // trading day 2026-01-05
const bar = (time: number, close: number) => ({
  time,
  open: close - 1,
  high: close + 1,
  low: close - 2,
  close,
  volume: 7,
});

async function run(): Promise<Record<string, unknown>> {
  const warnings: string[] = [];
  const warn = console.warn;
  console.warn = (...args: unknown[]) => {
    warnings.push(args.map(String).join(' '));
    warn(...args);
  };
  const out: Record<string, unknown> = { stage: 'history-cache' };
  const [cache, same] = await Promise.all([openHistoryCache(), openHistoryCache()]);
  if (!cache) return { ...out, error: 'no cache', warnings };
  out.shared = cache === same;
  out.journal = journalMode();

  const bars = Array.from({ length: 250 }, (_, i) => bar(T0 + i * MIN, 5300 + i * 0.25));
  await cache.upsertBars('ES:202603', 'tick-1m', bars);
  await cache.upsertBars('ES:202603', 'tick-1m', [bar(T0, 4000.5)]);
  const back = await cache.getBars('ES:202603', 'tick-1m', T0, T0 + 249 * MIN);
  out.bars = back.length;
  out.replaced = back[0]?.close === 4000.5;
  out.ordered = back.every((b, i) => i === 0 || b.time > back[i - 1].time);
  out.sameValues = back.slice(1).every((b, i) => b.close === bars[i + 1].close && b.volume === 7);

  const db = await Database.load(HISTORY_DB_PATH);
  await db.execute("UPDATE bars SET h = 'x' WHERE contract = $1 AND t = $2", ['ES:202603', T0 + MIN]);
  out.corruptSkipped = (await cache.getBars('ES:202603', 'tick-1m', T0, T0 + 249 * MIN)).length === 249;

  await cache.upsertVap('ES:202603', [
    { t: T0, p: 21200, v: 9, bv: 5, av: 4 },
    { t: T0, p: 21199, v: 2, bv: 0, av: 2 },
  ]);
  await cache.upsertVap('MES:202603', [{ t: T0, p: 21200, v: 1, bv: 1, av: 0 }]);
  out.vap = await cache.getVap('ES:202603', T0, T0);

  const summary = (contract: string) => ({
    contract,
    tf: 'tick-1m',
    day: '2026-01-05',
    barCount: 250,
    volume: 1750,
    firstT: T0,
    lastT: T0 + 249 * MIN,
    complete: true,
  });
  await cache.upsertDaySummaries([summary('ES:202603'), summary('MES:202603')]);
  await cache.upsertBars('MES:202603', 'tick-1m', [bar(T0, 5300)]);
  await cache.setMeta('desktop-history', "it's");
  out.meta = await cache.getMeta('desktop-history');
  out.counts = await cache.dayCountsByContract('tick-1m');

  out.preview = await cache.purgePreview('2026-03-01', 'tick', 'ES');
  try {
    await cache.purgePreview('2026-03-01', 'tick', "ES'");
    out.badRoot = 'accepted';
  } catch (e) {
    out.badRoot = e instanceof Error ? e.message : String(e);
  }
  await cache.purgeBefore('2026-03-01', Date.UTC(2026, 1, 28, 21), 'tick', 'ES');
  out.afterPurge = {
    es: (await cache.getBars('ES:202603', 'tick-1m', 0, T0 + DAY_MS)).length,
    mes: (await cache.getBars('MES:202603', 'tick-1m', 0, T0 + DAY_MS)).length,
    esVap: (await cache.getVap('ES:202603', 0, T0 + DAY_MS)).length,
    mesVap: (await cache.getVap('MES:202603', 0, T0 + DAY_MS)).length,
    counts: await cache.dayCountsByContract('tick-1m'),
  };
  await cache.deleteSeries('MES:202603', 'tick-1m');
  out.afterDelete = (await cache.dayCountsByContract('tick-1m')).length;
  out.warnings = warnings;
  return out;
}

const DAY_MS = 86_400_000;

void (async () => {
  const bx = (window as unknown as { __bx: Shell }).__bx;
  let line: Record<string, unknown>;
  try {
    line = await run();
  } catch (e) {
    line = { stage: 'error', error: String(e instanceof Error ? e.stack : e) };
  }
  await bx.invoke('__test|report', line);
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
