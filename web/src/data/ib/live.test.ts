import { describe, expect, it } from 'vitest';
import type { Bar } from '../../zevirov/types';
import { cachedZevirov } from '../../zevirov/builder';
import { outlierStateOf, screenPrices } from './outliers';
import { buildSpine, updateSpine } from './spine';
import { newLiveTape, tapeAdd, tapeRebase, tapeSnapshot } from './tape';

const MIN = 60_000;
// 2026-03-10 16:00 New York (EDT) opens trading day 2026-03-11.
const OPEN = Date.UTC(2026, 2, 10, 20, 0);

function bar(time: number, close: number, volume = 10): Bar {
  return { time, open: close, high: close + 0.5, low: close - 0.5, close, volume };
}

function days(count: number, perDay: number): Bar[] {
  const out: Bar[] = [];
  for (let d = 0; d < count; d++)
    for (let m = 0; m < perDay; m++) out.push(bar(OPEN + d * 86_400_000 + m * MIN, 5000 + m * 0.25));
  return out;
}

describe('live tape', () => {
  it('sums sizes per tick, ignores bad prices and rebases', () => {
    const tape = newLiveTape(0);
    expect(tape.priceStep).toBe(0.25);
    expect(tapeAdd(tape, { price: 5000.25, size: 2, at: 10 })).toBe(true);
    expect(tapeAdd(tape, { price: 5000.26, size: 3, at: 5 })).toBe(true);
    expect(tapeAdd(tape, { price: 4999.5, size: -1, at: 7 })).toBe(true);
    expect(tapeAdd(tape, { price: 0, size: 9, at: 20 })).toBe(false);
    expect(tapeAdd(tape, { price: NaN, size: 9, at: 20 })).toBe(false);
    expect(tapeSnapshot(tape)).toEqual({
      rows: [
        { price: 4999.5, volume: 0 },
        { price: 5000.25, volume: 5 },
      ],
      tickSize: 0.25,
      low: 4999.5,
      high: 5000.25,
      trades: 3,
      lastPrice: 4999.5,
      lastAt: 10,
      rebasedAt: 0,
    });
    tapeRebase(tape, 99);
    const empty = tapeSnapshot(tape);
    expect([empty.rows, empty.trades, empty.rebasedAt, empty.lastPrice]).toEqual([[], 0, 99, 4999.5]);
    expect(empty.low).toBeNaN();
  });

  it('prints prices of a fine tick without binary noise', () => {
    const tape = newLiveTape(0.1);
    tapeAdd(tape, { price: 2050.2, size: 1, at: 1 });
    expect(tapeSnapshot(tape).rows).toEqual([{ price: 2050.2, volume: 1 }]);
  });
});

describe('session spine', () => {
  const options = (bars: Bar[]) => ({ bars, boundaryMinEt: 960 });

  it('groups at 16:00 New York and keeps earlier days when the developing day moves', () => {
    const bars = days(3, 30);
    const spine = buildSpine(options(bars));
    expect(spine.sessions.map((s) => s.key)).toEqual(['2026-03-11', '2026-03-12', '2026-03-13']);
    expect(spine.devKey).toBe('2026-03-13');
    const profiles = spine.sessions.map((s) => cachedZevirov(s.bars));
    const last = bars[bars.length - 1];
    const update = { ...last, close: last.close + 1, high: last.high + 1 };
    const forming = bar(last.time + MIN, 5010);
    const next = updateSpine(spine, options([...bars.slice(0, -1), update, forming]), [update, forming]);
    expect(next.sessions[0]).toBe(spine.sessions[0]);
    expect(next.sessions[1]).toBe(spine.sessions[1]);
    expect(cachedZevirov(next.sessions[1].bars)).toBe(profiles[1]);
    expect(next.sessions[2]).not.toBe(spine.sessions[2]);
    expect(next.sessions[2].bars.slice(-2)).toEqual([update, forming]);
    expect(next.sessions[2].bars).toHaveLength(31);
  });

  it('sorts a late bar into the developing day', () => {
    const bars = days(1, 5).filter((_, i) => i !== 2);
    const spine = buildSpine(options(bars));
    const late = bar(OPEN + 2 * MIN, 1);
    const next = updateSpine(spine, options([...bars, late]), [late]);
    expect(next.sessions[0].bars.map((b) => b.time)).toEqual([0, 1, 2, 3, 4].map((m) => OPEN + m * MIN));
  });

  it('regroups for a bar of a new day but keeps every untouched finished day', () => {
    const bars = days(3, 10);
    const spine = buildSpine(options(bars));
    const newDay = bar(OPEN + 3 * 86_400_000, 5100);
    const next = updateSpine(spine, options([...bars, newDay]), [newDay]);
    expect(next.sessions.map((s) => s.key)).toEqual(['2026-03-11', '2026-03-12', '2026-03-13', '2026-03-14']);
    expect(next.sessions[0]).toBe(spine.sessions[0]);
    expect(next.sessions[1]).toBe(spine.sessions[1]);
    expect(next.sessions[2]).not.toBe(spine.sessions[2]);
    expect(next.devKey).toBe('2026-03-14');
  });

  it('rebuilds a day that changed in the past, and fully when the depth changes', () => {
    const bars = days(3, 10);
    const spine = buildSpine(options(bars));
    const fixed = { ...bars[3], close: 1 };
    const list = bars.map((b) => (b.time === fixed.time ? fixed : b));
    const next = updateSpine(spine, options(list), [fixed]);
    expect(next.sessions[0]).not.toBe(spine.sessions[0]);
    expect(next.sessions[0].bars[3]).toBe(fixed);
    expect(next.sessions[1]).toBe(spine.sessions[1]);

    const depth = [bar(OPEN - 86_400_000, 4900)];
    const withDepth = updateSpine(
      next,
      { ...options(list), depthBars: depth, reignStartMs: OPEN + 86_400_000 },
      [],
    );
    expect(withDepth.sessions.map((s) => [s.key, s.bars.length])).toEqual([
      ['2026-03-10', 1],
      ['2026-03-12', 10],
      ['2026-03-13', 10],
    ]);
  });
});

describe('outlier screen', () => {
  const item = (close: number, spread = 0.25) => ({ low: close - spread, high: close + spread, close });

  it('holds a far jump back, then accepts it when a second print confirms it', () => {
    const tick = 0.25;
    const state = outlierStateOf([bar(1, 5000)], tick);
    expect(state).toEqual({ ref: 5000, far: null });
    const far = 5000 + 20_000 * tick;
    const held = screenPrices([item(far)], state, tick);
    expect(held).toMatchObject({ lastC: null, dropped: 1, prev: 5000, state: { ref: 5000, far } });
    expect(held.lo).toBeNaN();
    const confirmed = screenPrices([item(far + 1)], held.state, tick);
    expect(confirmed).toMatchObject({
      lo: far + 0.75,
      hi: far + 1.25,
      lastC: far + 1,
      prev: far,
      dropped: 0,
      state: { ref: far + 1, far: null },
    });
  });

  it('discards the span held before a confirmed jump', () => {
    const tick = 1;
    const out = screenPrices([item(100, 1), item(20_200, 1), item(20_300, 1)], { ref: 100, far: null }, tick);
    expect([out.lo, out.hi, out.lastC, out.prev, out.dropped]).toEqual([20_299, 20_301, 20_300, 20_200, 1]);
  });

  it('keeps prices on a 0.1 grid that division puts a hair off it', () => {
    expect(2050.2 / 0.1).not.toBe(20502);
    const prices = [2050.2, 2050.3, 1999.9, 2050.7, 0.3];
    const items = prices.map((p) => ({ low: p, high: p, close: p }));
    const out = screenPrices(items.slice(0, 4), { ref: 2050, far: null }, 0.1);
    expect(out).toMatchObject({ dropped: 0, lo: 1999.9, hi: 2050.7, lastC: 2050.7 });
    expect(screenPrices([items[4]], { ref: null, far: null }, 0.1).dropped).toBe(0);
  });

  it.each([
    ['off the tick grid', { low: 5000.1, high: 5000.5, close: 5000.25 }],
    ['a range beyond 10,000 ticks', { low: 1000, high: 4000.25, close: 2000 }],
    ['a close that is not a number', { low: 5000, high: 5000, close: NaN }],
  ])('drops %s', (_name, it) => {
    const out = screenPrices([it], { ref: null, far: null }, 0.25);
    expect([out.dropped, out.lastC, out.state.ref]).toEqual([1, null, null]);
  });

  it('moves the reference but not the span for bars already seen', () => {
    const out = screenPrices([{ ...item(5000), old: true }, item(5001)], { ref: null, far: null }, 0.25);
    expect([out.lo, out.hi, out.state.ref]).toEqual([5000.75, 5001.25, 5001]);
  });
});
