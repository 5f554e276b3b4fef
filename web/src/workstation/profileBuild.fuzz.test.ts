// Any bars and any settings the normaliser lets through build a profile in bounded time, with
// finite prices.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { fuzzRuns, fuzzTimeout } from '../testing/fuzz';
import { buildZevirov, type Bar } from '../zevirov';
import { readSettings } from './settings';

const MINUTE = 60_000;
const START = Date.UTC(2026, 11, 14, 14, 30);
/** What one build may take on a loaded machine, far above what a normal session needs. */
const BUILD_MS_LIMIT = 1000;

// A walk in ticks: mostly small steps, now and then a far jump or a steady ramp, volumes
// that may be zero, fractional or huge.
const walk = fc
  .array(
    fc.record({
      step: fc.oneof(
        { weight: 8, arbitrary: fc.integer({ min: -8, max: 8 }) },
        { weight: 1, arbitrary: fc.integer({ min: -10_000, max: 10_000 }) },
      ),
      span: fc.oneof(
        { weight: 8, arbitrary: fc.integer({ min: 0, max: 12 }) },
        { weight: 1, arbitrary: fc.integer({ min: 0, max: 10_000 }) },
      ),
      gap: fc.oneof(
        { weight: 9, arbitrary: fc.constant(1) },
        { weight: 1, arbitrary: fc.integer({ min: 0, max: 600 }) },
      ),
      volume: fc.oneof(fc.integer({ min: 0, max: 5000 }), fc.double({ min: 0, max: 1e9, noNaN: true })),
    }),
    { maxLength: 1400, size: 'large' },
  )
  .map((steps) => {
    const out: Bar[] = [];
    let tick = 24_000;
    let t = START;
    for (const s of steps) {
      t += s.gap * MINUTE;
      const open = tick;
      tick = Math.max(1, tick + s.step);
      const low = Math.max(1, Math.min(open, tick) - s.span);
      const high = Math.max(open, tick) + s.span;
      out.push({
        time: t,
        open: open * 0.25,
        high: high * 0.25,
        low: low * 0.25,
        close: tick * 0.25,
        volume: s.volume,
      });
    }
    return out;
  });

// A steady climb of many ticks a bar, the shape that makes a session thousands of rows tall.
const ramp = fc
  .tuple(fc.integer({ min: 100, max: 1400 }), fc.integer({ min: 500, max: 10_000 }))
  .map(([count, ticks]) =>
    Array.from({ length: count }, (_, i): Bar => {
      const low = (24_000 + i * ticks) * 0.25;
      const high = low + ticks * 0.25;
      return { time: START + i * MINUTE, open: low, high, low, close: high, volume: 10 };
    }),
  );
const bars = fc.oneof({ weight: 4, arbitrary: walk }, { weight: 1, arbitrary: ramp });

// Settings as the normaliser leaves them (it holds the numbers to their ranges).
const settings = fc
  .record({
    periodMinutes: fc.integer({ min: -10, max: 3000 }),
    ticksPerLevel: fc.oneof(
      { weight: 3, arbitrary: fc.constantFrom(1, 2, 4) },
      { weight: 1, arbitrary: fc.integer({ min: -10, max: 5000 }) },
    ),
    vaPercent: fc.double({ min: -10, max: 200, noNaN: true }),
    ibPeriods: fc.integer({ min: -1, max: 40 }),
    metric: fc.constantFrom('tpo', 'volume'),
  })
  .map((raw) => readSettings(raw));

describe('buildZevirov over generated bars and settings', () => {
  // A run of bars ramping thousands of ticks each would span millions of rows: the builder
  // refuses the bars past its row limit, so every build ends quickly.
  it(
    'ends within its time bound with finite prices',
    () => {
      fc.assert(
        fc.property(bars, settings, (list, s) => {
          const t0 = performance.now();
          const z = buildZevirov(list, {
            tickSize: 0.25,
            pricePrecision: 2,
            periodMinutes: s.periodMinutes,
            ticksPerLevel: s.ticksPerLevel,
            valueAreaPercent: s.vaPercent / 100,
            valueAreaMetric: s.metric,
            initialBalancePeriods: s.ibPeriods,
          });
          expect(performance.now() - t0).toBeLessThan(BUILD_MS_LIMIT);
          if (z.levels.length === 0) return;
          for (const v of [z.poc, z.vah, z.val, z.rangeHigh, z.rangeLow, z.vwap])
            expect(Number.isFinite(v)).toBe(true);
          expect(z.levels.every((l) => Number.isFinite(l.price) && Number.isFinite(l.volume))).toBe(true);
        }),
        fuzzRuns(40),
      );
    },
    fuzzTimeout(60_000),
  );
});
