// Runs in Chromium: mounts the interactive bar chart on 124,200 one-minute bars (90 weekdays)
// with candles, VWAP and two σ bands, EMA 9 and 21, Volume and RSI at 1480 × 920, and nine small
// charts of one crosshair group; answers per-step times. With `raster` each step ends by reading
// one pixel of each painted layer, which makes the browser rasterise it inside the timing.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { resolveAppearance } from '../src/bar-chart/appearance';
import { BarChart } from '../src/bar-chart/component/BarChart';
import { flushFramePaints } from '../src/bar-chart/component/frames';
import {
  IndicatorMemo,
  indicatorValues,
  type IndicatorInstance,
} from '../src/bar-chart/component/paneValues';
import { LiveSeries } from '../src/bar-chart/component/liveSeries';
import { buildScene } from '../src/bar-chart/demo/scene';
import { paintChart } from '../src/bar-chart/paint/paintChart';
import { visiblePriceRange } from '../src/bar-chart/transforms';
import { defaultViewport } from '../src/bar-chart/viewport';
import type { Bar } from '../src/bar-chart/types';
import { weekdayBars } from './weekdayBars';

const TF = { id: '1m', label: '1m', kind: 'intraday', minutes: 1 };
const INDICATORS: IndicatorInstance[] = [
  { id: 'vwap', type: 'vwap', bands: [1, 2] },
  { id: 'ema-1', type: 'ema', length: 9 },
  { id: 'ema-2', type: 'ema', length: 21 },
  { id: 'volume', type: 'volume' },
  { id: 'rsi', type: 'rsi' },
];
const bars = weekdayBars(90, 1380, 11);

function host(w: number, h: number, left = 0, top = 0): HTMLDivElement {
  const d = document.createElement('div');
  d.style.cssText = `position:absolute;left:${left}px;top:${top}px;width:${w}px;height:${h}px`;
  document.body.appendChild(d);
  return d;
}

function mount(el: HTMLDivElement, props: { bars: readonly Bar[]; cellId: string; syncGroup: number }) {
  const root = createRoot(el);
  const draw = (b: readonly Bar[]) =>
    flushSync(() =>
      root.render(
        <BarChart
          bars={b}
          cellId={props.cellId}
          symbol="ES"
          syncGroup={props.syncGroup}
          kind="candles"
          tf={TF}
          tz="America/New_York"
          tzAbbr="ET"
          indicators={INDICATORS}
        />,
      ),
    );
  draw(props.bars);
  return { root, draw, wrap: () => el.querySelector('.gl-chart-wrap') as HTMLElement };
}

const read = (el: HTMLElement, layer: string) =>
  (el.querySelector(`canvas[data-layer="${layer}"]`) as HTMLCanvasElement)
    .getContext('2d')!
    .getImageData(1, 1, 1, 1);

function times(step: (i: number) => void, warmup: number, runs: number): number[] {
  for (let i = 0; i < warmup; i++) step(i);
  const out: number[] = [];
  for (let r = 0; r < runs; r++) {
    const t0 = performance.now();
    step(warmup + r);
    out.push(performance.now() - t0);
  }
  return out;
}

const big = mount(host(1480, 920), { bars, cellId: 'big', syncGroup: 0 });

function wheel(warmup: number, runs: number, raster: boolean): number[] {
  const el = big.wrap();
  // A wheel turns under the pointer: the crosshair shows there, and each step repaints it too.
  el.dispatchEvent(new PointerEvent('pointermove', { clientX: 700, clientY: 300, bubbles: true }));
  flushFramePaints();
  return times(
    (i) => {
      flushSync(() =>
        el.dispatchEvent(
          new WheelEvent('wheel', {
            deltaY: i % 2 ? 100 : -100,
            clientX: 700,
            clientY: 300,
            cancelable: true,
          }),
        ),
      );
      if (raster) {
        read(el, 'main');
        read(el, 'crosshair');
      }
    },
    warmup,
    runs,
  );
}

/** Resolves once the chart's view attribute changed, i.e. once the change is committed. */
function committed(el: HTMLElement): Promise<void> {
  return new Promise((resolve) => {
    const mo = new MutationObserver(() => {
      mo.disconnect();
      resolve();
    });
    mo.observe(el, { attributes: true, attributeFilter: ['data-view'] });
  });
}

/** Pointer moves go through React's events, which commit in a task of their own: timed to the commit. */
async function pan(warmup: number, runs: number, raster: boolean): Promise<number[]> {
  const el = big.wrap();
  const ev = (type: string, x: number) =>
    new PointerEvent(type, { clientX: x, clientY: 300, button: 0, bubbles: true, pointerId: 1 });
  el.dispatchEvent(ev('pointerdown', 700));
  const out: number[] = [];
  for (let i = 0; i < warmup + runs; i++) {
    const done = committed(el);
    const t0 = performance.now();
    el.dispatchEvent(ev('pointermove', 1000 + ((i % 20) - 10) * 7));
    await done;
    if (raster) {
      read(el, 'main');
      read(el, 'crosshair');
    }
    if (i >= warmup) out.push(performance.now() - t0);
  }
  el.dispatchEvent(ev('pointerup', 700));
  return out;
}

/** A new array whose last bar changed: the memoised steps alone, then the whole re-render. */
function live(
  warmup: number,
  runs: number,
  raster: boolean,
): { derived: number[]; indicators: number[]; carried: number[]; update: number[] } {
  const look = resolveAppearance();
  const next = (i: number) => {
    const b = bars.slice();
    const l = b[b.length - 1];
    b[b.length - 1] = { ...l, close: l.close + (i % 2 ? 0.25 : -0.25), volume: l.volume + i };
    return b;
  };
  const ls = new LiveSeries();
  ls.update('candles', bars);
  const derived = times(
    (i) => {
      const b = next(i);
      const s = ls.update('candles', b).series;
      visiblePriceRange(s, defaultViewport(s.count), b);
    },
    warmup,
    runs,
  );
  const indicators = times((i) => indicatorValues(next(i), [], INDICATORS, look, true), warmup, runs);
  const memo = new IndicatorMemo();
  indicatorValues(bars, [], INDICATORS, look, true, memo);
  const carried = times((i) => indicatorValues(next(i), [], INDICATORS, look, true, memo), warmup, runs);
  const el = big.wrap();
  const update = times(
    (i) => {
      big.draw(next(i));
      if (raster) read(el, 'main');
    },
    warmup,
    runs,
  );
  return { derived, indicators, carried, update };
}

// Nine 490 × 300 charts in one group: a pointer move over one paints all nine crosshair layers.
const grid = Array.from({ length: 9 }, (_, k) =>
  mount(host(490, 300, (k % 3) * 490, 920 + Math.floor(k / 3) * 300), {
    bars,
    cellId: `g${k}`,
    syncGroup: 1,
  }),
);

function groupMove(warmup: number, runs: number, raster: boolean): number[] {
  const el = grid[4].wrap();
  const r = el.getBoundingClientRect();
  return times(
    (i) => {
      el.dispatchEvent(
        new PointerEvent('pointermove', {
          clientX: r.left + 100 + (i % 50) * 5,
          clientY: r.top + 80 + (i % 30),
          bubbles: true,
        }),
      );
      flushFramePaints();
      if (raster) for (const g of grid) read(g.wrap(), 'crosshair');
    },
    warmup,
    runs,
  );
}

/**
 * The painters alone, for comparison: the big chart's scene at its opening view on a bare canvas
 * of the same size, one frame per step (no component, no React).
 */
function painters(warmup: number, runs: number, raster: boolean): number[] {
  const c = document.createElement('canvas');
  c.width = 1480;
  c.height = 920;
  c.style.cssText = 'position:absolute;left:0;top:1820px';
  document.body.appendChild(c);
  const ctx = c.getContext('2d')!;
  const s = buildScene({
    bars,
    type: 'candles',
    width: 1480,
    height: 920,
    timeframe: TF,
    indicators: INDICATORS,
    zone: 'America/New_York',
    zoneAbbr: 'ET',
  });
  const out = times(
    () => {
      paintChart(ctx, s.input);
      if (raster) ctx.getImageData(1, 1, 1, 1);
    },
    warmup,
    runs,
  );
  c.remove();
  return out;
}

(window as unknown as { barChartComponent: unknown }).barChartComponent = {
  wheel,
  pan,
  live,
  groupMove,
  painters,
};
document.body.dataset.ready = '1';
