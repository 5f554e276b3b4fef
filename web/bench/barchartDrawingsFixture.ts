// Mixed bar-chart drawings for the benchmarks: over bars of one-minute slots, `n` drawings of
// the line, Fibonacci and shape tools, among them regression channels over every bar and
// freehand strokes of 2,000 points.
import type { BarDrawing, DrawingPoint } from '../src/bar-chart/drawings/contract.ts';
import type { Bar } from '../src/bar-chart/types.ts';

const TOOLS: [string, number][] = [
  ['trendline', 2],
  ['ray', 2],
  ['extended', 2],
  ['infoline', 2],
  ['trendangle', 2],
  ['hline', 1],
  ['hray', 1],
  ['vline', 1],
  ['crossline', 1],
  ['pchannel', 3],
  ['dchannel', 4],
  ['flatchannel', 3],
  ['pitchfork', 3],
  ['schiff', 3],
  ['mschiff', 3],
  ['inpitchfork', 3],
  ['fibretr', 2],
  ['fibext', 3],
  ['fibchannel', 3],
  ['rectangle', 2],
  ['rrect', 3],
  ['ellipse', 2],
  ['circle', 2],
  ['triangle', 3],
  ['arc', 3],
  ['curve', 3],
  ['polyline', 12],
  ['path', 12],
  ['hband', 2],
  ['vband', 2],
];

export interface DrawingsFixture {
  drawings: BarDrawing[];
}

/** `regressions` channels over all bars, `strokes` 2,000-point brushes, the rest mixed. */
export function mixedDrawings(
  bars: readonly Bar[],
  n: number,
  regressions = 10,
  strokes = 10,
  seed = 5,
): BarDrawing[] {
  let s = seed;
  const rnd = () => ((s = (s * 16807) % 2147483647) - 1) / 2147483646;
  const last = bars.length - 1;
  // Most drawings sit over the newest 200 bars, where the default view looks.
  const pt = (): DrawingPoint => {
    const i = Math.max(0, last - Math.floor(rnd() * 200));
    const b = bars[i];
    return { time: b.time, price: b.low + (b.high - b.low) * rnd() + (rnd() - 0.5) * 8 };
  };
  const out: BarDrawing[] = [];
  const style = { color: '#e8b04b', width: 1.5, dash: 'solid' as const };
  for (let k = 0; k < regressions; k++)
    out.push({
      id: `reg${k}`,
      tool: 'regression',
      points: [
        { time: bars[0].time, price: bars[0].close },
        { time: bars[last].time, price: bars[last].close },
      ],
      style: { ...style, color: '#c77dff' },
    });
  for (let k = 0; k < strokes; k++) {
    const start = pt();
    const points: DrawingPoint[] = [];
    for (let j = 0; j < 2000; j++)
      points.push({
        time: start.time - (1999 - j) * 6_000,
        price: start.price + Math.sin(j / 40) * 3 + j * 0.002,
      });
    out.push({
      id: `brush${k}`,
      tool: k % 2 ? 'highlighter' : 'brush',
      points,
      style: { ...style, width: 2 },
    });
  }
  for (let k = out.length; k < n; k++) {
    const [tool, count] = TOOLS[k % TOOLS.length];
    out.push({
      id: `d${k}`,
      tool,
      points: Array.from({ length: count }, pt),
      style: { ...style, dash: k % 3 === 0 ? 'dashed' : 'solid' },
    });
  }
  return out;
}
