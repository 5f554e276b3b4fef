import { describe, expect, it } from 'vitest';
import { columnBars, columnsOf, emptyColumns, seedColumns, type BarsInput } from '../columns';
import { medianBarInterval } from '../timeMap';
import { barsExtent, buildSeries } from '../transforms';
import type { Bar } from '../types';
import { firstChanged, LiveSeries } from './liveSeries';

const MIN = 60_000;
const bar = (i: number, p: number): Bar => ({
  time: i * MIN,
  open: p,
  high: p + 1,
  low: p - 1,
  close: p,
  volume: i,
});
const walk = (n: number, from = 0) =>
  Array.from({ length: n }, (_, i) => bar(from + i, 100 + ((from + i) % 13)));

/** What a full rebuild gives for the same bars. */
function whole(type: string, b: Bar[]) {
  const { hi, lo } = barsExtent(b);
  return { hi, lo, interval: medianBarInterval(b), series: buildSeries(type, b, hi, lo) };
}

const KEYS = ['time', 'open', 'high', 'low', 'close', 'volume'] as const;

type Held = 'records' | 'columns' | 'fixed columns' | 'columns alone';

/**
 * The bars as records alone, or the same records in a new array with columns laid out apart from
 * them, as a producer hands them on (fixed: never written again), or only columns (records made
 * on demand).
 */
function handed(b: Bar[], held: Held): BarsInput {
  if (held === 'records') return b;
  const copy = [...b];
  const c = emptyColumns(b.length);
  b.forEach((r, i) => KEYS.forEach((k) => (c[k][i] = r[k])));
  if (held === 'columns alone') return columnBars(c);
  seedColumns(copy, c, undefined, held === 'fixed columns');
  return copy;
}

describe('a series kept in step with its bars', () => {
  const base = walk(500);
  const lastChanged = [...base.slice(0, -1), { ...base[499], high: 999, close: 500 }];
  const appended = [...base, bar(500, 40)];
  const prepended = [...walk(100, -100), ...base];
  const shrunk = base.slice(0, 200);
  const corrected = base.map((b, i) => (i === 250 ? { ...b, high: 999, low: 1, close: 30 } : b));
  const rebuilt = base.map((b, i) => (i < 400 ? b : { ...b, close: b.close + 1 }));
  const retimed = base.map((b, i) => (i < 100 ? b : { ...b, time: (100 + (i - 100) * 3) * MIN }));
  it.each([
    ['the last bar changed', 'candles', lastChanged, 499],
    ['a bar appended', 'candles', appended, 500],
    ['history prepended', 'candles', prepended, 0],
    ['bars removed from the end', 'line', shrunk, 200],
    ['a type built from the bars as a whole', 'renko', lastChanged, 499],
    ['a bar corrected in the middle', 'candles', corrected, 250],
    ['a bar corrected in the middle of a type built as a whole', 'kagi', corrected, 250],
    ['the newest records rebuilt at their own times', 'candles', rebuilt, 400],
    ['the same number of bars at other times', 'candles', retimed, 100],
  ])('matches a full rebuild after %s', (_, type, changed, changedAt) => {
    const ways: Held[] = ['records', 'columns', 'fixed columns', 'columns alone'];
    for (const [heldBefore, heldAfter] of ways.flatMap((x) => ways.map((y) => [x, y]))) {
      const live = new LiveSeries();
      const before = handed(base, heldBefore);
      live.update(type, before);
      const next = handed(changed, heldAfter);
      if (Array.isArray(before) && Array.isArray(next)) expect(firstChanged(before, next)).toBe(changedAt);
      const got = live.update(type, next);
      const want = whole(type, changed);
      expect({ hi: got.hi, lo: got.lo }).toEqual({ hi: want.hi, lo: want.lo });
      expect(got.interval).toBe(want.interval);
      expect(got.series.count).toBe(want.series.count);
      if (got.series.bars)
        for (const k of KEYS) expect(Array.from(got.series.bars[k])).toEqual(changed.map((b) => b[k]));
      else expect(got.series).toEqual(want.series);
      // The columns handed on for both arrays still read their own records.
      for (const b of [next, before])
        if (Array.isArray(b))
          for (const k of KEYS) expect(Array.from(columnsOf(b)[k])).toEqual(b.map((r: Bar) => r[k]));
    }
  });

  it('keeps its own copy of columns another chart keeps in step', () => {
    const bars = walk(300);
    const other = new LiveSeries();
    other.update('candles', bars);
    const got = new LiveSeries().update('candles', bars);
    // The other chart writes its columns in place for the changed last bar.
    other.update('candles', [...bars.slice(0, -1), { ...bars[299], high: 999 }]);
    for (const k of KEYS) expect(Array.from(got.series.bars![k])).toEqual(bars.map((b) => b[k]));
  });

  it('answers the same frame for the same bars and type', () => {
    const live = new LiveSeries();
    expect(live.update('candles', base)).toBe(live.update('candles', base));
    expect(live.update('bars', base).series.type).toBe('bars');
  });
});
