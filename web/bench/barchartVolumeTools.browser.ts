// Runs in Chromium: paints a bar chart's drawing layer over 124,200 one-minute bars holding 10
// fixed range profiles over 20,000 bars each, 10 anchored VWAPs from 100,000 bars back and 5
// bar-pattern stamps copying 5,000 bars, and times one hit test against all of them. Frames
// run in batches of 10; with `raster` each ends by reading one pixel so it is rasterised.

import { buildScene } from '../src/bar-chart/demo/scene';
import type { BarDrawing } from '../src/bar-chart/drawings/contract';
import { hitDataOf, hitTopDown, plotBounds, projectionOf } from '../src/bar-chart/drawings/interaction';
import { paintDrawings } from '../src/bar-chart/drawings/paint';
import { newDrawing } from '../src/bar-chart/drawings/record';
import { medianBarInterval } from '../src/bar-chart/timeMap';
import { walkBars } from './walkBars';

const W = 1480;
const H = 920;
const N = 124_200;
const BATCH = 10;
const TF = { id: '1m', label: '1m', kind: 'intraday', minutes: 1 };

const bars = walkBars(N, 7);
const interval = medianBarInterval(bars);
const at = (i: number) => ({ time: bars[i].time, price: bars[i].close });

function layer(): BarDrawing[] {
  const list: BarDrawing[] = [];
  for (let k = 0; k < 10; k++) {
    const a = 2000 + k * 10_000;
    list.push(newDrawing('frvp', [at(a), at(a + 20_000)]));
  }
  for (let k = 0; k < 10; k++) list.push(newDrawing('avwap', [at(N - 100_000 + k * 500)]));
  for (let k = 0; k < 5; k++) {
    const a = 10_000 + k * 20_000;
    list.push(newDrawing('barpattern', [at(a), at(a + 5_000), at(a + 8_000)]));
  }
  return list;
}

function frames(count: number, warmup: number, runs: number, raster: boolean, only?: string): number[] {
  const c = document.createElement('canvas');
  c.width = W;
  c.height = H;
  document.body.appendChild(c);
  const ctx = c.getContext('2d')!;
  const scene = buildScene({
    bars,
    type: 'candles',
    width: W,
    height: H,
    timeframe: TF,
    panes: ['volume'],
    count,
  });
  const drawings = layer().filter((d) => !only || d.tool === only);
  const input = {
    ...hitDataOf(bars, interval),
    proj: projectionOf(scene.layout, bars, interval),
    bounds: plotBounds(scene.layout),
    drawings,
    background: '#0a0e17',
    muted: '#8a97ab',
    getImage: () => undefined,
  };
  const frame = () => {
    ctx.clearRect(0, 0, W, H);
    paintDrawings(ctx, input);
  };
  const read = () => ctx.getImageData(0, 0, 1, 1);
  for (let i = 0; i < warmup; i++) {
    frame();
    read();
  }
  const out: number[] = [];
  for (let r = 0; r < runs; r++) {
    const t0 = performance.now();
    for (let k = 0; k < BATCH; k++) {
      frame();
      if (raster) read();
    }
    out.push((performance.now() - t0) / BATCH);
  }
  c.remove();
  return out;
}

/** One hit test at a point that misses every drawing, so each is asked. */
function hits(count: number, warmup: number, runs: number): number[] {
  const scene = buildScene({
    bars,
    type: 'candles',
    width: W,
    height: H,
    timeframe: TF,
    panes: ['volume'],
    count,
  });
  const drawings = layer();
  const proj = projectionOf(scene.layout, bars, interval);
  const bounds = plotBounds(scene.layout);
  const data = hitDataOf(bars, interval);
  const x = bounds.left + 3;
  const y = bounds.top + 2;
  const out: number[] = [];
  for (let r = 0; r < warmup + runs; r++) {
    const t0 = performance.now();
    for (let k = 0; k < 100; k++) hitTopDown(drawings, x + (k % 2), y, proj, bounds, data);
    if (r >= warmup) out.push((performance.now() - t0) / 100);
  }
  return out;
}

const api = { frames, hits };
(window as unknown as { drawings: typeof api }).drawings = api;
document.body.dataset.ready = '1';
