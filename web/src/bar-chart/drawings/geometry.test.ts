import { describe, expect, it } from 'vitest';
import { FAR } from './contract';
import {
  arcChords,
  arcThrough,
  channelOffset,
  clipSegment,
  thinPoints,
  distanceToSegment,
  ellipseArcLength,
  ellipseArcsWithin,
  polylineLength,
  quadAt,
  quadChordsWithin,
  smoothChords,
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

describe('ellipses cut to the plot', () => {
  const plot = { left: 10, right: 590, top: 12, bottom: 288 };
  const TAU = Math.PI * 2;
  const inGrown = (x: number, y: number, m: number) =>
    x >= plot.left - m && x <= plot.right + m && y >= plot.top - m && y <= plot.bottom + m;

  // Every angle is inside one of the ranges exactly when its point is inside the grown plot.
  it.each([
    ['wholly inside', 300, 150, 100, 60],
    ['wholly outside', 2000, 150, 100, 60],
    ['around the whole plot', 300, 150, 5000, 4000],
    ['through the bottom, huge', 300, -100000, 100000, 100150],
    ['across the right edge', 590, 150, 80, 80],
    ['across the left edge, through angle 0', 10, 150, 80, 80],
    ['over a corner', 590, 288, 120, 70],
    ['taller than the plot, crossing top and bottom', 300, 150, 250, 200],
    ['wide and flat, in and out at both sides', 300, 150, 400000, 30],
  ])('%s', (_name, cx, cy, rx, ry) => {
    const m = 11.5;
    const ranges = ellipseArcsWithin(cx, cy, rx, ry, plot, m);
    for (const [from, to] of ranges) {
      expect(from).toBeGreaterThanOrEqual(0);
      expect(from).toBeLessThan(TAU);
      expect(to).toBeGreaterThan(from);
      expect(to).toBeLessThanOrEqual(TAU);
    }
    const covered = (t: number) => ranges.some(([a, b]) => t >= a && t <= b);
    const n = 20000;
    for (let i = 0; i < n; i++) {
      const t = ((i + 0.5) / n) * TAU;
      const inside = inGrown(cx + rx * Math.cos(t), cy + ry * Math.sin(t), m);
      if (covered(t) !== inside) expect({ t, inside }).toEqual({ t, inside: covered(t) });
    }
  });

  it('splits a range through angle 0 there, and keeps the whole ellipse as one turn', () => {
    const m = 4;
    expect(ellipseArcsWithin(300, 150, 100, 60, plot, m)).toEqual([[0, TAU]]);
    const through0 = ellipseArcsWithin(10, 150, 80, 80, plot, m);
    expect(through0).toHaveLength(2);
    expect(through0[0][0]).toBe(0);
    expect(through0[1][1]).toBe(TAU);
    expect(ellipseArcsWithin(300, 150, 5000, 4000, plot, m)).toEqual([]);
  });

  it('measures arcs as a fine polyline does, smoothly across its panels', () => {
    const chords = (rx: number, ry: number, t: number, n: number) => {
      let len = 0;
      for (let i = 1; i <= n; i++) {
        const a = ((i - 1) / n) * t;
        const b = (i / n) * t;
        len += Math.hypot(rx * (Math.cos(b) - Math.cos(a)), ry * (Math.sin(b) - Math.sin(a)));
      }
      return len;
    };
    expect(ellipseArcLength(250, 250, 2)).toBeCloseTo(500, 9);
    for (const [rx, ry] of [
      [300, 120],
      [40, 900],
      [400000, 300],
    ])
      for (const t of [0.3, Math.PI / 2, 2.9, 4.4, TAU]) {
        // Dashes placed from it stay within a hundredth of a pixel of the whole stroke's.
        const want = chords(rx, ry, t, 400000);
        expect(Math.abs(ellipseArcLength(rx, ry, t) - want), `${rx} ${ry} ${t}`).toBeLessThan(0.01);
      }
    // Anywhere, panel edges included, the length grows by the speed there, with no step.
    const [rx, ry] = [400000, 300];
    const d = 1e-7;
    for (let i = 0; i < 400; i++) {
      const t = i < 200 ? i * 2.5e-4 : Math.PI / 2 - (i - 200) * 2.5e-4;
      const step = ellipseArcLength(rx, ry, t + d) - ellipseArcLength(rx, ry, t - d);
      const want = 2 * d * Math.hypot(rx * Math.sin(t), ry * Math.cos(t));
      if (Math.abs(step - want) > 1e-4) expect({ t, step }).toEqual({ t, step: want });
    }
  });
});

describe('curves as chords', () => {
  const farthest = (curve: (t: number) => { x: number; y: number }, chords: { x: number; y: number }[]) => {
    let worst = 0;
    for (let i = 0; i <= 4000; i++) {
      const p = curve(i / 4000);
      let best = Infinity;
      for (let k = 1; k < chords.length; k++)
        best = Math.min(best, distanceToSegment(p, chords[k - 1], chords[k]));
      worst = Math.max(worst, best);
    }
    return worst;
  };

  it.each([
    ['gentle', { x: 0, y: 0 }, { x: 300, y: -80 }, { x: 600, y: 10 }],
    ['zoomed in far', { x: -90000, y: 40000 }, { x: 300, y: -120000 }, { x: 70000, y: 38000 }],
    ['folded back', { x: 0, y: 0 }, { x: 400, y: 0 }, { x: 10, y: 5 }],
  ])('keeps a quadratic curve within the tolerance (%s)', (_name, a, c, b) => {
    const chords = [a];
    quadChordsWithin(a, c, b, 0.05, chords);
    expect(chords[chords.length - 1]).toBe(b);
    expect(farthest((t) => quadAt(a, c, b, t), chords)).toBeLessThanOrEqual(0.05);
    // No more chords than the bound asks for: the curve's length over a chord is not tiny.
    expect(polylineLength(chords) / (chords.length - 1)).toBeGreaterThan(1);
  });

  it.each([
    ['a wide arc, clockwise on screen', 250000, 0.3, 1.1],
    ['anticlockwise through angle 0', 4000, 0.5, -2],
    ['small', 30, 1, 3],
  ])('keeps an arc within the tolerance from end to end (%s)', (_name, r, start, sweep) => {
    const c = { x: 100, y: -50 };
    const at = (t: number) => ({
      x: c.x + r * Math.cos(start + sweep * t),
      y: c.y + r * Math.sin(start + sweep * t),
    });
    const chords = arcChords(c, r, start, sweep, 0.05);
    for (const [got, want] of [
      [chords[0], at(0)],
      [chords[chords.length - 1], at(1)],
    ]) {
      expect(got.x).toBeCloseTo(want.x, 6);
      expect(got.y).toBeCloseTo(want.y, 6);
    }
    expect(farthest(at, chords)).toBeLessThanOrEqual(0.05);
    expect(chords.length).toBeLessThan(Math.abs(sweep) * Math.sqrt(r / 0.4) + 2);
  });

  it('follows the smoothed path through the points, straight at both ends', () => {
    const pts = [
      { x: 0, y: 0 },
      { x: 4000, y: -3000 },
      { x: 9000, y: 2500 },
      { x: 12000, y: -500 },
    ];
    const chords = smoothChords(pts, 0.05);
    expect(chords[0]).toBe(pts[0]);
    expect(chords[chords.length - 1]).toBe(pts[3]);
    const m1 = { x: 6500, y: -250 };
    const m2 = { x: 10500, y: 1000 };
    // The pieces the canvas traces: a curve to each midpoint, then the straight end.
    const piece = (t: number) =>
      t < 0.4
        ? quadAt(pts[0], pts[1], m1, t / 0.4)
        : t < 0.8
          ? quadAt(m1, pts[2], m2, (t - 0.4) / 0.4)
          : {
              x: m2.x + ((t - 0.8) / 0.2) * (pts[3].x - m2.x),
              y: m2.y + ((t - 0.8) / 0.2) * (pts[3].y - m2.y),
            };
    expect(farthest(piece, chords)).toBeLessThanOrEqual(0.05);
    expect(chords).toContainEqual(m1);
    expect(smoothChords(pts.slice(0, 2), 0.05)).toEqual(pts.slice(0, 2));
  });
});
