// Runs in Chromium: paints the painter's benchmark scenes frame after frame and
// answers each frame's time in milliseconds.

import { DEFAULT_DISPLAY_OPTIONS } from '../src/zevirov-chart/display';
import { CHART_THEMES } from '../src/zevirov-chart/themes';
import { demoScene, type DemoSceneName } from '../src/zevirov-chart/painter/demoData';
import { paintZevirovChart } from '../src/zevirov-chart/painter/paint';

const WIDTH = 1480;
const HEIGHT = 920;

function frames(name: DemoSceneName, warmup: number, runs: number, raster = false): number[] {
  const canvas = document.createElement('canvas');
  canvas.width = WIDTH;
  canvas.height = HEIGHT;
  document.body.appendChild(canvas);
  const ctx = canvas.getContext('2d')!;
  const s = demoScene(name, WIDTH, HEIGHT);
  const theme = CHART_THEMES.dark;
  const paint = () =>
    paintZevirovChart(
      ctx,
      s.groups,
      DEFAULT_DISPLAY_OPTIONS,
      WIDTH,
      HEIGHT,
      theme,
      s.camera,
      s.pxp,
      1,
      s.references,
      [],
      true,
      s.virginRays,
      s.levelDrawings,
      [],
      s.currentPrice,
    );
  for (let i = 0; i < warmup; i++) paint();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    paint();
    // Reading a pixel makes the browser rasterise the frame now, inside the timing.
    if (raster) ctx.getImageData(0, 0, 1, 1);
    times.push(performance.now() - t0);
  }
  canvas.remove();
  return times;
}

(window as unknown as { painterFrames: typeof frames }).painterFrames = frames;
document.body.dataset.ready = '1';
