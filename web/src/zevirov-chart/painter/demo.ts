// The painter's page: paints a sample scene chosen by ?scene= on a 1480 × 920 canvas.

import { DEFAULT_DISPLAY_OPTIONS } from '../display';
import { CHART_THEMES } from '../themes';
import { demoScene, type DemoSceneName } from './demoData';
import { paintZevirovChart } from './paint';

const WIDTH = 1480;
const HEIGHT = 920;

function paintScene(name: DemoSceneName): void {
  const canvas = document.getElementById('chart') as HTMLCanvasElement;
  const dpr = window.devicePixelRatio || 1;
  canvas.width = WIDTH * dpr;
  canvas.height = HEIGHT * dpr;
  canvas.style.width = `${WIDTH}px`;
  canvas.style.height = `${HEIGHT}px`;
  const ctx = canvas.getContext('2d')!;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  const s = demoScene(name, WIDTH, HEIGHT);
  paintZevirovChart(
    ctx,
    s.groups,
    DEFAULT_DISPLAY_OPTIONS,
    WIDTH,
    HEIGHT,
    CHART_THEMES.dark,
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
    [],
    null,
    null,
    null,
    null,
    [],
    null,
    s.vwapView,
  );
  document.body.dataset.painted = name;
}

const scene = (new URLSearchParams(location.search).get('scene') ?? 'letters') as DemoSceneName;
paintScene(scene);
