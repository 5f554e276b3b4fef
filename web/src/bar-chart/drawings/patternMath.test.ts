import { describe, expect, it } from 'vitest';
import { cycleDistance, cycleLines, formatRatio, inSweep, legRatio, sineY, sweepAngle } from './patternMath';
import { positionFigures, ratioText } from './positions';

describe('pattern leg ratios', () => {
  it('start at the second leg and skip legs after a flat one', () => {
    const prices = [100, 110, 103.82, 103.82, 110];
    expect(legRatio(prices, 1)).toBeNull();
    expect(legRatio(prices, 2)).toBeCloseTo(0.618);
    expect(legRatio(prices, 3)).toBe(0);
    expect(legRatio(prices, 4)).toBeNull();
    expect(legRatio([1, 1 + 1e-13, 5], 2)).toBeNull();
  });

  it.each([
    [0.618, '0.618'],
    [1.27, '1.27'],
    [2, '2'],
    [1.6180339, '1.618'],
    [0.0004, '0'],
  ])('writes %s as %s', (r, text) => {
    expect(formatRatio(r)).toBe(text);
  });
});

describe('cycles, sine and sector', () => {
  it('draws one line below a 3 px period, both ways for cyclic and only forward for time cycles', () => {
    expect(cycleLines(200, 202, 0, 400, false)).toEqual([200]);
    expect(cycleLines(200, 300, 0, 500, false)).toEqual([0, 100, 200, 300, 400, 500]);
    expect(cycleLines(200, 100, 0, 450, true)).toEqual([200, 300, 400]);
    expect(cycleLines(200, 300, 350, 600, true)).toEqual([400, 500, 600]);
  });

  it('hits the nearest line; under 3 px only the first, time cycles only k ≥ 0', () => {
    expect(cycleDistance(200, 202, 203, false)).toBe(3);
    expect(cycleDistance(200, 202, 208, false)).toBe(8);
    expect(cycleDistance(200, 300, 104, false)).toBe(4);
    expect(cycleDistance(200, 300, 104, true)).toBe(96);
    expect(cycleDistance(200, 300, 296, true)).toBe(4);
  });

  it('follows the sine through p0 with the period and amplitude of the two points', () => {
    expect(sineY(100, 50, 140, 30, 100)).toBeCloseTo(50);
    expect(sineY(100, 50, 140, 30, 110)).toBeCloseTo(70);
    expect(sineY(100, 50, 140, 70, 130)).toBeCloseTo(30);
    expect(sineY(100, 50, 100, 30, 100.25)).toBeCloseTo(70);
  });

  it('sweeps the short way and across the ±π seam', () => {
    const a = Math.PI - 0.2;
    const b = -Math.PI + 0.2;
    expect(sweepAngle(a, b)).toBeCloseTo(0.4);
    expect(inSweep(a, 0.4, Math.PI)).toBe(true);
    expect(inSweep(a, 0.4, -Math.PI + 0.1)).toBe(true);
    expect(inSweep(a, 0.4, 0)).toBe(false);
    expect(sweepAngle(b, a)).toBeCloseTo(-0.4);
    expect(inSweep(b, -0.4, Math.PI)).toBe(true);
    expect(inSweep(b, -0.4, -Math.PI + 0.3)).toBe(false);
  });
});

describe('position figures', () => {
  it.each([
    ['long', 100, 95, 110, 5, 10, 2],
    ['short', 100, 104, 90, 4, 10, 2.5],
    ['long', 100, 100, 110, 0, 10, null],
    ['short', 100, 99, 90, -1, 10, null],
  ] as const)('%s entry %d stop %d target %d', (side, entry, stop, target, risk, reward, ratio) => {
    expect(positionFigures(side, entry, stop, target)).toEqual({ risk, reward, ratio });
  });

  it('writes the ratio or a dash', () => {
    expect(ratioText(2.5)).toBe('R:R 2.50');
    expect(ratioText(null)).toBe('R:R —');
  });
});
