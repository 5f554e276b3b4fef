import { describe, expect, it, vi } from 'vitest';
import {
  fetchSegmentsInTurn,
  joinBackAdjusted,
  publishCrosshair,
  subscribeCrosshair,
  type Bar,
} from './index';

const DAY = 86_400_000;
const bar = (day: number, close: number): Bar => ({
  time: day * DAY,
  open: close,
  high: close + 1,
  low: close - 1,
  close,
  volume: 9,
});
const dayKey = (t: number) => String(Math.floor(t / DAY)).padStart(6, '0');

describe('joinBackAdjusted', () => {
  it('multiplies the older bars before the newer series by the first shared close ratio', () => {
    const newer = [bar(12, 111), bar(11, 110)];
    const older = [bar(9, 90), bar(10, 95), bar(11, 100)];
    const r = joinBackAdjusted(newer, older, dayKey);
    expect(r.factor).toBeCloseTo(1.1, 12);
    expect(r.joinFrom).toBe(11 * DAY);
    expect(r.bars.map((b) => b.time / DAY)).toEqual([9, 10, 11, 12]);
    expect(r.bars[0].close).toBeCloseTo(99, 9);
    expect(r.bars[1].high).toBeCloseTo(105.6, 9);
    expect(r.bars[1].volume).toBe(9);
  });

  it.each([
    [[], [bar(1, 5)], { bars: [], joinFrom: null, factor: null }],
    [[bar(2, 5)], [], { bars: [bar(2, 5)], joinFrom: null, factor: null }],
    [[bar(2, 5)], [bar(1, 4)], { bars: [bar(2, 5)], joinFrom: null, factor: null }],
    [[bar(2, 5)], [bar(2, 4)], { bars: [bar(2, 5)], joinFrom: null, factor: 1.25 }],
  ])('leaves unjoinable series as they are (%#)', (newer, older, want) => {
    expect(joinBackAdjusted(newer, older, dayKey)).toEqual(want);
  });
});

describe('fetchSegmentsInTurn', () => {
  const segs = [
    { contract: 'ESH6', fromDay: '2026-01-02', toDay: '2026-03-13' },
    { contract: 'ESZ5', fromDay: '2025-10-01', toDay: '2026-01-01' },
  ];

  it('retries a failed segment once after the delay and sums its timings', async () => {
    const sleep = vi.fn(async () => {});
    const fetch = vi
      .fn()
      .mockResolvedValueOnce({ bars: [], error: 'timeout', ms: 100, waitMs: 20 })
      .mockResolvedValueOnce({ bars: [bar(1, 5), bar(2, 6)], ms: 50, waitMs: 5 })
      .mockResolvedValueOnce({ bars: [bar(0, 4)] });
    const reports: unknown[] = [];
    const delivered: [string, number][] = [];
    await fetchSegmentsInTurn(
      segs,
      fetch,
      (c, b) => delivered.push([c, b.length]),
      (r) => reports.push(r),
      {
        sleep,
      },
    );
    expect(sleep).toHaveBeenCalledWith(3000);
    expect(reports).toEqual([
      { contract: 'ESH6', from: '2026-01-02', to: '2026-03-13', bars: 2, retried: true, ms: 150, waitMs: 25 },
      { contract: 'ESZ5', from: '2025-10-01', to: '2026-01-01', bars: 1 },
    ]);
    expect(delivered).toEqual([
      ['ESH6', 2],
      ['ESZ5', 1],
    ]);
  });

  it.each([
    ['No security definition has been found', 1, 'no-such-contract', false],
    ['server down', 2, 'failed', true],
  ])('"%s" stops the walk after %i fetches as %s', async (error, fetches, stop, retried) => {
    const fetch = vi.fn(async () => ({ bars: [], error }));
    const reports: unknown[] = [];
    const deliver = vi.fn();
    await fetchSegmentsInTurn(segs, fetch, deliver, (r) => reports.push(r), { sleep: async () => {} });
    expect(fetch).toHaveBeenCalledTimes(fetches);
    expect(deliver).not.toHaveBeenCalled();
    expect(reports).toEqual([
      { contract: 'ESH6', from: '2026-01-02', to: '2026-03-13', bars: 0, error, retried, stop },
    ]);
  });
});

describe('crosshair groups', () => {
  it('calls listeners of the message group in order until they unsubscribe', () => {
    const seen: string[] = [];
    const offA = subscribeCrosshair(2, (m) => seen.push(`a${m.price}`));
    const offB = subscribeCrosshair(2, (m) => seen.push(`b${m.price}`));
    const offC = subscribeCrosshair(3, () => seen.push('c'));
    const msg = { src: 'x', group: 2, symbol: 'ES', price: 1, frac: 0.5, at: 0 };
    publishCrosshair(msg);
    offA();
    publishCrosshair({ ...msg, price: 2 });
    offB();
    offC();
    publishCrosshair(msg);
    expect(seen).toEqual(['a1', 'b1', 'b2']);
  });
});
