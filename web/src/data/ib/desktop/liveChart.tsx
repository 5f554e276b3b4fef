// Run inside the real app by ib_live.sh (bundled, through the shell's test hook): the IB chart
// hook against fake_tws through the real bridge and SQL plugin. Reports one line, then quits.
import './keepDispatch';
import { createRoot } from 'react-dom/client';
import { dispatch } from '../../../native/bridge';
import { ibDirectStatus } from '../../../native/ib';
import { openHistoryCache } from '../../history/historyCache';
import type { ChartDataSet } from '../../sources';
import { resolveIbContract } from '../../symbols';
import { newChartCacheState } from '../cache';
import { useIbChart, type IbChart } from '../useIbChart';

declare const BX_RUN: number;
declare const BX_FAKE_PORT: number;

type Shell = { invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> };
const w = window as unknown as {
  __bx: Shell;
  __bxDispatch?: (e: string, p: unknown) => void;
  __bxPageDispatch?: (e: string, p: unknown) => void;
};
const page = w.__bxPageDispatch;
w.__bxDispatch = (event, payload) => {
  dispatch(event, payload);
  page?.(event, payload);
};

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const sets: { at: number; bars: number; sessions: number; lastTime: number; lastClose: number }[] = [];
const statuses: string[] = [];
let prices = 0;
const hook: { current: IbChart | null } = { current: null };
const cacheState = { current: newChartCacheState() };

function Probe() {
  const chart = useIbChart({
    symbol: 'ES',
    setSymbol: () => undefined,
    endpoint: `127.0.0.1:${BX_FAKE_PORT}`,
    setDataSet: (d: ChartDataSet) => {
      const last = d.sessions.at(-1)?.bars.at(-1);
      sets.push({
        at: Date.now(),
        bars: d.sessions.reduce((n, s) => n + s.bars.length, 0),
        sessions: d.sessions.length,
        lastTime: last?.time ?? 0,
        lastClose: last?.close ?? NaN,
      });
    },
    setSelection: () => undefined,
    setView: () => undefined,
    setLivePrice: (p) => {
      if (p) prices++;
    },
    cacheState,
    sweepIngestedSpan: () => undefined,
    onRollNotice: () => undefined,
  });
  hook.current = chart;
  if (statuses.at(-1) !== chart.ibStatus) statuses.push(chart.ibStatus);
  return null;
}

async function until(test: () => boolean, ms: number): Promise<boolean> {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) if (test()) return true;
  return test();
}

async function run(): Promise<Record<string, unknown>> {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  root.render(<Probe />);
  await until(() => hook.current !== null, 5000);
  const c = resolveIbContract('ES');
  const frontKey = `${c.symbol}:${c.contractMonth}`;
  const out: Record<string, unknown> = { stage: 'ib-live', run: BX_RUN, frontKey };
  const chart = () => hook.current!;

  if (BX_RUN === 2) {
    const connecting = chart().connectIB('ES');
    await until(() => sets.some((s) => s.bars > 0), 5000);
    out.cachedBars = sets.find((s) => s.bars > 0)?.bars ?? 0;
    await connecting;
    await until(() => chart().feedHealth === 'down', 10_000);
    out.cachedStatus = statuses.find((s) => s.startsWith('Cached: ')) ?? statuses.join(' | ');
    out.health = chart().feedHealth;
    out.downStatus = chart().ibStatus;
    out.cacheLine = chart().cacheLine;
    await chart().disconnectIB();
    return out;
  }

  await chart().connectIB('ES');
  const filled = await until(() => (sets.at(-1)?.bars ?? 0) >= 9 * 1440, 30_000);
  const fill = sets.at(-1)!;
  out.filledBars = filled ? fill.bars : (fill?.bars ?? 0);
  out.filledSessions = fill?.sessions ?? 0;
  out.firstClose = fill?.lastClose ?? null;
  const from = sets.length;
  const moved = () =>
    sets.slice(from).filter((s, i, a) => {
      const before = i === 0 ? fill : a[i - 1];
      return s.lastTime !== before.lastTime || s.lastClose !== before.lastClose;
    }).length;
  await until(() => moved() >= 2 && prices >= 2, 15_000);
  out.barUpdates = moved();
  out.prices = prices;
  out.status = chart().ibStatus;
  out.feedKey = chart().activeFeedKey();
  const live = await ibDirectStatus();
  out.feedsWhileLive = live.feeds;
  out.tickersWhileLive = live.tickers;
  await sleep(2500);
  const cache = await openHistoryCache();
  await chart().disconnectIB();
  out.stored = cache ? (await cache.getBars(frontKey, '1m', 0, Date.now() + 60_000)).length : -1;
  await sleep(500);
  const after = await ibDirectStatus();
  out.feedsAfter = after.feeds;
  out.tickersAfter = after.tickers;
  root.unmount();
  return out;
}

void (async () => {
  let line: Record<string, unknown>;
  try {
    line = await run();
  } catch (e) {
    line = { stage: 'error', error: String(e instanceof Error ? e.stack : e), statuses };
  }
  await w.__bx.invoke('__test|report', line);
  await w.__bx.invoke('plugin:process|exit', { code: 0 });
})();
