import { describe, expect, it } from 'vitest';
import type { Bar } from '../zevirov/types';
import {
  mulberry32,
  sampleDays,
  sampleFullDay,
  sampleOvernight,
  sampleRthDay,
  sampleSessions,
} from './sample';

/** Order-sensitive digest of bars, exact for prices on a quarter grid. */
function digest(bars: readonly Bar[]): number {
  let h = 0;
  for (const b of bars) {
    h = (Math.imul(h, 31) + b.time / 60_000) | 0;
    h = (Math.imul(h, 31) + b.open * 4 + b.high * 8 + b.low * 16 + b.close * 32 + b.volume) | 0;
  }
  return h >>> 0;
}

const onGrid = (bars: readonly Bar[], tick: number) =>
  bars.every((b) =>
    [b.open, b.high, b.low, b.close].every((p) => Math.abs(p / tick - Math.round(p / tick)) < 1e-9),
  );

// Saturday 2026-06-20: the sessions end on Friday the 19th.
const SATURDAY = Date.UTC(2026, 5, 20, 15);

describe('sample generator', () => {
  it('is Mulberry32', () => {
    const rng = mulberry32(1);
    expect([rng(), rng(), rng()]).toEqual([0.6270739405881613, 0.002735721180215478, 0.5274470399599522]);
    const wide = mulberry32(0xffffffff);
    expect(wide()).toBe(0.8964226141106337);
  });

  it('builds a regular-hours day on the tick grid with sane ranges', () => {
    const bars = sampleRthDay();
    expect(bars).toHaveLength(390);
    expect(new Date(bars[0].time).toISOString()).toBe('2026-06-18T13:30:00.000Z');
    expect(bars[0].open).toBe(7730);
    expect(onGrid(bars, 0.25)).toBe(true);
    for (let i = 0; i < bars.length; i++) {
      const b = bars[i];
      expect(b.high).toBeGreaterThanOrEqual(Math.max(b.open, b.close));
      expect(b.low).toBeLessThanOrEqual(Math.min(b.open, b.close));
      expect(b.volume).toBeGreaterThanOrEqual(1);
      if (i > 0) expect(b.open).toBe(bars[i - 1].close);
    }
  });

  it('gives equal bars for equal seeds and different bars for different seeds', () => {
    expect(digest(sampleFullDay({ seed: 7 }))).toBe(digest(sampleFullDay({ seed: 7 })));
    expect(digest(sampleFullDay({ seed: 7 }))).not.toBe(digest(sampleFullDay({ seed: 8 })));
    expect(digest(sampleOvernight({ seed: 7 }))).not.toBe(digest(sampleRthDay({ seed: 7 })));
  });

  it('overnight: 420 quiet minutes from UTC midnight', () => {
    const bars = sampleOvernight({ seed: 3, date: '2026-01-05' });
    expect(bars).toHaveLength(420);
    expect(new Date(bars[0].time).toISOString()).toBe('2026-01-05T00:00:00.000Z');
  });

  it('sampleDays walks weekdays only and gives up after days + 21 calendar days', () => {
    const friday = sampleDays({ days: 2, startDate: '2026-06-19' });
    const keys = [...new Set(friday.map((b) => new Date(b.time).toISOString().slice(0, 10)))];
    expect(keys).toEqual(['2026-06-19', '2026-06-22']);
    expect(friday).toHaveLength(2 * 1440);
    // 121 calendar days from Monday 2026-06-15 hold 87 weekdays.
    expect(sampleDays({ days: 100 })).toHaveLength(87 * 1440);
  });

  it('sampleSessions(42) with a fixed clock matches its golden digest', () => {
    const sessions = sampleSessions(42, SATURDAY);
    expect(sessions).toHaveLength(26);
    expect(sessions[0].key).toBe('2026-05-15');
    expect(sessions.at(-1)!.key).toBe('2026-06-19');
    expect(sessions.every((s) => s.bars.length === 1440 && s.overnight.length === 420)).toBe(true);
    expect(sessions[0].bars[0].open).toBe(5300);
    // Overnight bars keep the generator's default date whatever their session.
    expect(
      sessions.every((s) => new Date(s.overnight[0].time).toISOString() === '2026-06-18T00:00:00.000Z'),
    ).toBe(true);
    expect(digest(sessions.flatMap((s) => s.bars))).toBe(GOLDEN_BARS);
    expect(digest(sessions.flatMap((s) => s.overnight))).toBe(GOLDEN_OVERNIGHT);
    expect(digest(sampleSessions(43, SATURDAY).flatMap((s) => s.bars))).not.toBe(GOLDEN_BARS);
    // A weekday clock ends on that day.
    expect(sampleSessions(42, Date.UTC(2026, 5, 17, 1)).at(-1)!.key).toBe('2026-06-17');
  });
});

const GOLDEN_BARS = 4127173807;
const GOLDEN_OVERNIGHT = 1696459865;
