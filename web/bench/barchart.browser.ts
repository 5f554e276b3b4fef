// Runs in Chromium: paints bar-chart frames of 100,000 one-minute bars and answers per-frame
// times. Frames run in batches of 10 (the page clock steps 0.1 ms); with `raster` each frame
// ends by reading one pixel, which makes the browser rasterise it inside the timing.
// The same candles and volume are drawn with uPlot and lightweight-charts for comparison.

import uPlot from 'uplot';
import {
  CandlestickSeries,
  HistogramSeries,
  createChart,
  type IChartApi,
  type UTCTimestamp,
} from 'lightweight-charts';
import { buildScene, sceneIndicators, type Scene } from '../src/bar-chart/demo/scene';
import { paintChart } from '../src/bar-chart/paint/paintChart';
import { paintCrosshair } from '../src/bar-chart/paint/crosshair';
import { walkBars } from './walkBars';
import type { LevelLine } from '../src/bar-chart/indicators';

const W = 1480;
const H = 920;
const N = 100_000;
const BATCH = 10;
const TF = { id: '1m', label: '1m', kind: 'intraday', minutes: 1 };

const bars = walkBars(N, 7);
const full = sceneIndicators(bars, ['vwap', 'ema9', 'ema21'], ['volume', 'rsi']);
const plain = sceneIndicators(bars, [], ['volume']);
const last = bars[N - 1].close;
const levels: LevelLine[] = [
  { label: 'PDH', price: last + 12, color: '#3a86ff', dash: 'dashed', width: 1 },
  { label: 'PDL', price: last - 14, color: '#3a86ff', dash: 'dashed', width: 1 },
  { label: 'PDC', price: last + 3, color: '#8a8a8a', dash: 'dashed', width: 1 },
  { label: 'OPEN', price: last - 5, color: '#e8b04b', dash: 'dashed', width: 1 },
];

function scene(kind: 'full' | 'plain', count: number): Scene {
  return buildScene(
    {
      bars,
      type: 'candles',
      width: W,
      height: H,
      timeframe: TF,
      overlays: kind === 'full' ? ['vwap', 'ema9', 'ema21'] : [],
      panes: kind === 'full' ? ['volume', 'rsi'] : ['volume'],
      levels: kind === 'full' ? levels : [],
      count,
      zone: 'America/New_York',
      zoneAbbr: 'ET',
    },
    kind === 'full' ? full : plain,
  );
}

function canvas(): CanvasRenderingContext2D {
  const c = document.createElement('canvas');
  c.width = W;
  c.height = H;
  document.body.appendChild(c);
  return c.getContext('2d')!;
}

function batches(
  frame: () => void,
  read: () => void,
  warmup: number,
  runs: number,
  raster: boolean,
): number[] {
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
  return out;
}

function ours(
  kind: 'full' | 'plain',
  count: number,
  warmup: number,
  runs: number,
  raster: boolean,
): number[] {
  const ctx = canvas();
  const s = scene(kind, count);
  const t = batches(
    () => paintChart(ctx, s.input),
    () => ctx.getImageData(0, 0, 1, 1),
    warmup,
    runs,
    raster,
  );
  ctx.canvas.remove();
  return t;
}

function crosshair(warmup: number, runs: number, raster: boolean): number[] {
  const main = canvas();
  const ctx = canvas();
  const s = scene('full', 200);
  paintChart(main, s.input);
  let x = 600;
  const t = batches(
    () => {
      x = x === 600 ? 601 : 600;
      paintCrosshair(ctx, {
        layout: s.layout,
        series: s.series,
        look: s.look,
        precision: s.input.precision,
        timeframe: TF,
        zone: 'America/New_York',
        panes: s.input.panes,
        local: { x, y: 300 },
        group: { price: last, color: '#35c5d8', label: 'NQ' },
      });
    },
    () => ctx.getImageData(0, 0, 1, 1),
    warmup,
    runs,
    raster,
  );
  main.canvas.remove();
  ctx.canvas.remove();
  return t;
}

// uPlot: candles drawn in its draw hook (rectangles batched per colour, as ours), volume as
// its bar paths on a scale that keeps them in the bottom fifth; one synchronous redraw per frame
// through `batch`, which commits at once instead of in a microtask.
function uplotFrames(count: number, warmup: number, runs: number, raster: boolean): number[] {
  const xs = new Float64Array(N);
  const o = new Float64Array(N);
  const h = new Float64Array(N);
  const l = new Float64Array(N);
  const c = new Float64Array(N);
  const v = new Float64Array(N);
  let vmax = 0;
  bars.forEach((b, i) => {
    xs[i] = b.time / 1000;
    o[i] = b.open;
    h[i] = b.high;
    l[i] = b.low;
    c[i] = b.close;
    v[i] = b.volume;
    vmax = Math.max(vmax, b.volume);
  });
  const host = document.createElement('div');
  document.body.appendChild(host);
  const drawCandles = (u: uPlot) => {
    const ctx = u.ctx;
    const [i0, i1] = u.series[0].idxs!;
    const span = Math.max(1, i1 - i0);
    const bw = Math.max(1, Math.min(12, ((0.7 * u.bbox.width) / span) | 0));
    const up: number[] = [];
    const dn: number[] = [];
    for (let i = i0; i <= i1; i++) {
      const x = Math.round(u.valToPos(xs[i], 'x', true));
      const yh = Math.round(u.valToPos(h[i], 'y', true));
      const yl = Math.round(u.valToPos(l[i], 'y', true));
      const yo = Math.round(u.valToPos(o[i], 'y', true));
      const yc = Math.round(u.valToPos(c[i], 'y', true));
      const arr = c[i] >= o[i] ? up : dn;
      arr.push(
        x,
        yh,
        1,
        Math.max(1, yl - yh),
        x - (bw >> 1),
        Math.min(yo, yc),
        bw,
        Math.max(1, Math.abs(yo - yc)),
      );
    }
    ctx.fillStyle = '#00c853';
    for (let k = 0; k < up.length; k += 4) ctx.fillRect(up[k], up[k + 1], up[k + 2], up[k + 3]);
    ctx.fillStyle = '#ff1744';
    for (let k = 0; k < dn.length; k += 4) ctx.fillRect(dn[k], dn[k + 1], dn[k + 2], dn[k + 3]);
  };
  const u = new uPlot(
    {
      width: W,
      height: H,
      pxAlign: 1,
      legend: { show: false },
      cursor: { show: false },
      scales: { x: { time: true }, vol: { range: [0, vmax * 5] } },
      axes: [{}, { side: 1 }],
      series: [
        {},
        { label: 'close', show: true, stroke: 'transparent', width: 0, points: { show: false } },
        {
          label: 'vol',
          scale: 'vol',
          paths: uPlot.paths.bars!({ size: [0.7, 12] }),
          fill: '#00c85388',
          width: 0,
          points: { show: false },
        },
      ],
      hooks: { draw: [drawCandles] },
    },
    [Array.from(xs), Array.from(c), Array.from(v)],
    host,
  );
  u.batch(() => u.setScale('x', { min: xs[N - count] - 30, max: xs[N - 1] + 30 }));
  const t = batches(
    () => u.batch(() => u.redraw(true, true)),
    () => u.ctx.getImageData(0, 0, 1, 1),
    warmup,
    runs,
    raster,
  );
  u.destroy();
  host.remove();
  return t;
}

// lightweight-charts: candlestick and histogram series in two panes; each frame nudges the
// visible range (a full invalidation) and forces the pending paint synchronously through
// takeScreenshot, which also copies the panes into one canvas.
function lwcFrames(count: number, warmup: number, runs: number, raster: boolean): number[] {
  const host = document.createElement('div');
  host.style.width = `${W}px`;
  host.style.height = `${H}px`;
  document.body.appendChild(host);
  const chart: IChartApi = createChart(host, {
    width: W,
    height: H,
    autoSize: false,
    timeScale: { minBarSpacing: 0.001 },
    crosshair: { mode: 2 },
  });
  const cs = chart.addSeries(CandlestickSeries, { priceLineVisible: true, lastValueVisible: true });
  const vs = chart.addSeries(HistogramSeries, { priceFormat: { type: 'volume' } }, 1);
  cs.setData(
    bars.map((b) => ({
      time: (b.time / 1000) as UTCTimestamp,
      open: b.open,
      high: b.high,
      low: b.low,
      close: b.close,
    })),
  );
  vs.setData(
    bars.map((b) => ({
      time: (b.time / 1000) as UTCTimestamp,
      value: b.volume,
      color: b.close >= b.open ? '#00c853' : '#ff1744',
    })),
  );
  chart.panes()[1]?.setHeight(Math.round(0.2 * H));
  let flip = false;
  const frame = () => {
    flip = !flip;
    chart.timeScale().setVisibleLogicalRange({ from: N - count - (flip ? 0.001 : 0), to: N - 1 });
    chart.takeScreenshot();
  };
  const pane = host.querySelector('canvas')!.getContext('2d')!;
  const t = batches(frame, () => pane.getImageData(0, 0, 1, 1), warmup, runs, raster);
  chart.remove();
  host.remove();
  return t;
}

function probe(ov: string[], panes: string[], lv: boolean, count: number, raster: boolean): number[] {
  const ctx = canvas();
  const s = buildScene(
    {
      bars,
      type: 'candles',
      width: W,
      height: H,
      timeframe: TF,
      overlays: ov,
      panes,
      levels: lv ? levels : [],
      count,
    },
    sceneIndicators(bars, ov, panes),
  );
  const t = batches(
    () => paintChart(ctx, s.input),
    () => ctx.getImageData(0, 0, 1, 1),
    3,
    10,
    raster,
  );
  ctx.canvas.remove();
  return t;
}

const api = { ours, crosshair, uplotFrames, lwcFrames, probe };
(window as unknown as { barchart: typeof api }).barchart = api;
document.body.dataset.ready = '1';
