// Runs in Chromium: the whole workstation on the sample (26 sessions, 3 sets) with the rail open,
// and the time from a rail slider's change reaching the settings to the repainted chart frame.
import { createRoot } from 'react-dom/client';
import '../src/index.css';
import { RAIL_COLLAPSE_MARKER } from '../src/state/keys';
import { ToastStack } from '../src/shell/ui';
import { Workstation } from '../src/workstation/Workstation';

localStorage.clear();
localStorage.setItem('tp:toured', '1');
// Past the one-time reset of the open sections: the first run's own sections hold.
localStorage.setItem(RAIL_COLLAPSE_MARKER, '1');

let prefsWrites = 0;
const setItem = Storage.prototype.setItem;
Storage.prototype.setItem = function (key: string, value: string) {
  if (key === 'tp:prefs') prefsWrites++;
  return setItem.call(this, key, value);
};

const host = document.createElement('div');
host.id = 'root';
document.body.style.margin = '0';
document.body.appendChild(host);
createRoot(host).render(
  <ToastStack>
    <Workstation />
  </ToastStack>,
);

/** Resolves after every task queued so far, React's scheduled renders among them. */
function settle(): Promise<void> {
  return new Promise((done) => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => done();
    ch.port2.postMessage(0);
  });
}
const frame = () => new Promise<number>((done) => requestAnimationFrame(() => done(performance.now())));
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// Each repaint of the frame canvas is a burst of fills; the last fill's time ends a step.
let lastFill = 0;
let firstFill = 0;
let bursts = 0;
function watchFrame(canvas: HTMLCanvasElement): void {
  const ctx = canvas.getContext('2d')!;
  const fill = ctx.fillRect.bind(ctx);
  ctx.fillRect = (x, y, w, h) => {
    const now = performance.now();
    if (now - lastFill > 4) {
      bursts++;
      firstFill = now;
    }
    lastFill = now;
    fill(x, y, w, h);
  };
}

function slider(label: string): HTMLInputElement {
  const el = document.querySelector(`input[type="range"][aria-label="${label}"]`) as HTMLInputElement | null;
  if (!el) throw new Error(`no slider ${label}`);
  return el;
}

function setRange(el: HTMLInputElement, value: number): void {
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  set.call(el, String(value));
  el.dispatchEvent(new Event('input', { bubbles: true }));
}

/**
 * One change of the slider: the work of its input event (React's render and commit of the new
 * settings run inside it) plus the chart's repaint, which waits for the next animation frame;
 * and, for reference, the wall time from the event to the end of that repaint.
 */
async function step(label: string, value: number): Promise<{ work: number; wall: number }> {
  await frame();
  await frame();
  const before = lastFill;
  const start = performance.now();
  setRange(slider(label), value);
  const handled = performance.now() - start;
  for (let i = 0; i < 50 && lastFill === before; i++) await settle();
  await settle();
  if (lastFill === before) throw new Error(`${label}: the frame was not repainted`);
  // A repaint that ran inside the event is in its time already.
  const handledAt = start + handled;
  return { work: handled + Math.max(0, lastFill - Math.max(firstFill, handledAt)), wall: lastFill - start };
}

async function steps(
  label: string,
  values: (i: number) => number,
  warmup: number,
  runs: number,
): Promise<{ work: number[]; wall: number[] }> {
  const work: number[] = [];
  const wall: number[] = [];
  for (let i = 0; i < warmup + runs; i++) {
    const t = await step(label, values(i));
    if (i >= warmup) {
      work.push(t.work);
      wall.push(t.wall);
    }
  }
  return { work, wall };
}

/** 60 slider events over one second: how many repaints, frames and prefs writes it cost. */
async function drag(label: string): Promise<{ repaints: number; frames: number; writes: number }> {
  await sleep(400);
  const startBursts = bursts;
  const startWrites = prefsWrites;
  let frames = 0;
  let dragging = true;
  const tick = () => {
    if (!dragging) return;
    frames++;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  const el = slider(label);
  for (let i = 0; i < 60; i++) {
    setRange(el, ((i % 14) + 1) * 5);
    await sleep(1000 / 60);
  }
  dragging = false;
  // The last value lands and the record is written once the changes pause.
  await sleep(600);
  return { repaints: bursts - startBursts, frames, writes: prefsWrites - startWrites };
}

/** Opens the rail's sections the steps use. */
async function openSections(): Promise<void> {
  for (const title of ['Compression', 'Zevirov defaults']) {
    const b = document.querySelector(`[data-rail-section="${title}"] > button`) as HTMLButtonElement | null;
    if (b?.getAttribute('aria-expanded') === 'false') b.click();
  }
  for (let i = 0; i < 20 && !document.querySelector('input[aria-label="Value area coverage percent"]'); i++)
    await settle();
}

const api = {
  openSections,
  squeeze: (w: number, r: number) => steps('Vertical squeeze', (i) => (i % 2 ? 35 : 30), w, r),
  coverage: (w: number, r: number) => steps('Value area coverage percent', (i) => (i % 2 ? 80 : 60), w, r),
  drag: () => drag('Vertical squeeze'),
  columns: () =>
    JSON.parse(document.querySelector('[data-view-groups]')?.getAttribute('data-view-groups') ?? '[]'),
};
(window as unknown as { railBench: typeof api }).railBench = api;

const ready = () => {
  const canvas = document.querySelector('canvas[data-layer="frame"]') as HTMLCanvasElement | null;
  if (canvas && canvas.width > 0 && document.querySelector('[data-rail-section="Compression"]')) {
    watchFrame(canvas);
    document.body.dataset.ready = '1';
  } else requestAnimationFrame(ready);
};
requestAnimationFrame(ready);
