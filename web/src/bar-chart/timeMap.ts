// Mapping between bar times and slot indexes. Bars are in ascending time order, given as records
// or as their time column.

export type Timed = ArrayLike<{ readonly time: number }> | Float64Array;

/** The time of bar `i`. */
export const timeAt = (bars: Timed, i: number): number =>
  bars instanceof Float64Array ? bars[i] : bars[i].time;

const MINUTE = 60_000;

export function nearestBarIndex(bars: Timed, time: number): number {
  const n = bars.length;
  if (n === 0 || !(time > timeAt(bars, 0))) return 0;
  if (time >= timeAt(bars, n - 1)) return n - 1;
  let lo = 0;
  let hi = n - 1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    const t = timeAt(bars, mid);
    if (t === time) return mid;
    if (t < time) lo = mid;
    else hi = mid;
  }
  if (timeAt(bars, lo) === time) return lo;
  if (timeAt(bars, hi) === time) return hi;
  return time - timeAt(bars, lo) <= timeAt(bars, hi) - time ? lo : hi;
}

/**
 * As `nearestBarIndex`, trying first the gaps beside `hint` (the answer to a time close by):
 * times projected in order, as along a stroke, then find their bar in a step or two.
 */
export function nearestBarIndexNear(bars: Timed, time: number, hint: number): number {
  const n = bars.length;
  for (let h = Math.max(0, hint - 1), e = Math.min(n - 2, hint + 1); h <= e; h++) {
    const t0 = timeAt(bars, h);
    const t1 = timeAt(bars, h + 1);
    if (t0 < time && time < t1) return time - t0 <= t1 - time ? h : h + 1;
  }
  return nearestBarIndex(bars, time);
}

export function medianBarInterval(bars: Timed, fallback = MINUTE): number {
  if (bars instanceof Float64Array) return medianTimeGap(bars, fallback);
  const times = new Float64Array(bars.length);
  for (let i = 0; i < bars.length; i++) times[i] = bars[i].time;
  return medianTimeGap(times, fallback);
}

/** `medianBarInterval` of a time column (ascending bar times). */
export function medianTimeGap(times: ArrayLike<number>, fallback = MINUTE): number {
  if (times.length < 2) return fallback;
  // Bar gaps take few distinct values: count them and walk the counts in order, sorting all the
  // gaps only when they are many different ones.
  const counts = new Map<number, number>();
  let n = 0;
  // Runs of one gap are counted in locals and added to the map when the gap changes.
  let run = 0;
  let runGap = 0;
  let prev = times[0];
  for (let i = 1; i < times.length; i++) {
    const t = times[i];
    const g = t - prev;
    prev = t;
    if (!(g > 0)) continue;
    n++;
    if (g === runGap) {
      run++;
      continue;
    }
    if (run) counts.set(runGap, (counts.get(runGap) ?? 0) + run);
    if (counts.size > DISTINCT_GAPS) return sortedMedianGap(times);
    runGap = g;
    run = 1;
  }
  if (n === 0) return fallback;
  counts.set(runGap, (counts.get(runGap) ?? 0) + run);
  const keys = [...counts.keys()].sort((a, b) => a - b);
  let k = Math.floor(n / 2);
  for (const g of keys) {
    const c = counts.get(g)!;
    if (k < c) return g;
    k -= c;
  }
  return keys[keys.length - 1];
}

const DISTINCT_GAPS = 64;

function sortedMedianGap(times: ArrayLike<number>): number {
  const gaps: number[] = [];
  for (let i = 1; i < times.length; i++) {
    const g = times[i] - times[i - 1];
    if (g > 0) gaps.push(g);
  }
  gaps.sort((a, b) => a - b);
  return gaps[Math.floor(gaps.length / 2)];
}

export function indexForTime(bars: Timed, interval: number, time: number): number {
  const n = bars.length;
  if (n === 0) return 0;
  const lastTime = timeAt(bars, n - 1);
  if (!(time > lastTime)) return nearestBarIndex(bars, time);
  const step = interval > 0 ? interval : MINUTE;
  return n - 1 + (time - lastTime) / step;
}

/** `indexForTime` with a hint for `nearestBarIndexNear`. */
export function indexForTimeNear(bars: Timed, interval: number, time: number, hint: number): number {
  const n = bars.length;
  if (n === 0) return 0;
  const lastTime = timeAt(bars, n - 1);
  if (!(time > lastTime)) return nearestBarIndexNear(bars, time, hint);
  const step = interval > 0 ? interval : MINUTE;
  return n - 1 + (time - lastTime) / step;
}

export function rangeForTimes(
  bars: Timed,
  interval: number,
  t0: number,
  t1: number,
): { first: number; count: number } | null {
  const n = bars.length;
  if (n === 0 || !Number.isFinite(t0) || !Number.isFinite(t1) || t1 <= t0) return null;
  const step = interval > 0 ? interval : MINUTE;
  if (t1 < timeAt(bars, 0) || t0 > timeAt(bars, n - 1) + step) return null;
  const first = indexForTime(bars, interval, t0);
  const count = indexForTime(bars, interval, t1) - first;
  return count >= 1 ? { first, count } : null;
}

/** `maxIndex` is the last bar index (at least 0) plus the empty future slots. */
export function timeForIndex(bars: Timed, interval: number, index: number, maxIndex: number): number {
  const n = bars.length;
  if (n === 0) return 0;
  const top = Math.max(0, Number.isFinite(maxIndex) ? Math.floor(maxIndex) : n - 1);
  const i = Math.max(0, Math.min(top, Number.isFinite(index) ? Math.round(index) : 0));
  if (i < n) return timeAt(bars, i);
  const step = interval > 0 ? interval : MINUTE;
  return timeAt(bars, n - 1) + (i - (n - 1)) * step;
}

/** Last slot a drawing may use: last bar index plus the future slots. */
export function maxSlotIndex(barCount: number, futureBars: number): number {
  const extra = Number.isFinite(futureBars) ? Math.max(0, Math.floor(futureBars)) : 0;
  return Math.max(0, barCount - 1) + extra;
}

export function lastIndexAtOrBefore(bars: Timed, time: number): number {
  let lo = 0;
  let hi = bars.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (timeAt(bars, mid) <= time) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

export function firstIndexAtOrAfter(bars: Timed, time: number): number {
  return lastIndexAtOrBefore(bars, time - 1) + 1;
}
