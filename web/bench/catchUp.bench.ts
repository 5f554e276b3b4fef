// A Rithmic chart's catch-up of today: a full day of trades (23 one-hour history windows) read
// into a live 30-day tick chart, then the live trades buffered meanwhile.
import { benchAsync } from './harness.ts';
import type { Bar } from '../src/zevirov/types.ts';
import type { Trade } from '../src/data/ticks/accumulator.ts';
import { buildSpine } from '../src/data/ib/spine.ts';
import { tradingDayOf, tradingDayStart } from '../src/data/rolls.ts';
import { TickChart, type StoredTickView } from '../src/data/ticks/tickChart.ts';
import { TradeFeedFlows } from '../src/data/connectFlows.ts';

const HOUR = 3_600_000;
const TICK = 0.25;
const TRADES = 600_000;
// Wednesday 2026-07-15, 14:30 New York: the trading day began at 16:00 the evening before.
const NOW = Date.UTC(2026, 6, 15, 18, 30);
const today = tradingDayOf(NOW);
const dayStart = tradingDayStart(today);

let seed = 11;
const rand = () => (seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648;

// Thirty stored weekdays before today, 23 hours of minutes each.
const stored: Bar[] = [];
for (let d = 1, made = 0; made < 30; d++) {
  const day = tradingDayOf(NOW - d * 86_400_000);
  const w = new Date(`${day}T12:00:00Z`).getUTCDay();
  if (w === 0 || w === 6 || day === today) continue;
  made++;
  const start = tradingDayStart(day);
  let p = 5000;
  for (let m = 0; m < 23 * 60; m++) {
    const o = p;
    p += Math.round((rand() - 0.5) * 4) * TICK;
    stored.push({
      time: start + m * 60_000,
      open: o,
      high: Math.max(o, p),
      low: Math.min(o, p),
      close: p,
      volume: 50,
    });
  }
}
stored.sort((a, b) => a.time - b.time);
const view: StoredTickView = {
  bars: stored,
  byMinute: new Map(),
  sessions: buildSpine({ bars: stored }).sessions,
  dayCount: 30,
  lastDay: tradingDayOf(stored[stored.length - 1].time),
  vapCount: 0,
  hasSide: false,
};

// Today's trades, evenly spread up to now, answered window by window as the history plant would.
const windows = new Map<number, Trade[]>();
{
  const spacing = (NOW - dayStart) / TRADES;
  let p = 5000;
  for (let i = 0; i < TRADES; i++) {
    const tMs = Math.floor(dayStart + i * spacing);
    p += Math.round((rand() - 0.5) * 4) * TICK;
    const w = dayStart + Math.floor((tMs - dayStart) / HOUR) * HOUR;
    let list = windows.get(w);
    if (!list) windows.set(w, (list = []));
    list.push({ tMs, price: p, size: 1 + Math.floor(rand() * 5), s: rand() < 0.5 ? 1 : -1 });
  }
}

let chart: TickChart;
let generation = 0;
(globalThis as { window?: unknown }).window = {
  __bx: {
    label: 'main',
    invoke: async (cmd: string, args: Record<string, unknown>) => {
      if (cmd === 'rth_live_status')
        return { running: true, subs: [{ storeKey: 'ES:202609', subscribed: true, generation }] };
      if (cmd === 'rth_load_ticks') return windows.get(Number(args.startMs)) ?? [];
      return null;
    },
  },
};

let flows: TradeFeedFlows;
const setup = async () => {
  chart = new TickChart({
    view: {
      setDataSet() {},
      setVap() {},
      setHasSide() {},
      selectLastSession() {},
      setStatusLine() {},
      setLivePrice() {},
    },
    openCache: async () => null,
    source: () => 'rithmic',
    nowMs: () => NOW,
    owner: 'main/main',
  });
  const live = await chart.prepareLive('ES', view, NOW);
  generation = live.generation;
  chart.catchUp = { fromMs: 0, trades: [] };
  chart.markSubscribed(live.storeKey);
  flows = new TradeFeedFlows({
    chart,
    owner: 'main/main',
    toast() {},
    setSource() {},
    readsIb: () => false,
    disconnectIb: async () => undefined,
    databentoRoot: () => 'ES',
    rithmicRoot: () => 'ES',
    daysSetting: () => 10,
    tickFillRunning: () => false,
    setTickFill() {},
    nowMs: () => NOW,
    sleep: async () => undefined,
  });
};

await benchAsync(
  'Rithmic catch-up: 23 hours, 600,000 trades into 30 days',
  400,
  async () => {
    const ok = await flows.catchUpRithmic({
      symbol: 'ESU6',
      exchange: 'CME',
      storeKey: 'ES:202609',
      todayKey: today,
      generation,
      dayCount: 30,
    });
    if (!ok || chart.acc?.trades !== TRADES) throw new Error(`catch-up folded ${chart.acc?.trades} trades`);
  },
  { runs: 7, warmup: 2, setup },
);
