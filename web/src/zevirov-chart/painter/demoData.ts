// Sample profiles for the painter's page and its benchmark: the built-in
// sample bars by RTH day, with volume at price made up from each bar so that
// the footprint and delta columns have something to show.

import { sampleDays } from '../../data/sample';
import { cachedZevirov } from '../../zevirov/builder';
import { groupSessions } from '../../zevirov/session';
import type { Bar, VapCell, VapSource, Zevirov } from '../../zevirov/types';
import { NEW_FOOTPRINT_COLUMN, NEW_VOLUME_COLUMN } from '../volumeColumns';
import { layoutGroups, multiViewMargins, type DayGroup } from '../layout';
import { DEFAULT_DISPLAY_OPTIONS, type SetStyle } from '../display';
import { fitAll, fitRecent, type Camera } from '../camera';
import type { LevelDrawing, RayRecord, ReferenceLine, VwapSeries, VwapView } from './types';

const TICK = 0.25;
const RTH = { sessionStartMinuteUtc: 570, sessionEndMinuteUtc: 960, sessionZone: 'America/New_York' };

function hash(n: number): number {
  let t = Math.imul(n ^ (n >>> 15), n | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}

/** Volume at price of each bar: most volume near the close, buyers ahead on up bars. */
function syntheticVap(bars: readonly Bar[], key: string): VapSource {
  const byMinute = new Map<number, VapCell[]>();
  for (const b of bars) {
    const lo = Math.round(b.low / TICK);
    const hi = Math.round(b.high / TICK);
    const c = Math.round(b.close / TICK);
    let total = 0;
    const weights: number[] = [];
    for (let p = lo; p <= hi; p++) {
      const w = 1 / (1 + Math.abs(p - c) * 0.6);
      weights.push(w);
      total += w;
    }
    const up = b.close > b.open ? 1 : b.close < b.open ? -1 : 0;
    const cells: VapCell[] = [];
    for (let p = lo; p <= hi; p++) {
      const v = Math.max(1, Math.round((b.volume * weights[p - lo]) / total));
      const r = hash((b.time / 60_000) * 131 + p);
      const buyShare = Math.min(0.95, Math.max(0.05, 0.5 + 0.18 * up + (r - 0.5) * 0.5));
      const bv = Math.round(v * buyShare);
      cells.push({ p, v, bv, av: v - bv });
    }
    byMinute.set(b.time, cells);
  }
  return { key, at: (t) => byMinute.get(t) };
}

function chartDate(key: string): string {
  return `${Number(key.slice(5, 7))}/${Number(key.slice(8, 10))}/${key.slice(2, 4)}`;
}

export const DEMO_STYLE: SetStyle = Object.freeze({
  showTpo: true,
  tpoColorScheme: 'classic',
  showVolume: true,
  tierVolume: false,
  volumes: [{ ...NEW_VOLUME_COLUMN, tiered: false }],
  showValueArea: true,
  vaFillColor: '#2f6fdf',
  vaFillOpacity: 0.1,
  vaEdgeColor: '#2f6fdf',
  vaEdgeWidth: 0.75,
  showIb: true,
  cIb: '#00c853',
  showOpen: true,
  cOpen: '#00c853',
  showClose: true,
  cClose: '#ff1744',
  showBuyTail: true,
  cBuyTail: '#00c853',
  showSellTail: true,
  cSellTail: '#ff1744',
  showSingles: true,
  cSingles: '#ffff00',
  showPoc: true,
  vpocStyle: 'solid',
  vpocWidth: 1,
  showTpoc: true,
  objectOrder: ['volume', 'tpo'],
  letterScale: 1,
  letterSpacing: 1,
  // Room between the volume column and the letters for the IB bracket and the open dot.
  objectGap: 3,
});

export const FOOTPRINT_STYLE: SetStyle = Object.freeze({
  ...DEMO_STYLE,
  volumes: [
    { ...NEW_VOLUME_COLUMN, tiered: false },
    // Translucent bars keep the white cell numbers readable.
    {
      ...NEW_FOOTPRINT_COLUMN,
      split: '5m',
      cellNumbers: 'bidask',
      cVolPos: 'rgba(0, 200, 83, 0.55)',
      cVolNeg: 'rgba(255, 23, 68, 0.55)',
    },
  ],
  objectOrder: ['volume', 'tpo', 'footprint'],
});

export interface DemoSet {
  groups: DayGroup[];
  profiles: Zevirov[];
}

const cache = new Map<string, DemoSet>();

/** `days` RTH profiles of the sample bars, one day group each, ticks per row as the chart's default 2. */
export function demoGroups(days: number, style: SetStyle = DEMO_STYLE, ticksPerLevel = 2): DemoSet {
  const key = `${days}|${ticksPerLevel}|${style === DEMO_STYLE ? 'd' : style === FOOTPRINT_STYLE ? 'f' : 'x'}`;
  const hit = cache.get(key);
  if (hit && style !== DEMO_STYLE && style !== FOOTPRINT_STYLE) cache.delete(key);
  else if (hit) return hit;
  const bars = sampleDays({ days, startDate: '2026-01-05', seed: 7, basePrice: 5300 });
  const sessions = groupSessions(bars, RTH, 960);
  const groups: DayGroup[] = [];
  const profiles: Zevirov[] = [];
  for (const day of sessions) {
    if (day.bars.length === 0) continue;
    const vap = syntheticVap(day.bars, `demo:${day.key}`);
    const z = cachedZevirov(day.bars, { ...RTH, tickSize: TICK, ticksPerLevel, vap }, 'ES RTH');
    profiles.push(z);
    groups.push({
      label: day.label,
      date: chartDate(day.key),
      cols: [{ zevirov: z, color: '#e8b04b', style, setId: 'rth' }],
    });
  }
  const out = { groups, profiles };
  cache.set(key, out);
  return out;
}

export type DemoSceneName = 'letters' | 'fine' | 'days20' | 'blocks60' | 'footprint20' | 'footprintFit';

export interface DemoScene {
  groups: DayGroup[];
  camera: Camera;
  pxp: number;
  currentPrice: number | null;
  virginRays: RayRecord[];
  references: ReferenceLine[];
  levelDrawings: LevelDrawing[];
  vwapView: VwapView | null;
}

/** Period-end VWAPs of a profile from its per-period row volumes. */
function vwapSeries(z: Zevirov): VwapSeries {
  let pv = 0;
  let v = 0;
  let pv2 = 0;
  const steps: { endTime: number; vwap: number }[] = [];
  const rowPrice = z.config.tickSize * Math.max(1, z.config.ticksPerLevel);
  z.periodVolumes.forEach((p, i) => {
    for (const [row, vol] of p.byTick) {
      const price = row * rowPrice;
      pv += price * vol;
      pv2 += price * price * vol;
      v += vol;
    }
    if (v > 0) steps.push({ endTime: z.periods[i].endTime, vwap: pv / v });
  });
  const current = v > 0 ? pv / v : NaN;
  return { steps, current, sd: v > 0 ? Math.sqrt(Math.max(0, pv2 / v - current * current)) : 0, live: false };
}

const PXP = 40;

/** Camera with `scale` whose view ends at the layout's right end and centres the last profile's range. */
function cameraOnLast(groups: DayGroup[], width: number, height: number, scale: number): Camera {
  const layout = layoutGroups(groups, DEFAULT_DISPLAY_OPTIONS);
  const m = multiViewMargins();
  const last = layout.cols[layout.cols.length - 1].zevirov;
  const plotW = width - m.axis - m.left;
  const mid = (last.rangeHigh + last.rangeLow) / 2;
  return {
    scale,
    tx: m.left + plotW - 24 - layout.totalW * scale,
    ty: m.top + (height - m.top - m.bottom) / 2 + mid * PXP * scale,
  };
}

export function demoScene(name: DemoSceneName, width: number, height: number): DemoScene {
  const m = multiViewMargins();
  const plotW = width - m.axis - m.left;
  let set: DemoSet;
  let camera: Camera;
  if (name === 'blocks60') {
    set = demoGroups(60);
    const fit = fitAll(layoutGroups(set.groups, DEFAULT_DISPLAY_OPTIONS), width, height, PXP, m);
    // Zoomed out past the 3.5-pixel rows, so every column is in blocks.
    camera = cameraOnLast(set.groups, width, height, Math.min(fit.scale, 0.15));
  } else if (name === 'footprint20' || name === 'footprintFit') {
    set = demoGroups(20, FOOTPRINT_STYLE);
    camera =
      name === 'footprint20'
        ? cameraOnLast(set.groups, width, height, 1)
        : fitRecent(layoutGroups(set.groups, DEFAULT_DISPLAY_OPTIONS), width, height, PXP, m);
  } else if (name === 'letters') {
    // One tick per row, zoomed in on the last sessions so the letters read.
    set = demoGroups(4, DEMO_STYLE, 1);
    camera = cameraOnLast(set.groups, width, height, 1.5);
  } else if (name === 'fine') {
    set = demoGroups(3, DEMO_STYLE, 1);
    camera = fitAll(layoutGroups(set.groups, DEFAULT_DISPLAY_OPTIONS), width, height, PXP, m);
  } else {
    set = demoGroups(20);
    const layout = layoutGroups(set.groups, DEFAULT_DISPLAY_OPTIONS);
    camera = cameraOnLast(set.groups, width, height, (0.96 * (plotW - 24)) / layout.totalW);
  }
  const profiles = set.profiles;
  const last = profiles[profiles.length - 1];
  const virginRays: RayRecord[] = [];
  for (let i = Math.max(0, profiles.length - 4); i < profiles.length - 1; i++) {
    const z = profiles[i];
    virginRays.push({
      price: z.vpoc,
      originZevirov: z,
      color: '#35c5d8',
      lineColor: '#35c5d8',
      lineWidth: 1,
      dash: 'dashed',
      label: `nVPOC ${z.vpoc.toFixed(2)}`,
    });
  }
  return {
    groups: set.groups,
    camera,
    pxp: PXP,
    currentPrice: last.close,
    virginRays,
    references: [{ price: last.vah, color: '#3a86ff', style: 'dashed' }],
    levelDrawings: [],
    vwapView:
      name === 'letters'
        ? {
            byZevirov: new Map(profiles.map((z) => [z, vwapSeries(z)])),
            bands: [{ mult: 1, color: '#ffa500' }],
          }
        : null,
  };
}
