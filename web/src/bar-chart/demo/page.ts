// The bar chart's page: paints the sample session in the type, appearance, overlays and panes
// named by the query (type, tf, ind, panes, look, count, cross, group, levels, join, w, h), under
// a cell header whose type menu, indicator manager and settings panel repaint it.

import '@fontsource/jetbrains-mono/400.css';
import { sampleSessions } from '../../data/sample';
import type { ChartAppearance } from '../appearance';
import type { LevelLine } from '../indicators';
import { paintChart } from '../paint/paintChart';
import { paintCrosshair } from '../paint/crosshair';
import { priceToY } from '../layout';
import type { Bar } from '../types';
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { sanitizeAppearance } from '../appearance';
import { resolveLineStyle, type IndicatorInstance } from '../indicators/catalog';
import { computeSessionLevels, DEFAULT_LEVEL_KEYS } from '../indicators/sessionLevels';
import { CellHeader, type CellState } from './CellHeader';
import { buildScene, bucketBars, sceneIndicatorList } from './scene';
import type { Timeframe } from '../paint/paintChart';

const q = new URLSearchParams(location.search);
const list = (k: string) => (q.get(k) ?? '').split(',').filter(Boolean);
const num = (k: string) => (q.has(k) ? Number(q.get(k)) : undefined);

// A fixed day, so that every run paints the same session.
const sessions = sampleSessions(42, Date.UTC(2026, 5, 19));
const minute: Bar[] = sessions.flatMap((s) => s.bars);

const TIMEFRAMES: Record<string, Timeframe> = {
  '1m': { id: '1m', label: '1m', kind: 'intraday', minutes: 1 },
  '5m': { id: '5m', label: '5m', kind: 'intraday', minutes: 5 },
  '15m': { id: '15m', label: '15m', kind: 'intraday', minutes: 15 },
  '1h': { id: '1h', label: '1h', kind: 'intraday', minutes: 60 },
  '1D': { id: '1D', label: 'D', kind: 'day' },
};

function dailyBars(): Bar[] {
  return sessions
    .filter((s) => s.bars.length > 0)
    .map((s) => {
      const b = s.bars;
      return {
        time: b[0].time,
        open: b[0].open,
        high: Math.max(...b.map((x) => x.high)),
        low: Math.min(...b.map((x) => x.low)),
        close: b[b.length - 1].close,
        volume: b.reduce((a, x) => a + x.volume, 0),
      };
    });
}

/** The session levels of the instance list (the defaults with `levels=1`), as lines. */
function sessionLevels(list: readonly IndicatorInstance[], always: boolean): LevelLine[] {
  const inst = list.find((i) => i.type === 'levels') ?? (always ? { id: 'levels', type: 'levels' } : null);
  if (!inst) return [];
  const keys = inst.levels ?? DEFAULT_LEVEL_KEYS;
  return computeSessionLevels(sessions, null, keys).map((l) => ({
    label: l.label,
    price: l.price,
    ...resolveLineStyle(inst, l.key, { color: l.color, dash: 'dashed', width: 1 }),
  }));
}

const HEAD = 30;
const symbol = q.get('symbol') ?? 'ES';

function paint(state: CellState, width: number, height: number, tf: Timeframe, bars: Bar[]): void {
  const type = state.type;
  const scene = buildScene({
    bars,
    type,
    width,
    height,
    timeframe: tf,
    appearance: state.appearance,
    indicators: state.indicators,
    levels: sessionLevels(state.indicators, q.get('levels') === '1'),
    count: num('count'),
    symbol,
    joinIndex: num('join'),
    zone: 'America/New_York',
    zoneAbbr: 'ET',
  });
  const dpr = window.devicePixelRatio || 1;
  const setup = (id: string) => {
    const c = document.getElementById(id) as HTMLCanvasElement;
    c.width = Math.round(width * dpr);
    c.height = Math.round(height * dpr);
    c.style.width = `${width}px`;
    c.style.height = `${height}px`;
    const ctx = c.getContext('2d')!;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    return ctx;
  };
  paintChart(setup('chart'), scene.input);
  const cross = list('cross').map(Number);
  const groupPrice = num('group');
  const L = scene.layout;
  const crossCtx = setup('cross');
  // Repaints the crosshair layer in place, as pointer moves do.
  const crossAt = (local: { x: number; y: number } | null, group: number | undefined) =>
    paintCrosshair(crossCtx, {
      layout: L,
      series: scene.series,
      look: scene.look,
      precision: scene.input.precision,
      timeframe: tf,
      zone: 'America/New_York',
      panes: scene.input.panes,
      local,
      group: group !== undefined ? { price: group, color: '#35c5d8', label: `NQ ${group.toFixed(2)}` } : null,
    });
  crossAt(cross.length === 2 ? { x: cross[0], y: cross[1] } : null, groupPrice);
  const lastClose = bars.length ? bars[bars.length - 1].close : 0;
  (window as unknown as { __barchart: unknown }).__barchart = {
    type,
    timeAligned: scene.series.timeAligned,
    count: scene.series.count,
    plotLeft: L.plotLeft,
    plotRight: L.plotRight,
    plotTop: L.plotTop,
    plotBottom: L.plotBottom,
    axisBottom: L.axisBottom,
    panes: L.panes,
    lastCloseY: priceToY(L, lastClose),
    log: L.log,
    precision: scene.input.precision,
    state,
    crossAt,
    paints: ++paints,
  };
  document.body.dataset.painted = type;
}
let paints = 0;

async function main(): Promise<void> {
  // With ?draw the drawing page holds the whole window: no static chart, no header of its own
  // whose menus would change a chart that is not shown.
  if (q.has('draw')) return;
  await document.fonts.load('9px "JetBrains Mono"').catch(() => undefined);
  const width = num('w') ?? window.innerWidth;
  const height = (num('h') ?? window.innerHeight) - HEAD;
  const tf = TIMEFRAMES[q.get('tf') ?? '5m'] ?? TIMEFRAMES['5m'];
  const bars = tf.kind === 'day' ? dailyBars() : bucketBars(minute, tf.minutes ?? 1);
  let appearance: ChartAppearance;
  try {
    appearance = q.has('look') ? (JSON.parse(q.get('look')!) as ChartAppearance) : {};
  } catch {
    appearance = {};
  }
  const start: CellState = {
    type: q.get('type') ?? 'candles',
    indicators: sceneIndicatorList(list('ind'), list('panes')),
    appearance: sanitizeAppearance(appearance) ?? {},
  };
  paint(start, width, height, tf, bars);
  const head = document.getElementById('head')!;
  head.style.width = `${width}px`;
  createRoot(head).render(
    createElement(CellHeader, {
      start,
      symbol,
      onState: (s: CellState) => paint(s, width, height, tf, bars),
    }),
  );
}

void main();
