// The bar-chart transforms over a million one-minute bars.
import { bench } from './harness.ts';
import { barsExtent, buildSeries } from '../src/bar-chart/transforms.ts';
import type { Bar } from '../src/bar-chart/types.ts';

const N = 1_000_000;
let s = 11;
const rnd = () => ((s = (s * 16807) % 2147483647) - 1) / 2147483646;
const bars: Bar[] = [];
let p = 5300;
for (let i = 0; i < N; i++) {
  const o = p;
  const c = Math.round((o + (rnd() - 0.5) * 3) * 4) / 4;
  bars.push({
    time: 1_767_571_200_000 + i * 60_000,
    open: o,
    high: Math.max(o, c) + Math.round(rnd() * 4) / 4,
    low: Math.min(o, c) - Math.round(rnd() * 4) / 4,
    close: c,
    volume: 200 + Math.round(rnd() * 1800),
  });
  p = c;
}
const { hi, lo } = barsExtent(bars);

const CASES: readonly (readonly [string, number])[] = [
  ['renko', 15],
  ['lineBreak', 15],
  ['kagi', 15],
  ['pointFigure', 15],
  ['range', 40],
  ['tpo', 40],
  ['volZevirov', 40],
  ['heikin', 60],
];
for (const [type, budget] of CASES)
  bench(`buildSeries ${type}, 1,000,000 bars`, budget, () => buildSeries(type, bars, hi, lo), {
    runs: 10,
    warmup: 2,
  });
