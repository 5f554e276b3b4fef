import { describe, expect, it } from 'vitest';
import { resolveAppearance } from '../appearance';
import type { Bar } from '../types';
import { IndicatorMemo, indicatorValues, type IndicatorInstance } from './paneValues';

const MIN = 60_000;
const bar = (i: number): Bar => {
  const p = 100 + Math.sin(i / 7) * 5 + (i % 5) * 0.25;
  return {
    time: i * MIN,
    open: p - 0.5,
    high: p + 1 + (i % 3),
    low: p - 1,
    close: p,
    volume: (i * 37) % 101,
  };
};
const LIST: IndicatorInstance[] = [
  { id: 'v', type: 'vwap', bands: [1, 2] },
  { id: 'e', type: 'ema', length: 9 },
  { id: 's', type: 'sma', length: 21 },
  { id: 'k', type: 'keltner', length: 20 },
  { id: 'b', type: 'bollinger', length: 30, params: { mult: 2.5 } },
  { id: 't', type: 'supertrend', length: 10 },
  { id: 'r', type: 'rsi' },
  { id: 'o', type: 'stoch', length: 14, params: { smooth: 3, dlen: 3 } },
  { id: 'm', type: 'macd' },
  { id: 'a', type: 'atr' },
  { id: 'c', type: 'cvd' },
];

describe('indicator values carried on from the first changed bar', () => {
  const look = resolveAppearance();
  const base = Array.from({ length: 400 }, (_, i) => bar(i));
  const last = base[399];
  it.each([
    ['the last bar changed', [...base.slice(0, -1), { ...last, close: last.close + 3, volume: 500 }]],
    ['a bar appended', [...base, bar(400)]],
    ['several bars appended', [...base, bar(400), bar(401), bar(402)]],
    ['the last two bars changed', base.map((b, i) => (i >= 398 ? { ...b, close: b.close - 4 } : b))],
    ['bars removed from the end', base.slice(0, 300)],
    ['history prepended', [...Array.from({ length: 50 }, (_, i) => bar(i - 50)), ...base]],
    ['a short list, inside the first window', base.slice(0, 5)],
    [
      'a bar corrected in the middle',
      base.map((b, i) => (i === 200 ? { ...b, high: b.high + 9, close: 80 } : b)),
    ],
    ['the first bar corrected', [{ ...base[0], volume: 9000 }, ...base.slice(1)]],
  ])('match a whole recompute after %s', (_, next) => {
    const memo = new IndicatorMemo();
    indicatorValues(base, [], LIST, look, true, memo);
    const got = indicatorValues(next, [], LIST, look, true, memo);
    expect(got).toEqual(indicatorValues(next, [], LIST, look, true));
    // And again on top of the carried state.
    const again = [...next.slice(0, -1), { ...next[next.length - 1], close: 90 }];
    expect(indicatorValues(again, [], LIST, look, true, memo)).toEqual(
      indicatorValues(again, [], LIST, look, true),
    );
  });
});

describe('the delta panes', () => {
  const look = resolveAppearance();
  const list: IndicatorInstance[] = [{ id: 'cvd', type: 'cvd' }];
  const base = Array.from({ length: 1500 }, (_, i) => bar(i));
  const deltas = base.map((_, i) => ({ open: 0, high: 3, low: -2, close: (i % 7) - 3 }));

  it('read the delta bars when there is one per bar, and carry the total on from a changed one', () => {
    const memo = new IndicatorMemo();
    const first = indicatorValues(base, deltas, list, look, true, memo).panes;
    expect(Array.from(first.volumeDelta!).slice(0, 4)).toEqual([-3, -2, -1, 0]);
    expect(first.cvd![3]).toBe(-6);
    const changed = [...deltas.slice(0, -1), { open: 0, high: 9, low: 0, close: 9 }];
    const got = indicatorValues(base, changed, list, look, true, memo);
    expect(got).toEqual(indicatorValues(base, changed, list, look, true));
    // A delta bar corrected in the middle moves the total from there on.
    const total = got.panes.cvd![1499];
    const middle = changed.map((d, i) => (i === 700 ? { ...d, close: 50 } : d));
    const fixed = indicatorValues(base, middle, list, look, true, memo);
    expect(fixed).toEqual(indicatorValues(base, middle, list, look, true));
    expect(fixed.panes.cvd![1499] - total).toBe(50 - changed[700].close);
    // Handed as the function that makes them, they are made only for an indicator that reads them.
    let made = 0;
    const make = () => (made++, changed);
    const vwapOnly = indicatorValues(base, make, [{ id: 'v', type: 'vwap' }], look, true);
    expect(made).toBe(0);
    expect(vwapOnly).toEqual(indicatorValues(base, changed, [{ id: 'v', type: 'vwap' }], look, true));
    expect(indicatorValues(base, make, list, look, true)).toEqual(
      indicatorValues(base, changed, list, look, true),
    );
    expect(made).toBe(1);
    // Without delta bars each bar's own approximate delta stands in.
    const own = indicatorValues(base, [], list, look, true).panes.volumeDelta!;
    const b = base[10];
    expect(own[10]).toBeCloseTo(((b.close - b.low - (b.high - b.close)) / (b.high - b.low)) * b.volume, 12);
  });
});
