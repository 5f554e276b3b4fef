// The volume drawing tools computed from the bars' columns: a range profile over 100,000 one-minute bars
// and an anchored VWAP over 1,000,000.
import { bench } from './harness.ts';
import { rangeProfile } from '../src/bar-chart/drawings/rangeProfile.ts';
import { anchoredVwap } from '../src/bar-chart/drawings/avwap.ts';
import { columnsOf } from '../src/bar-chart/columns.ts';
import type { Bar } from '../src/bar-chart/types.ts';

const N = 1_000_000;
let s = 23;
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

// The chart keeps its bars as columns (made once per series); the tools read those.
const cols = columnsOf(bars);
let k = 0;
bench('range profile, 100,000 bars', 3, () => rangeProfile(cols, 1000 + (k++ % 7), 101_000), {
  runs: 30,
  warmup: 3,
});
bench('anchored VWAP, 1,000,000 bars', 10, () => anchoredVwap(cols, k++ % 7), { runs: 20, warmup: 3 });
