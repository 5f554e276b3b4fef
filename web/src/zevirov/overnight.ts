// The overnight bars of a session and the bar counts at which replay periods end.
import { WeakMemo } from './memo';
import { inSessionWindow } from './session';
import type { Bar } from './types';

const overnightMemo = new WeakMemo<readonly Bar[], string, Bar[]>();

/**
 * The bars from the day set's end to its start (the window wraps midnight), in `zone`;
 * repeat calls with the same list and window answer the identical list.
 */
export function overnightBars(
  bars: readonly Bar[],
  windowEnd: number,
  windowStart: number,
  zone?: string,
): Bar[] {
  return overnightMemo.get(bars, `${windowEnd}|${windowStart}|${zone ?? ''}`, () =>
    bars.filter((b) => inSessionWindow(b.time, windowEnd, windowStart, zone)),
  );
}

export interface PeriodClock {
  anchor: number;
  periodMs: number;
}

/** The bar counts at which the period index changes, then the total count. */
export function periodBoundaries(bars: readonly Pick<Bar, 'time'>[], clock: PeriodClock): number[] {
  const out: number[] = [];
  if (bars.length === 0) return out;
  const ms = clock.periodMs > 0 ? clock.periodMs : 60_000;
  let period = Math.floor((bars[0].time - clock.anchor) / ms);
  for (let i = 1; i < bars.length; i++) {
    const p = Math.floor((bars[i].time - clock.anchor) / ms);
    if (p !== period) {
      out.push(i);
      period = p;
    }
  }
  out.push(bars.length);
  return out;
}
