import { describe, expect, it } from 'vitest';
import { barChartLayout, priceToY, type BarChartLayout } from '../layout';
import { strokeValues } from './draw';
import { eachPixelColumn } from './pyramid';
import { recordingContext, type Op } from './recordingContext';

/** The crowded-slot line worked out plainly: every slot of every pixel column visited. */
function reference(
  L: BarChartLayout,
  values: ArrayLike<number>,
  a: number,
  b: number,
  dash: readonly number[],
  map: (v: number) => number,
): [string, number, number][] {
  const out: [string, number, number][] = [];
  const period = dash.length >= 2 ? dash[0] + dash[1] : 0;
  let pen = false;
  let prevY = NaN;
  eachPixelColumn(L, a, Math.min(b, values.length - 1), (px, s, e) => {
    let hi = -Infinity;
    let lo = Infinity;
    for (let i = Math.max(0, s); i < e; i++) {
      if (values[i] > hi) hi = values[i];
      if (values[i] < lo) lo = values[i];
    }
    if (hi === -Infinity) {
      pen = false;
      prevY = NaN;
      return;
    }
    const [y1, y2] = [map(hi), map(lo)];
    const last = values[e - 1];
    const yl = last === last ? map(last) : y2;
    if (period > 0 && (px - L.plotLeft) % period >= dash[0]) {
      pen = false;
      prevY = yl;
      return;
    }
    const x = px + 0.5;
    if (Math.abs(y1 - y2) < 1) out.push([pen ? 'lineTo' : 'moveTo', x, (y1 + y2) / 2]);
    else {
      const from = prevY === prevY && Math.abs(prevY - y1) > Math.abs(prevY - y2) ? y2 : y1;
      out.push([pen ? 'lineTo' : 'moveTo', x, from], ['lineTo', x, from === y1 ? y2 : y1]);
    }
    pen = true;
    prevY = yl;
  });
  return out;
}

const points = (ops: Op[]) =>
  ops.filter((o) => o.op === 'moveTo' || o.op === 'lineTo').map((o) => [o.op, o.args[0], o.args[1]]);

function wave(n: number, gaps: boolean): Float64Array {
  const v = new Float64Array(n);
  for (let i = 0; i < n; i++)
    v[i] = gaps && i % 997 < 40 ? NaN : 100 + 20 * Math.sin(i / 37) + ((i * 7919) % 13) * 0.3;
  return v;
}

describe('value lines over crowded slots', () => {
  it.each([
    ['two slots a pixel', 20_000, { first: 18_000, count: 2_000 }, false, false, [], false],
    ['seventy slots a pixel, gaps', 100_000, { first: 0, count: 100_000 }, false, true, [], false],
    ['log scale, dashed', 50_000, { first: 1_000, count: 30_000 }, true, false, [4, 3], false],
    ['pane scale, view past the start', 10_000, { first: -500, count: 9_000 }, false, true, [], true],
    ['view past the end, dashed', 8_000, { first: 3_000, count: 6_000 }, false, false, [2, 2], false],
  ] as const)('%s: the same points as every slot visited', (_n, n, view, log, gaps, dash, pane) => {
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
    const values = wave(n, gaps);
    const map = pane ? (v: number) => 400 - v : (v: number) => priceToY(L, v);
    const a = Math.max(0, Math.floor(view.first) - 1);
    const b = Math.ceil(view.first + view.count);
    const { ctx, ops } = recordingContext(true);
    strokeValues(ctx, L, values, a, b, '#35c5d8', 1.5, dash, pane ? map : undefined);
    const want = reference(L, values, a, b, dash, map);
    expect(want.length).toBeGreaterThan(100);
    expect(points(ops)).toEqual(want);
    expect(ops.at(-1)).toMatchObject({ op: 'stroke', width: 1, stroke: '#35c5d8' });
  });
});
