import { describe, expect, it } from 'vitest';
import { periodBoundaries } from '../zevirov/overnight';
import {
  REPLAY_REAL_SPEEDS,
  REPLAY_REAL_SPEED_DEFAULT,
  advance,
  firstStep,
  msPerBar,
  nextBoundary,
  previousBoundary,
  stepPosition,
  typicalBarSpacing,
} from './replayPace';
import { MIN, T0 } from './testFixtures';

const at = (...minutes: number[]) => minutes.map((m) => ({ time: T0 + m * MIN }));

describe('real-time replay pace', () => {
  it('lists the paces with 32× as the default', () => {
    expect(REPLAY_REAL_SPEEDS.map((s) => s.label)).toEqual(['Real', '2×', '4×', '8×', '16×', '32×', '64×']);
    expect(REPLAY_REAL_SPEEDS[REPLAY_REAL_SPEED_DEFAULT]).toEqual({ label: '32×', multiple: 32 });
  });

  it('paces by the most frequent bar gap', () => {
    expect(typicalBarSpacing(at(0, 1, 2, 4, 6))).toBe(MIN);
    expect(typicalBarSpacing(at(0, 5, 10, 11, 11))).toBe(5 * MIN);
    expect(typicalBarSpacing(at(0))).toBe(MIN);
    expect(typicalBarSpacing(at(3, 3))).toBe(MIN);
    expect(msPerBar(MIN, 32)).toBe(1875);
    expect(msPerBar(0, 0)).toBe(1);
  });

  it('keeps the fraction of a bar as carry', () => {
    const a = advance(1, 1000, 1875);
    expect(a.bars).toBe(0);
    expect(a.carry).toBeCloseTo(1000 / 1875, 12);
    const b = advance(1, 1000, 1875, a.carry);
    expect(b.bars).toBe(1);
    expect(b.carry).toBeCloseTo(2000 / 1875 - 1, 12);
    expect(advance(0, 650, 650)).toEqual({ bars: 1, carry: 0 });
    expect(advance(30, 1300, 650)).toEqual({ bars: 60, carry: 0 });
  });
});

describe('replay steps over period boundaries', () => {
  // Three half-hour periods of 30, 20 and 10 one-minute bars.
  const bars = at(
    ...Array.from({ length: 30 }, (_, i) => i),
    ...Array.from({ length: 20 }, (_, i) => 30 + i),
    60,
    61,
    62,
    63,
    64,
    65,
    66,
    67,
    68,
    69,
  );
  const b = periodBoundaries(bars, { anchor: T0, periodMs: 30 * MIN });

  it('walks from boundary to boundary', () => {
    expect(b).toEqual([30, 50, 60]);
    expect(firstStep(b)).toBe(30);
    expect(firstStep([])).toBe(0);
    expect([nextBoundary(b, 0), nextBoundary(b, 30), nextBoundary(b, 45), nextBoundary(b, 60)]).toEqual([
      30, 50, 50, 60,
    ]);
    expect([
      previousBoundary(b, 60),
      previousBoundary(b, 45),
      previousBoundary(b, 30),
      previousBoundary(b, 5),
    ]).toEqual([50, 30, 30, 30]);
  });

  it.each([
    [0, { step: 1, complete: false, frac: 0 }],
    [-3, { step: 1, complete: false, frac: 0 }],
    [15, { step: 1, complete: false, frac: 0.5 }],
    [30, { step: 1, complete: true, frac: 1 }],
    [35, { step: 2, complete: false, frac: 0.25 }],
    [60, { step: 3, complete: true, frac: 1 }],
  ])('places step %d', (step, want) => {
    expect(stepPosition(b, step)).toEqual(want);
  });

  it('has no position without boundaries', () => {
    expect(stepPosition([], 4)).toEqual({ step: 1, complete: false, frac: 0 });
  });
});
