// Runs in Chromium: the whole workstation on the sample session. Times a colour step typed into
// the Background row's picker of the Settings dialog, and a References switch with every
// overlay family on, each from the event to the repainted chart frame; and the References
// panel's own re-render, mounted alone.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import '../src/index.css';
import { Workstation } from '../src/workstation/Workstation';
import { ReferencesPanel, type RefCollapse } from '../src/workstation/references/ReferencesPanel';
import { defaultSettings } from '../src/workstation/settings';
import { DEFAULT_ZEVIROV_SET } from '../src/workstation/constants';
import type { UserLevels } from '../src/workstation/userLevels/useUserLevels';

localStorage.clear();
localStorage.setItem('tp:toured', '1');
const host = document.createElement('div');
document.body.style.margin = '0';
document.body.appendChild(host);
createRoot(host).render(<Workstation />);

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));
/** Resolves after every task queued so far, React's scheduled renders among them. */
function settle(): Promise<void> {
  return new Promise((done) => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => done();
    ch.port2.postMessage(0);
  });
}
async function until<T>(find: () => T | null | undefined, what: string): Promise<T> {
  for (let i = 0; i < 600; i++) {
    const v = find();
    if (v) return v;
    await wait(50);
  }
  throw new Error(`bench page: ${what} never showed`);
}
const button = (name: string) =>
  [...document.querySelectorAll('button')].find(
    (b) => b.getAttribute('aria-label') === name || b.textContent?.trim() === name,
  );

let fills = 0;
function watchFrame(): void {
  const canvas = document.querySelector('canvas[data-layer="frame"]') as HTMLCanvasElement;
  const ctx = canvas.getContext('2d', { alpha: false })!;
  const fill = ctx.fillRect.bind(ctx);
  ctx.fillRect = (x, y, w, h) => {
    fills++;
    fill(x, y, w, h);
  };
}

type Timed = { times: number[]; withBrowser: number[]; unpainted: number; late: number };

/**
 * Times `act(i)` to the chart's frame repaint: at once when React renders the event's update
 * synchronously, else after the tasks that follow it (effects that feed the chart). Also the
 * time up to the next task, for reference.
 */
async function timed(warmup: number, runs: number, act: (i: number) => void): Promise<Timed> {
  const times: number[] = [];
  const withBrowser: number[] = [];
  let unpainted = 0;
  let late = 0;
  for (let i = 0; i < warmup + runs; i++) {
    const before = fills;
    const t0 = performance.now();
    act(i);
    let painted = fills > before ? performance.now() : null;
    // React may finish a discrete update in a microtask, still before the browser renders.
    for (let k = 0; painted === null && k < 5; k++) {
      await Promise.resolve();
      if (fills > before) painted = performance.now();
    }
    if (painted === null && i >= warmup) late++;
    await settle();
    const next = performance.now();
    for (let k = 0; painted === null && k < 20; k++) {
      if (fills > before) painted = performance.now();
      else await settle();
    }
    if (i >= warmup) {
      if (painted === null) unpainted++;
      else times.push(painted - t0);
      withBrowser.push(next - t0);
    }
  }
  return { times, withBrowser, unpainted, late };
}

const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;

async function colorSteps(warmup: number, runs: number): Promise<Timed> {
  (await until(() => button('Settings'), 'the gear')).click();
  const swatch = await until(() => button('Choose background'), 'the Background row');
  swatch.scrollIntoView();
  await wait(100);
  swatch.click();
  const code = await until(
    () => document.querySelector<HTMLInputElement>('input[aria-label="Color code"]'),
    'the colour popover',
  );
  const result = await timed(warmup, runs, (i) => {
    // A drag through dark purples: each step a new colour.
    const c = `#${(0x200000 + ((i * 2654435) % 0x1f1f1f)).toString(16).padStart(6, '0')}`;
    setValue.call(code, c);
    code.dispatchEvent(new Event('input', { bubbles: true }));
  });
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  await settle();
  button('Close')?.click();
  return result;
}

const FAMILIES = [
  'Naked VPOC',
  'Weak References',
  'Poor References',
  'Session High/Low',
  'Single Prints',
  'Low Volume Nodes',
  'Gaps',
  'Prior levels',
  'Cessation',
];

async function referenceSwitches(warmup: number, runs: number): Promise<Timed> {
  // The References section sits in the rail's Tools group.
  if (!document.querySelector('[data-testid="references-panel"]')) {
    const tab = await until(
      () =>
        [...document.querySelectorAll<HTMLButtonElement>('[role="tab"]')].find(
          (b) => b.textContent?.trim() === 'Tools',
        ),
      'the Tools tab',
    );
    tab.click();
    const head = await until(
      () => document.querySelector<HTMLButtonElement>('[data-rail-section="References"] > button'),
      'the References section',
    );
    if (head.getAttribute('aria-expanded') === 'false') head.click();
  }
  const panel = await until(
    () => document.querySelector('[data-testid="references-panel"]'),
    'the References panel',
  );
  const sw = (name: string) =>
    panel.querySelector<HTMLButtonElement>(`[role="switch"][aria-label="${name}"]`)!;
  for (const f of FAMILIES) {
    if (sw(f).getAttribute('aria-checked') !== 'true') sw(f).click();
    await settle();
    // Every set generates.
    const section = sw(f).closest('[data-ref-section]');
    const gen = section ? [...section.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')] : [];
    for (const box of gen.slice(0, 6)) if (!box.checked && !box.disabled) box.click();
    await settle();
  }
  await wait(300);
  return timed(warmup, runs, () => sw('Weak References').click());
}

const SETS = [
  { ...DEFAULT_ZEVIROV_SET, id: 'rth', name: 'RTH' },
  { ...DEFAULT_ZEVIROV_SET, id: 'on', name: 'Overnight', sessionStart: 1080, sessionEnd: 570 },
  { ...DEFAULT_ZEVIROV_SET, id: 'asia', name: 'Asia', sessionStart: 1080, sessionEnd: 180 },
];
const noop = () => {};
const LEVELS: UserLevels = {
  holdLevels: true,
  setHoldLevels: noop,
  carryLevels: true,
  setCarryLevels: noop,
  heldLevels: [],
  setHeldLevels: noop,
  manualLines: Array.from({ length: 12 }, (_, i) => ({
    id: `l${i}`,
    price: 5000 + i,
    color: '#ff9e1b',
    label: `Line ${i}`,
    style: 'solid' as const,
    note: '',
    createdAt: 0,
  })) as unknown as UserLevels['manualLines'],
  setManualLines: noop,
  manualZones: [],
  setManualZones: noop,
  exportLevelSet: async () => {},
  importLevelSetFile: async () => {},
  reload: noop,
};

function panelRenders(warmup: number, runs: number): number[] {
  const box = document.createElement('div');
  box.style.cssText = 'position:absolute;left:0;top:0;width:320px';
  document.body.appendChild(box);
  const root = createRoot(box);
  const ids = SETS.map((s) => s.id);
  const base = {
    ...defaultSettings(),
    zevirovSets: SETS,
    autoRefsOn: true,
    weakRefsOn: true,
    weakGenSets: ids,
    poorRefsOn: true,
    sessionHiLoOn: true,
    singlePrintsOn: true,
    lvnOn: true,
    gapsOn: true,
    priorLevelsOn: true,
    cessationOn: true,
  };
  const collapse: RefCollapse = { collapsed: new Set(), toggle: noop };
  const times: number[] = [];
  for (let i = 0; i < warmup + runs; i++) {
    const s = { ...base, display: { ...base.display, refTextSize: 10 + (i % 20) } };
    const t0 = performance.now();
    flushSync(() =>
      root.render(
        <ReferencesPanel
          settings={s}
          patch={noop}
          levels={LEVELS}
          onImport={noop}
          precision={2}
          collapse={collapse}
        />,
      ),
    );
    if (i >= warmup) times.push(performance.now() - t0);
  }
  root.unmount();
  box.remove();
  return times;
}

const api = { colorSteps, referenceSwitches, panelRenders };
(window as unknown as { settingsBench: typeof api }).settingsBench = api;
void until(() => {
  const c = document.querySelector('canvas[data-layer="frame"]') as HTMLCanvasElement | null;
  return c && c.width > 0 ? c : null;
}, 'the chart').then(async () => {
  await wait(500);
  watchFrame();
  document.body.dataset.ready = '1';
});
