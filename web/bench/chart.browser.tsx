// Runs in Chromium: mounts the profile chart on 20 sample days and answers
// the time of each hover move and each wheel step, both the event's own work
// and up to the next task (which adds React's deferred renders and often the
// browser's own rendering of the changed canvases), and how often the frame
// canvas was repainted during the moves.

import { createRoot } from 'react-dom/client';
import { DEFAULT_DISPLAY_OPTIONS } from '../src/zevirov-chart/display';
import { sampleGroups, vwapSeries } from '../src/zevirov-chart/component/sampleChart';
import { ZevirovChart } from '../src/zevirov-chart/component/ZevirovChart';

const WIDTH = 1480;
const HEIGHT = 920;

const { groups, profiles } = sampleGroups(20);
const last = profiles[profiles.length - 1];
const vwapView = { byZevirov: new Map(profiles.map((z) => [z, vwapSeries(z)])), color: '#ffa500' };
const references = [
  {
    id: 'ref:vah',
    price: last.vah,
    color: '#3a86ff',
    style: 'dashed',
    label: 'Prior VAH',
    cardLines: ['Prior VAH.'],
  },
  { id: 'auto:vwap', price: last.vwap, color: '#ffa500', label: 'VWAP', cardLines: ['VWAP.'] },
];
const levelDrawings = [{ id: 'd:1', tool: 'hline', points: [{ xf: 0, price: last.val }], color: '#ff9e1b' }];

const host = document.createElement('div');
host.style.cssText = `position:absolute;left:0;top:0;width:${WIDTH}px;height:${HEIGHT}px`;
document.body.style.margin = '0';
document.body.appendChild(host);
createRoot(host).render(
  <ZevirovChart
    camKey="bench"
    datasetKey="sample"
    groups={groups}
    options={DEFAULT_DISPLAY_OPTIONS}
    references={references}
    currentPrice={last.close}
    vwapView={vwapView}
    levelDrawings={levelDrawings}
    onUpdateDrawing={() => {}}
    onHoverPrice={() => {}}
  />,
);

/** Resolves after every task queued so far, React's scheduled renders among them. */
function settle(): Promise<void> {
  return new Promise((done) => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => done();
    ch.port2.postMessage(0);
  });
}

function box(): HTMLElement {
  return host.firstElementChild as HTMLElement;
}

let frameFills = 0;
function watchFrame(): void {
  const canvas = box().querySelector('canvas[data-layer="frame"]') as HTMLCanvasElement;
  const ctx = canvas.getContext('2d', { alpha: false })!;
  const fill = ctx.fillRect.bind(ctx);
  ctx.fillRect = (x, y, w, h) => {
    frameFills++;
    fill(x, y, w, h);
  };
}

async function hoverMoves(
  warmup: number,
  runs: number,
): Promise<{ times: number[]; withBrowser: number[]; frameFills: number }> {
  const el = box();
  const times: number[] = [];
  const move = (i: number) =>
    el.dispatchEvent(
      new PointerEvent('pointermove', {
        bubbles: true,
        pointerId: 1,
        // A sweep over the columns and across the lines.
        clientX: 120 + ((i * 37) % 1200),
        clientY: 60 + ((i * 13) % 800),
      }),
    );
  for (let i = 0; i < warmup; i++) {
    move(i);
    await settle();
  }
  frameFills = 0;
  const withBrowser: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    move(warmup + i);
    times.push(performance.now() - t0);
    await settle();
    withBrowser.push(performance.now() - t0);
  }
  return { times, withBrowser, frameFills };
}

async function wheelSteps(warmup: number, runs: number): Promise<{ times: number[]; withBrowser: number[] }> {
  const el = box();
  const times: number[] = [];
  const withBrowser: number[] = [];
  const step = (i: number) =>
    el.dispatchEvent(
      new WheelEvent('wheel', {
        bubbles: true,
        cancelable: true,
        clientX: 900,
        clientY: 460,
        deltaY: i % 2 ? 100 : -100,
      }),
    );
  for (let i = 0; i < warmup; i++) {
    step(i);
    await settle();
  }
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    step(i);
    times.push(performance.now() - t0);
    await settle();
    withBrowser.push(performance.now() - t0);
  }
  return { times, withBrowser };
}

const api = { hoverMoves, wheelSteps };
(window as unknown as { chartBench: typeof api }).chartBench = api;
const ready = () => {
  if (box()?.querySelector('canvas[data-layer="frame"]')) {
    watchFrame();
    document.body.dataset.ready = '1';
  } else requestAnimationFrame(ready);
};
requestAnimationFrame(ready);
