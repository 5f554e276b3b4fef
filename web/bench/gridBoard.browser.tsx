// Runs in Chromium: a 3 × 3 grid of nine symbols, 90 weekdays of one-minute bars each shown at
// "5m" with candles, VWAP and Volume, at 1480 × 920. Answers the time to mount the grid and paint
// all nine from loaded results, a gutter drag move to all cells repainted, and a pointer move
// over one chart with all nine in one crosshair group; and one live minute through the IB hub
// to the three cells showing its symbol.
import '../src/index.css';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { gridHubs, putCellSeries } from '../src/data/grid/hubs';
import { groupSessions } from '../src/zevirov/session';
import { ChartGrid } from '../src/grid/ChartGrid';
import { newLayout } from '../src/grid/layout';
import { flushFramePaints } from '../src/bar-chart/component/frames';
import { weekdayBars } from './weekdayBars';

const NAMES = ['ES', 'NQ', 'YM', 'RTY', 'CL', 'GC', 'SI', 'ZB', 'ZN'].map((s) => `${s}.csv`);
const BARS = NAMES.map((_, i) => weekdayBars(90, 1380, 11 + i));

/** Fresh results (new session objects), so nothing derived from an earlier mount is reused. */
function loadResults(): void {
  NAMES.forEach((name, i) =>
    putCellSeries(`csv:${name.toUpperCase()}`, {
      name,
      sessions: groupSessions(BARS[i], {}, 960),
      warnings: [],
    }),
  );
}

function storeLayout(): void {
  const layout = newLayout(3, 3);
  layout.cells.forEach((c, i) => {
    c.feedId = 'csv';
    c.symbol = NAMES[i];
    c.syncGroup = 1;
    c.indicators = [
      { id: 'vwap', type: 'vwap' },
      { id: 'volume', type: 'volume' },
    ] as typeof c.indicators;
  });
  localStorage.setItem('tp:grid:bench', JSON.stringify(layout));
}

const mains = () => [...document.querySelectorAll<HTMLCanvasElement>('canvas[data-layer="main"]')];
const readAll = (layer: string) =>
  document
    .querySelectorAll<HTMLCanvasElement>(`canvas[data-layer="${layer}"]`)
    .forEach((c) => c.width && c.getContext('2d')!.getImageData(1, 1, 1, 1));

const frame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));
/** A task after the current frame's rendering. */
const afterFrame = () =>
  new Promise<void>((r) => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => r();
    ch.port2.postMessage(0);
  });

let host: HTMLDivElement | null = null;
let root: Root | null = null;
function unmount(): void {
  root?.unmount();
  host?.remove();
  root = null;
}

/** Mount to all nine main canvases painted (the cells draw on the next frame). */
async function mountNine(): Promise<number> {
  unmount();
  loadResults();
  storeLayout();
  host = document.createElement('div');
  host.style.cssText = 'position:absolute;inset:0;width:1480px;height:920px';
  document.body.appendChild(host);
  const t0 = performance.now();
  root = createRoot(host);
  flushSync(() => root!.render(<ChartGrid instanceLabel="bench" windowLabel="main" active />));
  // The cells read their series in an effect and paint once laid out.
  for (let i = 0; i < 30 && mains().filter((c) => c.style.width !== '').length < 9; i++) {
    await frame();
    flushFramePaints();
  }
  flushFramePaints();
  readAll('main');
  return performance.now() - t0;
}

async function paintNine(runs: number): Promise<number[]> {
  const out: number[] = [];
  for (let i = 0; i < runs; i++) out.push(await mountNine());
  return out;
}

/** Gutter moves, each to the next frame with every cell resized and repainted. */
async function gutter(warmup: number, runs: number): Promise<number[]> {
  const g = document.querySelector<HTMLElement>('[data-testid="gutter-col-0"]')!;
  const box = g.getBoundingClientRect();
  const ev = (type: string, x: number) =>
    new PointerEvent(type, { clientX: x, clientY: box.top + 100, bubbles: true, pointerId: 7 });
  g.setPointerCapture = () => {};
  g.dispatchEvent(ev('pointerdown', box.left + 3));
  const out: number[] = [];
  for (let i = 0; i < warmup + runs; i++) {
    const before = mains()[0].style.width;
    // The grid applies a move in the next animation frame: timed from the start of that frame
    // (this callback runs first in it), not from the idle wait for it.
    let t0 = 0;
    requestAnimationFrame(() => (t0 = performance.now()));
    g.dispatchEvent(ev('pointermove', box.left + 3 + (i % 2 ? 40 : -40)));
    // Looked at once the frame's layout and size observers have run.
    for (let f = 0; f < 10 && mains()[0].style.width === before; f++) {
      await frame();
      await afterFrame();
    }
    flushFramePaints();
    readAll('main');
    if (i >= warmup) out.push(performance.now() - t0);
  }
  g.dispatchEvent(ev('pointerup', box.left + 3));
  return out;
}

/** Pointer moves over one chart: its crosshair and the eight others of its group. */
function groupMove(warmup: number, runs: number): number[] {
  const wrap = document.querySelector<HTMLElement>('.gl-chart-wrap')!;
  const r = wrap.getBoundingClientRect();
  const out: number[] = [];
  for (let i = 0; i < warmup + runs; i++) {
    const t0 = performance.now();
    flushSync(() =>
      wrap.dispatchEvent(
        new PointerEvent('pointermove', {
          clientX: r.left + 40 + (i % 30) * 7,
          clientY: r.top + 60 + (i % 11) * 5,
          bubbles: true,
          pointerId: 1,
        }),
      ),
    );
    flushFramePaints();
    readAll('crosshair');
    if (i >= warmup) out.push(performance.now() - t0);
  }
  return out;
}

/** Resolves once every cell in `cells` reads `close` as its last close (or after 2 s). */
function closesShown(cells: HTMLElement[], close: number): Promise<void> {
  const want = String(close);
  return new Promise((resolve) => {
    const done = () => cells.every((c) => c.dataset.last === want);
    const mo = new MutationObserver(() => {
      if (!done()) return;
      mo.disconnect();
      clearTimeout(limit);
      resolve();
    });
    const limit = setTimeout(() => {
      mo.disconnect();
      resolve();
    }, 2000);
    cells.forEach((c) => mo.observe(c, { attributes: true, attributeFilter: ['data-last'] }));
  });
}

const pause = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

/**
 * Live minutes through the IB hub: ES (the first series, 90 weekdays) in the first three cells of
 * the board, the six others charting files. Each push is one bar for the forming minute with a
 * new close (every fourth opens the next minute), timed from the hub's `pushBar` to the three
 * cells repainted. Pushes are spaced past the hub's redraw spacing, as live minutes are.
 */
async function liveMinute(warmup: number, runs: number): Promise<number[]> {
  unmount();
  loadResults();
  const layout = newLayout(3, 3);
  layout.cells.forEach((c, i) => {
    c.feedId = i < 3 ? 'ib' : 'csv';
    c.symbol = i < 3 ? 'ES' : NAMES[i];
    c.syncGroup = 1;
    c.indicators = [
      { id: 'vwap', type: 'vwap' },
      { id: 'volume', type: 'volume' },
    ] as typeof c.indicators;
  });
  localStorage.setItem('tp:grid:bench', JSON.stringify(layout));
  localStorage.setItem('tp:grid-feed:bench', 'ib');
  host = document.createElement('div');
  host.style.cssText = 'position:absolute;inset:0;width:1480px;height:920px';
  document.body.appendChild(host);
  root = createRoot(host);
  flushSync(() => root!.render(<ChartGrid instanceLabel="bench" windowLabel="main" active />));
  const hub = gridHubs().ib;
  for (let i = 0; i < 100 && !hub.status('ES').key; i++) await frame();
  const key = hub.status('ES').key;
  if (!key) throw new Error('the IB hub holds no ES entry');
  const history = BARS[0];
  for (const b of history) hub.pushBar(key, b);
  const cells = [...document.querySelectorAll<HTMLElement>('[data-testid="grid-cell"]')].slice(0, 3);
  const last = history[history.length - 1];
  await closesShown(cells, last.close);
  await pause(300);
  let bar = { ...last };
  const out: number[] = [];
  for (let i = 0; i < warmup + runs; i++) {
    const time = i % 4 === 0 ? bar.time + 60_000 : bar.time;
    const close = last.close + 0.25 * (1 + (i % 3));
    bar =
      time === bar.time
        ? {
            ...bar,
            close,
            high: Math.max(bar.high, close),
            low: Math.min(bar.low, close),
            volume: bar.volume + 7,
          }
        : {
            time,
            open: bar.close,
            high: Math.max(bar.close, close),
            low: Math.min(bar.close, close),
            close,
            volume: 40,
          };
    const shown = closesShown(cells, close);
    const t0 = performance.now();
    hub.pushBar(key, bar);
    await shown;
    flushFramePaints();
    readAll('main');
    const t = performance.now() - t0;
    if (cells.some((c) => c.dataset.last !== String(close)))
      throw new Error('a cell did not show the live minute');
    if (i >= warmup) out.push(t);
    await pause(300);
  }
  return out;
}

Object.assign(window, { gridBoard: { paintNine, gutter, groupMove, liveMinute } });
document.body.dataset.ready = '1';
