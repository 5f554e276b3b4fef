// The whole workstation in headless Chromium on the sample session: a colour step in the
// Settings dialog's Background row and a References switch with every overlay family on, each
// to the repainted chart; and the References panel's own re-render. Served from source by Vite.
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { printReference, recordTimes } from './harness.ts';
import { withBenchPage } from './browserPage.ts';

const COLOR_BUDGET_MS = 8;
const SWITCH_BUDGET_MS = 12;
const PANEL_BUDGET_MS = 2;

type Timed = { times: number[]; withBrowser: number[]; unpainted: number };
type Api = {
  colorSteps(w: number, r: number): Promise<Timed>;
  referenceSwitches(w: number, r: number): Promise<Timed>;
  panelRenders(w: number, r: number): number[];
};

await withBenchPage(
  { module: '/bench/settingsPanels.browser.tsx', plugins: [react(), tailwindcss()], production: true },
  async (page) => {
    const color = await page.evaluate(
      ([w, r]) => (window as unknown as { settingsBench: Api }).settingsBench.colorSteps(w, r),
      [30, 60] as const,
    );
    const c = recordTimes(
      'settings: colour step on the Background row to the repainted chart',
      COLOR_BUDGET_MS,
      color.times,
      `  steps without a frame repaint ${color.unpainted}`,
    );
    if (color.unpainted > 0) c.ok = false;
    printReference('  the same up to the next task', color.withBrowser);

    const sw = await page.evaluate(
      ([w, r]) => (window as unknown as { settingsBench: Api }).settingsBench.referenceSwitches(w, r),
      [16, 40] as const,
    );
    const s = recordTimes(
      'references: a switch, every family on, to the repainted chart',
      SWITCH_BUDGET_MS,
      sw.times,
      `  switches without a frame repaint ${sw.unpainted}`,
    );
    if (sw.unpainted > 0) s.ok = false;
    printReference('  the same up to the next task', sw.withBrowser);

    const panel = await page.evaluate(
      ([w, r]) => (window as unknown as { settingsBench: Api }).settingsBench.panelRenders(w, r),
      [20, 200] as const,
    );
    recordTimes('references: the panel re-render, every family on', PANEL_BUDGET_MS, panel);
  },
);
