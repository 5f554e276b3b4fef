import { describe, expect, it } from 'vitest';
import { FAR } from './contract';
import {
  arcThrough,
  channelOffset,
  clipSegment,
  thinPoints,
  distanceToSegment,
  hitRect,
  inTriangle,
  pitchforkLines,
  rotatedRect,
  unitDirection,
} from './geometry';

const P = (x: number, y: number) => ({ x, y });

describe('segments and directions', () => {
  it.each([
    ['beside the middle', P(5, 3), P(0, 0), P(10, 0), 3],
    ['past the end', P(13, 4), P(0, 0), P(10, 0), 5],
    ['zero-length segment', P(3, 4), P(0, 0), P(0, 0), 5],
  ])('distance %s', (_n, p, a, b, want) => expect(distanceToSegment(p, a, b)).toBeCloseTo(want));

  it('unit direction of coincident points points right', () => {
    expect(unitDirection(P(2, 2), P(2, 2 + 1e-10))).toEqual({ x: 1, y: 0 });
    const u = unitDirection(P(0, 0), P(3, 4));
    expect([u.x, u.y]).toEqual([0.6, 0.8]);
  });

  it('hitRect takes the inside and a 6 px margin, either corner order', () => {
    expect(hitRect(P(5, 5), 10, 10, -10, -10)).toBe(true);
    expect(hitRect(P(16, 5), 0, 0, 10, 10)).toBe(true);
    expect(hitRect(P(16.5, 5), 0, 0, 10, 10)).toBe(false);
  });

  it('inTriangle counts an edge as inside', () => {
    const [a, b, c] = [P(0, 0), P(10, 0), P(0, 10)];
    expect(inTriangle(P(5, 0), a, b, c)).toBe(true);
    expect(inTriangle(P(2, 2), a, b, c)).toBe(true);
    expect(inTriangle(P(8, 8), a, b, c)).toBe(false);
  });
});

describe('channels, boxes, arcs, pitchforks', () => {
  it('channelOffset is vertical, or sideways for a vertical base line', () => {
    expect(channelOffset(P(0, 0), P(10, 10), P(5, 20))).toEqual({ x: 0, y: 15 });
    expect(channelOffset(P(4, 0), P(4, 50), P(30, 7))).toEqual({ x: 26, y: 0 });
  });

  it('rotatedRect builds the box on its normal', () => {
    const c = rotatedRect(P(0, 0), P(10, 0), P(3, 5));
    expect(c[2]).toEqual({ x: 10, y: 5 });
    expect(c[3]).toEqual({ x: 0, y: 5 });
    // A zero-length side keeps a finite box.
    expect(rotatedRect(P(1, 1), P(1, 1), P(4, 4)).every((p) => Number.isFinite(p.x + p.y))).toBe(true);
  });

  it('arcThrough of collinear points is the polyline', () => {
    expect(arcThrough(P(0, 0), P(5, 5), P(10, 10))).toEqual([P(0, 0), P(5, 5), P(10, 10)]);
  });

  it('arcThrough sweeps from the first to the last point passing the middle one', () => {
    // Upper half of the circle of radius 10 about (0, 0) in screen space (y down): through (0, −10).
    const arc = arcThrough(P(10, 0), P(0, -10), P(-10, 0));
    expect(arc).toHaveLength(41);
    expect(arc[0].x).toBeCloseTo(10);
    expect(arc[40].x).toBeCloseTo(-10);
    expect(arc[20].y).toBeCloseTo(-10);
    expect(arc.every((p) => p.y <= 1e-9)).toBe(true);
    // The other way round passes below.
    const lower = arcThrough(P(10, 0), P(0, 10), P(-10, 0));
    expect(lower[20].y).toBeCloseTo(10);
  });

  it('pitchforkLines run from pivot and both tines along the median', () => {
    const f = pitchforkLines(P(0, 0), P(10, -5), P(10, 5));
    expect(f.lines.map(([a]) => a)).toEqual([P(0, 0), P(10, -5), P(10, 5)]);
    expect(f.lines[1][1]).toEqual({ x: 10 + FAR, y: -5 });
    expect(f.base).toEqual([P(10, -5), P(10, 5)]);
  });
});

describe('clipping and thinning', () => {
  const box = { left: 0, right: 100, top: 0, bottom: 100 };
  it.each([
    ['inside stays whole', P(10, 10), P(90, 90), [P(10, 10), P(90, 90), 0]],
    ['a far line is cut at the grown edges', P(-1000, 50), P(1000, 50), [P(-4, 50), P(104, 50), 996]],
    ['a vertical line', P(50, 500), P(50, -500), [P(50, 104), P(50, -4), 396]],
  ])('%s', (_n, a, b, [ca, cb, from]) => {
    const c = clipSegment(a, b, box)!;
    expect([c.a.x, c.a.y, c.b.x, c.b.y, c.from]).toEqual([
      expect.closeTo((ca as { x: number }).x),
      expect.closeTo((ca as { y: number }).y),
      expect.closeTo((cb as { x: number }).x),
      expect.closeTo((cb as { y: number }).y),
      expect.closeTo(from as number),
    ]);
  });

  it('a line that misses the box gives nothing', () => {
    expect(clipSegment(P(-50, -50), P(200, -20), box)).toBeNull();
    expect(clipSegment(P(300, 10), P(300, 90), box)).toBeNull();
  });

  it('thinPoints keeps both ends and drops points closer than the step', () => {
    const pts = [P(0, 0), P(0.5, 0), P(1, 0), P(3, 0), P(3.2, 0)];
    expect(thinPoints(pts, 2)).toEqual([P(0, 0), P(3, 0), P(3.2, 0)]);
    expect(thinPoints([P(0, 0), P(0.1, 0)], 2)).toHaveLength(2);
  });
});
