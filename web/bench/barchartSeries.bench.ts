// The bar-chart transforms over a million one-minute bars.
import { bench } from './harness.ts';
import { walkBars } from './walkBars.ts';
import { barsExtent, buildSeries } from '../src/bar-chart/transforms.ts';

const N = 1_000_000;
const bars = walkBars(N, 11);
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
