import { describe, expect, it } from 'vitest';
import { barChartLayout } from '../layout';
import { strokeOutline, strokeValues } from './draw';
import { recordingContext } from './recordingContext';

type Pt = [number, number];

/** The outline as a list of closed polygons, from the path calls it makes. */
function outlineOf(xs: number[], ys: number[], h: number): Pt[][] {
  const polys: Pt[][] = [];
  strokeOutline(
    {
      moveTo: (x: number, y: number) => void polys.push([[x, y]]),
      lineTo: (x: number, y: number) => void polys[polys.length - 1].push([x, y]),
      closePath: () => {},
    },
    xs,
    ys,
    xs.length,
    h,
  );
  return polys;
}

function winding(polys: Pt[][], x: number, y: number): number {
  let w = 0;
  for (const p of polys)
    for (let i = 0; i < p.length; i++) {
      const [x0, y0] = p[i];
      const [x1, y1] = p[(i + 1) % p.length];
      const side = (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0);
      if (y0 <= y && y1 > y && side > 0) w++;
      else if (y1 <= y && y0 > y && side < 0) w--;
    }
  return w;
}

function inTriangle(p: Pt, a: Pt, b: Pt, c: Pt): boolean {
  const s = (u: Pt, v: Pt) => (v[0] - u[0]) * (p[1] - u[1]) - (p[0] - u[0]) * (v[1] - u[1]);
  const d1 = s(a, b);
  const d2 = s(b, c);
  const d3 = s(c, a);
  return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
}

/**
 * What a canvas stroke `2h` wide with butt ends and miter joins (limit 10) covers, worked out
 * from its definition: each segment's rectangle, and at each join the triangle between the join
 * and the two outer corners, plus the miter's tip where it is within the limit.
 */
function covered(xs: number[], ys: number[], h: number, x: number, y: number): boolean {
  const n = xs.length;
  const normal = (i: number): Pt => {
    const dx = xs[i + 1] - xs[i];
    const dy = ys[i + 1] - ys[i];
    const l = Math.hypot(dx, dy);
    return [-dy / l, dx / l];
  };
  for (let i = 0; i + 1 < n; i++) {
    const dx = xs[i + 1] - xs[i];
    const dy = ys[i + 1] - ys[i];
    const l = Math.hypot(dx, dy);
    const t = ((x - xs[i]) * dx + (y - ys[i]) * dy) / l;
    const d = ((x - xs[i]) * -dy + (y - ys[i]) * dx) / l;
    if (t >= 0 && t <= l && Math.abs(d) <= h) return true;
  }
  for (let i = 1; i + 1 < n; i++) {
    const a = normal(i - 1);
    const b = normal(i);
    const turn = a[0] * b[1] - a[1] * b[0];
    if (turn === 0) continue;
    const s = turn < 0 ? 1 : -1;
    const p: Pt = [xs[i], ys[i]];
    const c0: Pt = [p[0] + s * h * a[0], p[1] + s * h * a[1]];
    const c1: Pt = [p[0] + s * h * b[0], p[1] + s * h * b[1]];
    if (inTriangle([x, y], p, c0, c1)) return true;
    const cos = a[0] * b[0] + a[1] * b[1];
    if ((1 + cos) / 2 >= 1 / 100) {
      const k = (s * h) / (1 + cos);
      const tip: Pt = [p[0] + (a[0] + b[0]) * k, p[1] + (a[1] + b[1]) * k];
      if (inTriangle([x, y], c0, tip, c1)) return true;
    }
  }
  return false;
}

describe('outline of a wide value line', () => {
  let seed = 11;
  const rnd = () => ((seed = (seed * 16807) % 2147483647) - 1) / 2147483646;
  const lines: [string, number[], number[], number][] = [
    ['two points', [0, 7], [3, 5], 0.75],
    ['smooth', [0, 7, 14, 21, 28, 35], [10, 10.4, 11.2, 11.5, 11.3, 10.6], 0.75],
    ['straight on', [0, 5, 10, 15], [2, 4, 6, 8], 0.75],
    // Spikes whose miters pass the limit, and short segments between sharp turns, where the
    // inner offset edges cross beyond half a segment.
    ['spikes past the miter limit', [0, 1, 2, 3, 4, 5], [0, 40, 0, 40, 0, 40], 0.75],
    ['sharp turns on short segments', [0, 1.5, 2, 3, 3.2, 9], [0, 6, 0.2, 5, 0, 1], 0.8],
    ['wide', [0, 3, 6, 9, 12], [0, 4, 1, 6, 2], 3],
    ['wide over short steps', [0, 1, 2, 3, 4, 5, 6], [0, 2, 0.5, 2.5, 0, 1.8, 0.2], 2],
    ['random walk', [...Array(60).keys()].map((i) => i * 2.5), [...Array(60)].map(() => 30 * rnd()), 0.75],
  ];

  it.each(lines)('%s: covers what the stroke covers', (_name, xs, ys, h) => {
    const polys = outlineOf(xs, ys, h);
    const x0 = Math.min(...xs) - 3 * h;
    const x1 = Math.max(...xs) + 3 * h;
    const y0 = Math.min(...ys) - 12 * h;
    const y1 = Math.max(...ys) + 12 * h;
    let inside = 0;
    for (let k = 0; k < 20_000; k++) {
      const x = x0 + (x1 - x0) * rnd();
      const y = y0 + (y1 - y0) * rnd();
      const want = covered(xs, ys, h, x, y);
      if (want) inside++;
      expect([x, y, winding(polys, x, y) !== 0]).toEqual([x, y, want]);
    }
    expect(inside).toBeGreaterThan(100);
  });
});

describe('wide value lines on the plot', () => {
  const L = barChartLayout({
    width: 400,
    height: 300,
    view: { first: 0, count: 20 },
    lo: 0,
    hi: 10,
    scale: { log: false, axisLeft: false },
    polish: { marginTop: 0, marginBottom: 0 },
  });
  const values = Float64Array.from({ length: 20 }, (_, i) => (i === 8 ? NaN : 5 + 4 * Math.sin(i)));

  /** A recording context stroking with the canvas defaults, or with the given join. */
  function ctxWith(join: CanvasLineJoin) {
    const r = recordingContext(true);
    Object.assign(r.ctx, { lineJoin: join, lineCap: 'butt', miterLimit: 10 });
    return r;
  }

  it.each([
    // width, dash, join: filled as an outline, or stroked.
    [1.5, [], 'miter', 'fill'],
    [1, [], 'miter', 'stroke'],
    [1.5, [4, 4], 'miter', 'stroke'],
    [1.5, [], 'round', 'stroke'],
  ] as const)('width %s, dash %o, %s joins: %s', (width, dash, join, how) => {
    const { ctx, ops } = ctxWith(join);
    strokeValues(ctx, L, values, 0, 19, '#35c5d8', width, dash);
    const drawn = ops.filter((o) => o.op === 'fill' || o.op === 'stroke');
    expect(drawn.map((o) => [o.op, o.op === 'fill' ? o.fill : o.stroke])).toEqual([[how, '#35c5d8']]);
    // Filled: one closed outline per stretch between gaps; the fill style is left as it was.
    if (how === 'fill') {
      expect(ops.filter((o) => o.op === 'moveTo')).toHaveLength(2);
      expect(ops.filter((o) => o.op === 'closePath')).toHaveLength(2);
      expect(String(ctx.fillStyle)).toBe('#000000');
    }
  });
});
