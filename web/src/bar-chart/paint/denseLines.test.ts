import { describe, expect, it } from 'vitest';
import { barChartLayout, priceToY, type BarChartLayout } from '../layout';
import { STRAIGHT, strokeValues } from './draw';
import { paintOverlays } from './overlays';
import { eachPixelColumn } from './pyramid';
import { recordingContext, type Op } from './recordingContext';

type Point = [op: string, x: number, y: number, bend?: 'bend'];

/**
 * The crowded-slot line worked out plainly, every slot of every pixel column visited: a column
 * within one pixel is a point joined to the line's last place in the column before ('bend': it
 * may be left out where it lies on a straight piece); a taller one is a vertical run over its
 * extremes and the previous column's last value.
 */
function reference(
  L: BarChartLayout,
  values: ArrayLike<number>,
  a: number,
  b: number,
  dash: readonly number[],
  map: (v: number) => number,
): Point[] {
  const out: Point[] = [];
  const period = dash.length >= 2 ? dash[0] + dash[1] : 0;
  let pen = false;
  let tall = false;
  let prev: [number, number] = [0, NaN];
  eachPixelColumn(L, a, Math.min(b, values.length - 1), (px, s, e) => {
    let hi = -Infinity;
    let lo = Infinity;
    for (let i = Math.max(0, s); i < e; i++) {
      if (values[i] > hi) hi = values[i];
      if (values[i] < lo) lo = values[i];
    }
    if (hi === -Infinity) {
      pen = false;
      prev = [0, NaN];
      return;
    }
    const [y1, y2] = [map(hi), map(lo)];
    const last = values[e - 1];
    const yl = last === last ? map(last) : y2;
    const x = px + 0.5;
    if (period > 0 && (px - L.plotLeft) % period >= dash[0]) {
      pen = false;
      prev = [x, yl];
      return;
    }
    if (Math.abs(y1 - y2) < 1) {
      const y = (y1 + y2) / 2;
      if (!pen) out.push(['moveTo', x, y]);
      else {
        if (tall) out.push(['moveTo', ...prev]);
        out.push(['lineTo', x, y, 'bend']);
      }
      tall = false;
    } else {
      const ys = pen && prev[1] === prev[1] ? [y1, y2, prev[1]] : [y1, y2];
      out.push(['moveTo', x, Math.min(...ys)], ['lineTo', x, Math.max(...ys)]);
      tall = true;
    }
    pen = true;
    prev = [x, yl];
  });
  return out;
}

/**
 * Checks that `got` is `want` with some bend points left out, each within `STRAIGHT` (along y)
 * of the straight piece drawn across it; answers how many were left out.
 */
function expectStraightened(got: (string | number)[][], want: Point[]): number {
  let j = 0;
  let left: Point[] = [];
  let from: (string | number)[] | null = null;
  for (const w of want) {
    const g = got[j];
    if (g && g[0] === w[0] && g[1] === w[1] && g[2] === w[2]) {
      if (left.length > 0) {
        expect(g[0]).toBe('lineTo');
        const [x0, y0] = [from![1] as number, from![2] as number];
        const slope = ((g[2] as number) - y0) / ((g[1] as number) - x0);
        for (const p of left)
          expect(Math.abs(y0 + slope * (p[1] - x0) - p[2])).toBeLessThanOrEqual(STRAIGHT + 1e-9);
        left = [];
      }
      from = g;
      j++;
    } else {
      expect(w[3], `point ${j} ${JSON.stringify(w)} drawn as ${JSON.stringify(g)}`).toBe('bend');
      left.push(w);
    }
  }
  expect(left).toEqual([]);
  expect(j).toBe(got.length);
  return want.length - got.length;
}

const points = (ops: Op[]) =>
  ops.filter((o) => o.op === 'moveTo' || o.op === 'lineTo').map((o) => [o.op, o.args[0], o.args[1]]);

function wave(n: number, gaps: boolean, smooth: boolean): Float64Array {
  const v = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const calm = smooth && i % 20_000 < 10_000;
    v[i] =
      gaps && i % 997 < 40
        ? NaN
        : calm
          ? 100 + 20 * Math.sin(i / 40_000)
          : 100 + 20 * Math.sin(i / 37) + ((i * 7919) % 13) * 0.3;
  }
  return v;
}

describe('value lines over crowded slots', () => {
  it.each([
    ['two slots a pixel', 20_000, { first: 18_000, count: 2_000 }, false, false, [], false, false],
    ['seventy slots a pixel, gaps', 100_000, { first: 0, count: 100_000 }, false, true, [], false, false],
    [
      'seventy a pixel, gaps, dashed',
      100_000,
      { first: 0, count: 100_000 },
      false,
      true,
      [5, 3],
      false,
      false,
    ],
    [
      'seventy a pixel, smooth stretches',
      100_000,
      { first: 0, count: 100_000 },
      false,
      true,
      [],
      false,
      true,
    ],
    ['log scale, dashed', 50_000, { first: 1_000, count: 30_000 }, true, false, [4, 3], false, false],
    ['log scale, dashed, smooth', 50_000, { first: 1_000, count: 30_000 }, true, false, [4, 3], false, true],
    ['pane scale, view past the start', 10_000, { first: -500, count: 9_000 }, false, true, [], true, true],
    ['view past the end, dashed', 8_000, { first: 3_000, count: 6_000 }, false, false, [2, 2], false, false],
  ] as const)(
    '%s: the points of every slot visited, straight runs shortened',
    (_n, n, view, log, gaps, dash, pane, smooth) => {
      const L = barChartLayout({
        width: 800,
        height: 500,
        view,
        lo: 70,
        hi: 130,
        scale: { log, axisLeft: false },
        polish: { marginTop: 5, marginBottom: 5 },
      });
      expect(L.slotW).toBeLessThan(1);
      const values = wave(n, gaps, smooth);
      const map = pane ? (v: number) => 400 - v : (v: number) => priceToY(L, v);
      const a = Math.max(0, Math.floor(view.first) - 1);
      const b = Math.ceil(view.first + view.count);
      const { ctx, ops } = recordingContext(true);
      strokeValues(ctx, L, values, a, b, '#35c5d8', 1.5, dash, pane ? map : undefined);
      const want = reference(L, values, a, b, dash, map);
      expect(want.length).toBeGreaterThan(100);
      const dropped = expectStraightened(points(ops), want);
      if (smooth) expect(dropped).toBeGreaterThan(want.length / 10);
      expect(ops.at(-1)).toMatchObject({ op: 'stroke', width: 1, stroke: '#35c5d8' });
    },
  );
});

describe('crowded value lines one after another', () => {
  it('each follow their own pixel columns through zooms at the same left edge and pans', () => {
    const values = wave(100_000, true, false);
    for (const view of [
      { first: 0, count: 100_000 },
      { first: 0, count: 40_000 },
      { first: 0, count: 100_000 },
      { first: 0.25, count: 100_000 },
      { first: 0, count: 100_000 },
    ]) {
      const L = barChartLayout({
        width: 800,
        height: 500,
        view,
        lo: 70,
        hi: 130,
        scale: { log: false, axisLeft: false },
        polish: { marginTop: 5, marginBottom: 5 },
      });
      const b = Math.ceil(view.first + view.count);
      const { ctx, ops } = recordingContext(true);
      strokeValues(ctx, L, values, 0, b, '#35c5d8', 1, []);
      expectStraightened(
        points(ops),
        reference(L, values, 0, b, [], (v) => priceToY(L, v)),
      );
    }
  });
});

describe('a σ band filled over crowded slots', () => {
  it('follows each pixel column’s highest upper and lowest lower value, straight runs shortened', () => {
    const n = 60_000;
    const vwap = new Float64Array(n);
    const dev = new Float64Array(n);
    for (let i = 0; i < n; i++) {
      // Smooth stretches and a jagged one, where every column is kept.
      vwap[i] = 100 + 10 * Math.sin(i / 9_000) + (i > 30_000 && i < 36_000 ? ((i * 7919) % 13) * 0.4 : 0);
      dev[i] = 3 + i / 30_000;
    }
    const L = barChartLayout({
      width: 800,
      height: 500,
      view: { first: 0, count: n },
      lo: 80,
      hi: 120,
      scale: { log: false, axisLeft: false },
      polish: { marginTop: 5, marginBottom: 5 },
    });
    const look = { color: '#ffa500', dash: 'solid', width: 1 } as const;
    const { ctx, ops } = recordingContext(true);
    paintOverlays(ctx, L, { vwap: { vwap, dev, bands: [1], line: look, band: look } }, 0, n - 1);
    const fill = ops.findIndex((o) => o.op === 'fill');
    const begin = ops.slice(0, fill).findLastIndex((o) => o.op === 'beginPath');
    const top: Point[] = [];
    const bottom: Point[] = [];
    eachPixelColumn(L, 0, n - 1, (px, s, e) => {
      let hi = -Infinity;
      let lo = Infinity;
      for (let i = s; i < e; i++) {
        hi = Math.max(hi, vwap[i] + dev[i]);
        lo = Math.min(lo, vwap[i] - dev[i]);
      }
      top.push(['lineTo', px + 0.5, priceToY(L, hi), 'bend']);
      bottom.unshift(['lineTo', px + 0.5, priceToY(L, lo), 'bend']);
    });
    for (const chain of [top, bottom]) {
      chain[0] = [chain[0][0], chain[0][1], chain[0][2]];
      chain[chain.length - 1] = chain.at(-1)!.slice(0, 3) as Point;
    }
    top[0][0] = 'moveTo';
    const dropped = expectStraightened(points(ops.slice(begin, fill)), [...top, ...bottom]);
    expect(dropped).toBeGreaterThan(top.length);
    expect(ops[fill - 1].op).toBe('closePath');
    expect(ops[fill]).toMatchObject({ fill: '#ffa500', alpha: 0.05 });
  });
});
