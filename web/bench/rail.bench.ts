// The rail's sliders on the whole workstation in headless Chromium (sample: 26 sessions, 3 sets):
// a "Vertical squeeze" step to the repainted frame, a "Coverage" step that rebuilds every column,
// and a one-second drag of 60 events (repaints per frame and prefs writes). A step's figure is its
// work: the input event (React renders and commits the new settings inside it) and the chart's
// repaint, which waits for the next animation frame; the wall time with that wait is printed too.
// Served from source.
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { printReference, recordFigure, recordTimes } from './harness.ts';
import { withBenchPage } from './browserPage.ts';

const SQUEEZE_BUDGET_MS = 8;
const COVERAGE_BUDGET_MS = 24;
const MAX_PREFS_WRITES = 5;

type Step = { work: number[]; wall: number[] };

await withBenchPage(
  { module: '/bench/rail.browser.tsx', plugins: [react(), tailwindcss()], production: true },
  async (page) => {
    type Api = {
      squeeze(w: number, r: number): Promise<Step>;
      coverage(w: number, r: number): Promise<Step>;
      drag(): Promise<{ repaints: number; frames: number; writes: number }>;
      columns(): { sets: string[] }[];
      openSections(): Promise<void>;
    };
    const bench = <T>(f: (a: Api) => Promise<T> | T) =>
      page.evaluate(`(${f.toString()})(window.railBench)`) as Promise<T>;
    await bench((a) => a.openSections());
    const groups = await bench((a) => a.columns());
    const columns = groups.reduce((n, g) => n + g.sets.length, 0);
    const shape = `  ${groups.length} sessions shown, ${columns} columns`;
    const squeeze = await bench((a) => a.squeeze(10, 60));
    recordTimes(
      'rail: "Vertical squeeze" step to the repainted frame',
      SQUEEZE_BUDGET_MS,
      squeeze.work,
      shape,
    );
    printReference('  the same with the wait for the next frame', squeeze.wall);
    const coverage = await bench((a) => a.coverage(5, 40));
    recordTimes('rail: "Coverage" step, every column rebuilt', COVERAGE_BUDGET_MS, coverage.work, shape);
    printReference('  the same with the wait for the next frame', coverage.wall);
    const d = await bench((a) => a.drag());
    recordFigure(
      'rail: 60-event drag, frame repaints per frame',
      d.repaints / Math.max(1, d.frames),
      1,
      '',
      `  ${d.repaints} repaints in ${d.frames} frames`,
    );
    recordFigure('rail: 60-event drag, prefs writes', d.writes, MAX_PREFS_WRITES, '');
  },
);
