// A seeded random walk of one-minute bars from 2026-01-05 00:00 UTC on a quarter-point tick, the
// bars the bar-chart benchmarks draw and compute over (the same seed gives the same bars).
import type { Bar } from '../src/bar-chart/types';

export function walkBars(n: number, seed: number): Bar[] {
  let s = seed;
  const rnd = () => ((s = (s * 16807) % 2147483647) - 1) / 2147483646;
  const out: Bar[] = [];
  let p = 5300;
  const t0 = Date.UTC(2026, 0, 5, 0, 0);
  for (let i = 0; i < n; i++) {
    const o = p;
    const c = Math.round((o + (rnd() - 0.5) * 3) * 4) / 4;
    out.push({
      time: t0 + i * 60_000,
      open: o,
      high: Math.max(o, c) + Math.round(rnd() * 4) / 4,
      low: Math.min(o, c) - Math.round(rnd() * 4) / 4,
      close: c,
      volume: 200 + Math.round(rnd() * 1800),
    });
    p = c;
  }
  return out;
}
