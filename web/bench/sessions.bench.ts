// Grouping a year of one-minute bars into New York trading days, as every live and
// stored series does on load.
import { bench } from './harness.ts';
import { groupSessions } from '../src/zevirov/session.ts';
import type { Bar } from '../src/zevirov/types.ts';

const MIN = 60_000;
const DAY = 86_400_000;

/** `days` weekdays of 23-hour sessions of one-minute bars. */
function generateBars(days: number): Bar[] {
  const bars: Bar[] = [];
  let price = 5300;
  let seed = 7;
  // From Monday 2026-01-05.
  let day = Date.UTC(2026, 0, 5);
  for (let made = 0; made < days; day += DAY) {
    const weekday = new Date(day).getUTCDay();
    if (weekday === 0 || weekday === 6) continue;
    // 23:00 UTC the evening before: 18:00 in New York in winter, 19:00 in summer.
    const open = day - 3_600_000;
    for (let i = 0; i < 23 * 60; i++) {
      seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
      const step = ((seed % 9) - 4) * 0.25;
      const o = price;
      price += step;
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

const bars = generateBars(250);
let days = 0;
bench(`groupSessions 250 days (${bars.length} bars)`, 30, () => {
  days = groupSessions(bars, {}, 960).length;
});
if (days < 250) throw new Error(`expected at least 250 trading days, got ${days}`);
