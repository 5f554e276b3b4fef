// Runs in Chromium: the profile chart on 20 sample days with 500 drawings, and the style panel.
// Answers the time of wheel steps (with and without the drawings; until a worker-painted layer
// shows the step), cursor moves (and whether
// they touched the overlay), drag steps of one drawing with the save of the list, and slider
// steps of the style panel.
import { useState } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { DEFAULT_DISPLAY_OPTIONS, type SetStyle } from '../src/zevirov-chart/display';
import { layoutGroups } from '../src/zevirov-chart/layout';
import { sampleGroups } from '../src/zevirov-chart/component/sampleChart';
import { ZevirovChart } from '../src/zevirov-chart/component/ZevirovChart';
import { StylePanel } from '../src/zevirov-chart/style/StylePanel';
import { DEFAULT_SET_STYLE } from '../src/workstation/constants';
import { useDrawings } from '../src/workstation/drawings/useDrawings';
import { benchDrawings } from './drawingsFixture';

const WIDTH = 1180;
const HEIGHT = 920;
const { groups, profiles } = sampleGroups(20);
const layout = layoutGroups(groups, DEFAULT_DISPLAY_OPTIONS);
const lows = profiles.map((p) => p.val);
const highs = profiles.map((p) => p.vah);
const all = benchDrawings(layout, 500, Math.min(...lows), Math.max(...highs));

let show: (on: boolean) => void = () => {};

// The drawings come from the store and go back to it as the workstation keeps them.
localStorage.setItem('cdraw:bench', JSON.stringify(all));
localStorage.setItem('draw:bench', '[]');

function Chart() {
  const [on, setOn] = useState(true);
  const draw = useDrawings({ sym: 'bench', token: 'bench' });
  show = (v) => flushSync(() => setOn(v));
  return (
    <ZevirovChart
      camKey="bench-drawings"
      datasetKey="sample"
      groups={groups}
      options={DEFAULT_DISPLAY_OPTIONS}
      cameraDrawings={on ? draw.cd : []}
      drawTool="cursor"
      selectedDrawingId="cd:0:1"
      onUpdateDrawing={draw.ops.update}
      onSelectDrawing={() => {}}
    />
  );
}

function Panel() {
  const [style, setStyle] = useState<SetStyle>({ ...DEFAULT_SET_STYLE });
  return (
    <StylePanel
      style={style}
      mode="dark"
      onChange={(p) => setStyle((s) => ({ ...s, ...p }))}
      options={{ setColor: '#2f6fdf' }}
    />
  );
}

document.body.style.margin = '0';
const host = document.createElement('div');
host.style.cssText = `position:absolute;left:0;top:0;width:${WIDTH}px;height:${HEIGHT}px`;
document.body.appendChild(host);
const side = document.createElement('div');
side.style.cssText = `position:absolute;left:${WIDTH}px;top:0;width:300px;height:${HEIGHT}px;overflow:auto`;
document.body.appendChild(side);
createRoot(host).render(<Chart />);
createRoot(side).render(<Panel />);

function settle(): Promise<void> {
  return new Promise((done) => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => done();
    ch.port2.postMessage(0);
  });
}

const box = () => host.firstElementChild as HTMLElement;

async function timed(warmup: number, runs: number, act: (i: number) => void) {
  for (let i = 0; i < warmup; i++) {
    act(i);
    await settle();
  }
  const times: number[] = [];
  const withBrowser: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    act(warmup + i);
    times.push(performance.now() - t0);
    await settle();
    withBrowser.push(performance.now() - t0);
  }
  return { times, withBrowser };
}

const api = {
  async wheel(on: boolean, warmup: number, runs: number) {
    show(on);
    await settle();
    return timed(warmup, runs, (i) =>
      box().dispatchEvent(
        new WheelEvent('wheel', {
          bubbles: true,
          cancelable: true,
          clientX: 700,
          clientY: 460,
          deltaY: i % 2 ? 100 : -100,
        }),
      ),
    );
  },
  /** Time from a wheel step until the worker-painted layer shows it; empty when the page paints it. */
  async shown(warmup: number, runs: number) {
    show(true);
    await settle();
    const layer = box().querySelector('canvas[data-painter="worker"]');
    if (!layer) return { times: [] as number[] };
    const caughtUp = () => layer.getAttribute('data-shown') === layer.getAttribute('data-frame');
    const times: number[] = [];
    for (let i = 0; i < warmup + runs; i++) {
      const t0 = performance.now();
      box().dispatchEvent(
        new WheelEvent('wheel', {
          bubbles: true,
          cancelable: true,
          clientX: 700,
          clientY: 460,
          deltaY: i % 2 ? 100 : -100,
        }),
      );
      while (!caughtUp()) await settle();
      if (i >= warmup) times.push(performance.now() - t0);
    }
    return { times };
  },
  async hover(warmup: number, runs: number) {
    show(true);
    await settle();
    const svg = box().querySelector('[data-layer="drawings"]')!;
    let overlayChanges = 0;
    const watch = new MutationObserver((m) => (overlayChanges += m.length));
    const r = await timed(warmup, runs, (i) => {
      if (i === warmup)
        watch.observe(svg, { subtree: true, attributes: true, childList: true, characterData: true });
      box().dispatchEvent(
        new PointerEvent('pointermove', {
          bubbles: true,
          pointerId: 1,
          clientX: 120 + ((i * 37) % 1000),
          clientY: 60 + ((i * 13) % 800),
        }),
      );
    });
    watch.disconnect();
    return { ...r, overlayChanges };
  },
  async drag(warmup: number, runs: number) {
    show(true);
    await settle();
    const hit = box().querySelector('[data-role="selection"] [data-handle="1"]') as SVGElement;
    const r0 = hit.getBoundingClientRect();
    const x = r0.left + r0.width / 2;
    const y = r0.top + r0.height / 2;
    hit.dispatchEvent(
      new PointerEvent('pointerdown', { bubbles: true, pointerId: 2, button: 0, clientX: x, clientY: y }),
    );
    const r = await timed(warmup, runs, (i) =>
      hit.dispatchEvent(
        new PointerEvent('pointermove', {
          bubbles: true,
          pointerId: 2,
          clientX: x + (i % 40),
          clientY: y + (i % 20),
        }),
      ),
    );
    hit.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerId: 2, clientX: x, clientY: y }));
    return r;
  },
  async slider(warmup: number, runs: number) {
    const input = side.querySelector('input[aria-label="Letter size"]') as HTMLInputElement;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    return timed(warmup, runs, (i) => {
      setValue.call(input, String(0.7 + (i % 12) * 0.05));
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
  },
};
(window as unknown as { drawingsBench: typeof api }).drawingsBench = api;
const ready = () => {
  if (
    box()?.querySelector('[data-role="selection"] [data-handle="1"]') &&
    side.querySelector('input[aria-label="Letter size"]')
  )
    document.body.dataset.ready = '1';
  else requestAnimationFrame(ready);
};
requestAnimationFrame(ready);
