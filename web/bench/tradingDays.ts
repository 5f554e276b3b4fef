// Deterministic trading days for benchmarks: weekday sessions of 23 hours (18:00–17:00 New York,
// winter) of one-minute bars in a random walk of whole ticks, grouped as the page groups them.
import { groupSessions } from '../src/zevirov/session.ts';
import type { Bar, TradingDay } from '../src/zevirov/types.ts';

const MIN = 60_000;
const TICK = 0.25;

/** A maker of `count` trading days; each call walks on from where the last one's random state left. */
export function tradingDayMaker(seed: number): (count: number) => TradingDay[] {
  const random = (): number => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  return (count) => {
    const bars: Bar[] = [];
    let tick = Math.round(5000 / TICK);
    let made = 0;
    for (let d = 0; made < count; d++) {
      const start = Date.UTC(2025, 0, 5, 23, 0) + d * 1440 * MIN; // Sunday evening first
      const weekday = new Date(start + 5 * 3_600_000).getUTCDay();
      if (weekday === 6 || weekday === 0) continue;
      made++;
      for (let m = 0; m < 23 * 60; m++) {
        const open = tick;
        const lo = open - Math.floor(random() * 4);
        const hi = open + Math.floor(random() * 4);
        const close = lo + Math.floor(random() * (hi - lo + 1));
        bars.push({
          time: start + m * MIN,
          open: open * TICK,
          high: hi * TICK,
          low: lo * TICK,
          close: close * TICK,
          volume: 50 + Math.floor(random() * 400),
        });
        tick = close;
      }
    }
    return groupSessions(bars, {}, 960);
  };
}
