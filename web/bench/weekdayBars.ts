// Deterministic one-minute bars for benchmarks: `days` weekdays from Monday 2026-01-05, each
// session opening at 23:00 UTC the evening before (18:00 New York in winter) and running
// `minutesPerSession` minutes in a random walk of whole ticks.
import type { Bar } from '../src/zevirov/types.ts';

const MIN = 60_000;
const DAY = 86_400_000;

export function weekdayBars(days: number, minutesPerSession: number, seed: number): Bar[] {
  const bars: Bar[] = [];
  let price = 5300;
  let day = Date.UTC(2026, 0, 5);
  for (let made = 0; made < days; day += DAY) {
    const weekday = new Date(day).getUTCDay();
    if (weekday === 0 || weekday === 6) continue;
    const open = day - 3_600_000;
    for (let i = 0; i < minutesPerSession; i++) {
      seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
      const o = price;
      price += ((seed % 9) - 4) * 0.25;
      bars.push({
        time: open + i * MIN,
        open: o,
        high: Math.max(o, price) + 0.25,
        low: Math.min(o, price) - 0.25,
        close: price,
        volume: 100 + (seed % 400),
      });
    }
    made++;
  }
  return bars;
}
