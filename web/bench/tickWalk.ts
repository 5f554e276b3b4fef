// A seeded random walk of one-minute bars on a tick grid, for the benchmarks' sample sessions.
import type { Bar } from '../src/zevirov/types.ts';

const MIN = 60_000;

export type Walk = (start: number, minutes: number, fromTick: number) => Bar[];

/** Each bar ranges up to 5 ticks either side of the previous close; the same seed gives the same bars. */
export function tickWalk(seed: number, tick: number): Walk {
  let s = seed;
  const random = (): number => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s / 2147483648;
  };
  return (start, minutes, fromTick) => {
    const bars: Bar[] = [];
    let at = fromTick;
    for (let m = 0; m < minutes; m++) {
      const lo = at - Math.floor(random() * 6);
      const hi = at + Math.floor(random() * 6);
      const close = lo + Math.floor(random() * (hi - lo + 1));
      bars.push({
        time: start + m * MIN,
        open: at * tick,
        high: hi * tick,
        low: lo * tick,
        close: close * tick,
        volume: 1 + Math.floor(random() * 500),
      });
      at = close;
    }
    return bars;
  };
}
