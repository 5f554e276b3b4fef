// Run inside the real app by grid_hubs.sh (bundled, through the shell's test hook) against
// fake_tws, in two runs on one profile. Run 1 connects IB, lets the IB hub fill ES and NQ,
// follow the gateway's "bx-bar" pushes and write their one-minute bars and day summaries, and
// walks ES's daily contracts down to the fake's floor and joins the continuous series. Run 2
// (a restart) shows the stored bars and the stored daily series before IB connects, then goes
// live. Each run reports one line of findings and quits.
import { connectIbGateway, requestIbBars, requestIbContinuous, requestIbDaily } from '../../ib/client';
import { openHistoryCache } from '../../history/historyCache';
import { resolveIbContract } from '../../symbols';
import { IbDailySeries, floorKey } from '../daily';
import { createGridHubs, REAL_HUB_DEPS, wireHubs } from '../hubs';
import type { HubStatus } from '../hub';

type Shell = { invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> };
const w = window as unknown as {
  __bx: Shell;
  __bxRun: number;
  __bxPort: number;
  __bxDispatch: (name: string, payload: unknown) => void;
  __bxPageDispatch?: (name: string, payload: unknown) => void;
};

// This bundle's bridge took over the event entry point; the page keeps getting its events too.
const mine = w.__bxDispatch;
w.__bxDispatch = (name, payload) => {
  mine(name, payload);
  w.__bxPageDispatch?.(name, payload);
};

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));
async function waitFor(what: string, test: () => boolean | Promise<boolean>, ms: number): Promise<void> {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) if (await test()) return;
  if (!(await test())) throw new Error(`gave up after ${ms / 1000} s waiting for ${what}`);
}

async function run(): Promise<Record<string, unknown>> {
  const runNo = w.__bxRun;
  const endpoint = `127.0.0.1:${w.__bxPort}`;
  const out: Record<string, unknown> = { stage: 'grid-hubs', run: runNo };
  const ib = { up: false };
  let pushes = 0;
  const hubs = createGridHubs({
    ...REAL_HUB_DEPS,
    presence: () => ({ ib: ib.up, databento: false, rithmic: false }),
    ibConnected: () => ib.up,
    ibBars: (symbol, days, _endpoint, sinceMs) => requestIbBars({ symbol, days, endpoint }, sinceMs),
  });
  wireHubs(hubs, undefined, () => pushes++, { ibUp: () => {}, databentoUp: () => {} });
  const daily = new IbDailySeries({
    cache: openHistoryCache,
    now: () => Date.now(),
    ibAvailable: () => ib.up,
    daily: requestIbDaily,
    continuous: requestIbContinuous,
    sleep,
  });
  const key = (s: string) => {
    const c = resolveIbContract(s);
    return `${c.symbol}:${c.contractMonth}`;
  };
  const barsOf = (s: string) => hubs.ib.result(s)?.sessions.reduce((n, d) => n + d.bars.length, 0) ?? 0;
  const newest = (s: string) => hubs.ib.result(s)?.sessions.at(-1)?.bars.at(-1)?.time ?? 0;
  const statusOf = (s: string): HubStatus => hubs.ib.status(s);
  out.esKey = key('ES');
  out.nqKey = key('NQ');

  hubs.ib.subscribe('ES', () => {});
  hubs.ib.subscribe('NQ', () => {});
  daily.onChange('ES', () => {});
  daily.barsFor('ib', 'ES', 'day', true);

  if (runNo === 2) {
    // Before IB: what the cache holds.
    await waitFor('the stored ES bars', () => barsOf('ES') > 0 && barsOf('NQ') > 0, 15_000);
    out.storedEs = barsOf('ES');
    out.storedNq = barsOf('NQ');
    out.statusBeforeIb = statusOf('ES').state;
    await waitFor(
      'the stored daily series',
      () => (daily.barsFor('ib', 'ES', 'day', true)?.length ?? 0) > 0,
      15_000,
    );
    out.dailyBeforeIb = daily.barsFor('ib', 'ES', 'day', true)!.length;
    out.joinBeforeIb = daily.joinTime('ES');
    out.dailyStatusBeforeIb = daily.status('ib', 'ES', 'day');
  }

  const connected = await connectIbGateway(endpoint);
  out.connected = connected.ok;
  ib.up = connected.ok;
  hubs.ib.pollAll();
  daily.kick();

  await waitFor(
    "ES and NQ live with the gateway's history",
    () =>
      statusOf('ES').state === 'live' &&
      statusOf('NQ').state === 'live' &&
      barsOf('ES') > 1000 &&
      barsOf('NQ') > 1000,
    90_000,
  );
  out.esBars = barsOf('ES');
  out.nqBars = barsOf('NQ');
  const first = newest('ES');
  await waitFor('a pushed bar moving ES on', () => newest('ES') > first && pushes > 0, 40_000);
  out.pushes = pushes;
  out.followed = newest('ES') > first;

  const cache = await openHistoryCache();
  if (!cache) return { ...out, error: 'no cache' };
  const now = Date.now();
  await waitFor(
    'the one-minute bars in the cache',
    async () =>
      (await cache.getBars(key('ES'), '1m', 0, now + 3_600_000)).length > 1000 &&
      (await cache.getBars(key('NQ'), '1m', 0, now + 3_600_000)).length > 1000,
    20_000,
  );
  out.storedEsAfter = (await cache.getBars(key('ES'), '1m', 0, now + 3_600_000)).length;
  out.storedNqAfter = (await cache.getBars(key('NQ'), '1m', 0, now + 3_600_000)).length;
  out.summariesEs = (await cache.getDaySummaries(key('ES'), '1m')).length;

  await waitFor(
    'the ES daily series walked and joined',
    () =>
      daily.status('ib', 'ES', 'day') === 'ready' && daily.joinTime('ES') !== null && !daily.firstLoad('ES'),
    120_000,
  );
  // The walk and the continuous refresh have both finished once the cache records the day.
  await waitFor(
    'the continuous day recorded',
    async () => (await cache.getMeta('grid-daily-cont-day:ES')) !== null,
    60_000,
  );
  const series = daily.barsFor('ib', 'ES', 'day', true)!;
  const join = daily.joinTime('ES')!;
  out.dailyBars = series.length;
  out.joinTime = join;
  out.beforeJoin = series.filter((b) => b.time < join).length;
  out.floor = await cache.getMeta(floorKey('ES'));
  const contracts: string[] = [];
  for (const y of [2024, 2025, 2026, 2027])
    for (const m of ['03', '06', '09', '12']) {
      const k = `ES:${y}${m}`;
      if ((await cache.getBars(k, '1d', 0, now + 86_400_000)).length > 0) contracts.push(k);
    }
  out.dailyContracts = contracts;
  const at = series.findIndex((b) => b.time === join);
  out.joinCloses = at > 0 ? [series[at - 1].close, series[at].close] : null;
  return out;
}

run()
  .catch((e: unknown) => ({
    stage: 'error',
    run: w.__bxRun,
    error: e instanceof Error ? `${e.message}\n${e.stack}` : String(e),
  }))
  .then(async (r) => {
    await w.__bx.invoke('__test|report', r);
    await w.__bx.invoke('__test|report', { exit: true });
  });
