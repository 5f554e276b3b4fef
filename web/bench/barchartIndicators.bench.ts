// The bar-chart indicator formulas over a million bars held as bar records, every indicator of
// one chart, delta bars of a quarter's one-minute bars, and the live tail carried on from the
// changed bar (checked against a pass from the first bar).
import { isDeepStrictEqual } from 'node:util';
import { bench, printReference } from './harness.ts';
import { walkBars } from './walkBars.ts';
import { weekdayBars } from './weekdayBars.ts';
import { resolveAppearance } from '../src/bar-chart/appearance.ts';
import { columnsOf } from '../src/bar-chart/columns.ts';
import { IndicatorMemo, indicatorValues } from '../src/bar-chart/component/paneValues.ts';
import { LiveSeries } from '../src/bar-chart/component/liveSeries.ts';
import { normalizeIndicators } from '../src/bar-chart/indicators/catalog.ts';
import * as f from '../src/bar-chart/indicators/formulas.ts';
import { IndicatorRuns, keepsRecords } from '../src/bar-chart/indicators/runs.ts';
import type { Bar } from '../src/bar-chart/types.ts';

const N = 1_000_000;
const bars = walkBars(N, 11);

// The chart reads its bars as columns, copied once per bar list (a live bar updates them in place).
const copies: Bar[][] = [];
printReference(
  'bar records to columns, 1,000,000 bars (once per bar list)',
  Array.from({ length: 5 }, () => {
    const fresh = bars.slice();
    copies.push(fresh);
    const t0 = performance.now();
    columnsOf(fresh);
    return performance.now() - t0;
  }),
);
copies.length = 0;
const b = columnsOf(bars);
const opts = { runs: 15, warmup: 3 };
const M = '1,000,000 bars';

// Each formula as the chart runs it: recomputed from the first bar into the storage it keeps from
// pass to pass. The same formula into fresh arrays beside it (allocation included, not held to
// the budget).
function formula(name: string, budget: number, pass: (r: IndicatorRuns) => unknown, fresh: () => unknown) {
  const r = new IndicatorRuns();
  bench(
    `${name}, ${M}`,
    budget,
    () => {
      r.begin(b, 0);
      const out = pass(r);
      r.end();
      return out;
    },
    opts,
  );
  const times: number[] = [];
  for (let k = 0; k < 7; k++) {
    const t0 = performance.now();
    fresh();
    times.push(performance.now() - t0);
  }
  printReference('  into fresh arrays', times);
}

formula(
  'SMA 20',
  10,
  (r) => r.sma(20),
  () => f.sma(b.close, 20),
);
formula(
  'SMA 5,000',
  10,
  (r) => r.sma(5000),
  () => f.sma(b.close, 5000),
);
formula(
  'EMA 9',
  10,
  (r) => r.ema(9),
  () => f.ema(b.close, 9),
);
formula(
  'RSI 14',
  15,
  (r) => r.rsi(14),
  () => f.rsi(b.close, 14),
);
formula(
  'ATR 14',
  15,
  (r) => r.atr(14),
  () => f.atr(b, 14),
);
formula(
  'VWAP with σ',
  15,
  (r) => r.vwap(),
  () => f.vwap(b),
);
formula(
  'Bollinger 20 × 2',
  15,
  (r) => r.bollinger(20, 2),
  () => f.bollinger(b.close, 20, 2),
);
formula(
  'Bollinger 5,000 × 2',
  15,
  (r) => r.bollinger(5000, 2),
  () => f.bollinger(b.close, 5000, 2),
);
formula(
  'MACD 12 / 26 / 9',
  30,
  (r) => r.macd(12, 26, 9),
  () => f.macd(b.close, 12, 26, 9),
);
formula(
  'Keltner 20 / 10 × 2',
  30,
  (r) => r.keltner(20, 10, 2),
  () => f.keltner(b, 20, 10, 2),
);
formula(
  'Supertrend 10 × 3',
  30,
  (r) => r.supertrend(10, 3),
  () => f.supertrend(b, 10, 3),
);
formula(
  'Stochastic 14 / 3 / 3',
  30,
  (r) => r.stochastic(14, 3, 3),
  () => f.stochastic(b, 14, 3, 3),
);
formula(
  'Stochastic 1,000 / 500 / 500',
  30,
  (r) => r.stochastic(1000, 500, 500),
  () => f.stochastic(b, 1000, 500, 500),
);

const ALL = normalizeIndicators([
  'vwap',
  'ema9',
  { type: 'sma', length: 50 },
  'bollinger',
  'keltner',
  'supertrend',
  'levels',
  'volume',
  'volumeDelta',
  'cvd',
  'rsi',
  'stoch',
  'macd',
  'atr',
]);
const look = resolveAppearance();
const chart = new IndicatorMemo();
bench(`all 14 indicators of one chart, ${M}`, 150, () => indicatorValues(bars, [], ALL, look, true, chart), {
  runs: 10,
  warmup: 2,
  // A new bar list from the first bar on (another symbol, history prepended).
  setup: () => (chart.bars = null),
});
printReference(
  '  a chart computing them for the first time',
  Array.from({ length: 5 }, () => {
    const t0 = performance.now();
    indicatorValues(bars, [], ALL, look, true);
    return performance.now() - t0;
  }),
);

// A quarter of one-minute bars (23-hour sessions) into five-minute delta bars.
const minute = weekdayBars(90, 1380, 5);
const FIVE = 5 * 60_000;
// One-minute records grouped into chart bars with their delta bars made straight into columns, as
// the grid makes daily, weekly and monthly bars from the minutes (no record per chart bar); sized
// for five minutes a bar (grown if there are gaps).
const fiveMinuteDeltas = (): f.DeltaColumns => {
  const d = new f.DeltaColumnsBuilder(minute.length / 5);
  let end = -Infinity;
  for (const m of minute) {
    if (m.time >= end) {
      if (end !== -Infinity) d.push();
      end = (Math.floor(m.time / FIVE) + 1) * FIVE;
    }
    d.add(m);
  }
  if (end !== -Infinity) d.push();
  return d.columns();
};
bench(
  `delta bars, ${minute.length.toLocaleString('en-US')} one-minute bars into 5-minute bars`,
  5,
  fiveMinuteDeltas,
);
{
  // The same delta bars as records, made with the accumulator one chart bar at a time.
  const want: f.DeltaBar[] = [];
  const acc = f.newDeltaAccumulator();
  let end = -Infinity;
  for (const m of minute) {
    if (m.time >= end) {
      if (end !== -Infinity) want.push(f.deltaBar(acc));
      acc.cum = acc.hi = acc.lo = 0;
      end = (Math.floor(m.time / FIVE) + 1) * FIVE;
    }
    f.addToDelta(acc, m);
  }
  if (end !== -Infinity) want.push(f.deltaBar(acc));
  const got = fiveMinuteDeltas();
  const same =
    got.length === want.length &&
    want.every((w, i) => isDeepStrictEqual(f.deltaBarAt(got, i), w) && w.open === 0);
  console.log(
    `  ${got.length.toLocaleString('en-US')} delta bars, ${same ? 'equal to' : 'NOT equal to'} the accumulator's records`,
  );
  if (!same) process.exitCode = 1;
}

// The live tail: the last of the quarter's bars changes, as a feed's tick does, and every
// indicator carries on from it. The producer of the new lists says it kept every record but the
// last (as the grid's timeframes do); a host that says nothing is printed beside it.
const live = new LiveSeries();
const memo = new IndicatorMemo();
let tail: Bar[] = minute;
const deltasOf = (list: readonly Bar[]) =>
  list.map((x) => f.deltaBar(f.addToDelta(f.newDeltaAccumulator(), x)));
let deltas = deltasOf(tail);
live.update('candles', tail);
indicatorValues(tail, deltas, ALL, look, true, memo);
let tick = 0;
let last: ReturnType<typeof indicatorValues> | null = null;
const nextTick = (say: boolean) => {
  const prev = tail[tail.length - 1];
  const close = prev.close + ((tick++ % 5) - 2) * 0.25;
  const next = { ...prev, close, high: Math.max(prev.high, close), low: Math.min(prev.low, close) };
  const before = tail;
  const beforeDeltas = deltas;
  tail = [...tail.slice(0, -1), next];
  deltas = [...deltas.slice(0, -1), f.deltaBar(f.addToDelta(f.newDeltaAccumulator(), next))];
  if (say) {
    keepsRecords(tail, before, tail.length - 1);
    keepsRecords(deltas, beforeDeltas, deltas.length - 1);
  }
};
const tailName = `live tail, every indicator, ${minute.length.toLocaleString('en-US')} bars`;
bench(tailName, 1, () => (last = indicatorValues(tail, deltas, ALL, look, true, memo)), {
  runs: 60,
  warmup: 10,
  setup: () => {
    nextTick(true);
    live.update('candles', tail);
  },
});
const whole = indicatorValues(tail, deltas, ALL, look, true);
if (!isDeepStrictEqual(last, whole)) {
  console.log('  live tail values differ from a pass from the first bar');
  process.exitCode = 1;
} else console.log('  live tail values equal a pass from the first bar');
printReference(
  '  a host that does not say what it kept (every record compared)',
  Array.from({ length: 30 }, () => {
    nextTick(false);
    const t0 = performance.now();
    live.update('candles', tail);
    indicatorValues(tail, deltas, ALL, look, true, memo);
    return performance.now() - t0;
  }),
);
