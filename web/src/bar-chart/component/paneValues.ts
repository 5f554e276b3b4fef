// The indicator instances of a cell and their values with resolved styles, and the divider drag
// between panes.

import type { DashName, ResolvedAppearance } from '../appearance';
import { columnsOf } from '../columns';
import * as fx from '../demo/fixtureIndicators';
import { emaRun, rsiRun, smaRun, vwapRun, type Run } from '../demo/resumeIndicators';
import type {
  AverageOverlay,
  BandOverlay,
  LineStyle,
  Overlays,
  PaneValues,
  SupertrendOverlay,
} from '../indicators';
import { modeColor } from '../../zevirov-chart/colors';
import type { Bar } from '../types';
import { firstChanged } from './liveSeries';

export interface IndicatorInstance {
  id: string;
  type: string;
  length?: number;
  params?: Readonly<Record<string, number>>;
  color?: string;
  bands?: readonly number[];
  levels?: readonly string[];
  styles?: Readonly<Record<string, Partial<LineStyle>>>;
}

export interface DeltaBar {
  time: number;
  open: number;
  high: number;
  low: number;
  close: number;
}

const OVERLAY_TYPES = new Set(['vwap', 'ema', 'sma', 'bb', 'kc', 'supertrend', 'levels']);

export function isOverlayType(type: string): boolean {
  return OVERLAY_TYPES.has(type);
}

export function paneIdsOf(list: readonly IndicatorInstance[]): string[] {
  return list.filter((i) => !isOverlayType(i.type)).map((i) => i.type);
}

function styled(
  i: IndicatorInstance,
  key: string,
  look: ResolvedAppearance,
  color: string,
  dash: DashName,
  width: number,
): LineStyle {
  const o = i.styles?.[key] ?? {};
  const s = { color: o.color ?? color, dash: o.dash ?? dash, width: o.width ?? width };
  return look.grey ? { ...s, color: modeColor(s.color, 'grey') } : s;
}

const param = (i: IndicatorInstance, k: string, d: number) => i.params?.[k] ?? d;

/**
 * The last bars and running values one chart computed, so that a changed or appended last bar
 * carries the running formulas on from the first changed bar instead of from the first bar.
 */
export class IndicatorMemo {
  bars: readonly Bar[] | null = null;
  runs = new Map<string, Run>();
}

/** Overlay and pane values over the whole bar list. */
export function indicatorValues(
  bars: readonly Bar[],
  deltas: readonly DeltaBar[],
  list: readonly IndicatorInstance[],
  look: ResolvedAppearance,
  intraday: boolean,
  memo?: IndicatorMemo,
): { overlays: Overlays; panes: PaneValues } {
  const c = columnsOf(bars);
  const changed = memo?.bars ? firstChanged(memo.bars, bars) : 0;
  const kept = new Map<string, Run>();
  const run = (key: string, go: (prev: Run | undefined) => Run): Float64Array[] => {
    const r = kept.get(key) ?? go(memo?.runs.get(key));
    kept.set(key, r);
    return r.out;
  };
  const ema = (close: Float64Array, n: number) => run(`ema:${n}`, (p) => emaRun(close, n, p, changed))[0];
  const t = look.theme;
  const averages: AverageOverlay[] = [];
  const bands: BandOverlay[] = [];
  const supertrends: SupertrendOverlay[] = [];
  const overlays: Overlays = { averages, bands, supertrends };
  const panes: PaneValues = {};
  for (const i of list) {
    const len = i.length;
    switch (i.type) {
      case 'vwap':
        if (!overlays.vwap && intraday && bars.length) {
          const col = i.color ?? t.vwap;
          const [vwap, dev] = run('vwap', (p) => vwapRun(c, p, changed));
          overlays.vwap = {
            vwap,
            dev,
            bands: i.bands ?? [],
            line: styled(i, 'line', look, col, 'solid', 1.6),
            band: styled(i, 'band', look, col, 'dashed', 1),
          };
        }
        break;
      case 'ema':
      case 'sma': {
        const n = len ?? 20;
        const values =
          i.type === 'ema' ? ema(c.close, n) : run(`sma:${n}`, (p) => smaRun(c.close, n, p, changed))[0];
        averages.push({
          label: `${i.type.toUpperCase()} ${n}`,
          values,
          style: styled(i, 'line', look, i.color ?? t.text, 'solid', 1.5),
        });
        break;
      }
      case 'bb':
      case 'kc': {
        const n = len ?? 20;
        const mult = param(i, 'mult', 2);
        let b: { upper: ArrayLike<number>; lower: ArrayLike<number>; basis: ArrayLike<number> };
        if (i.type === 'bb') b = fx.bollinger(c.close, n, mult);
        else {
          const basis = ema(c.close, n);
          const a = fx.atr(c, param(i, 'atrlen', 10));
          b = {
            basis,
            upper: basis.map((v, k) => v + mult * a[k]),
            lower: basis.map((v, k) => v - mult * a[k]),
          };
        }
        const edge = i.type === 'bb' ? '#7aa2ff' : '#3ecf8e';
        bands.push({
          label: `${i.type === 'bb' ? 'BB' : 'KC'} ${n}`,
          ...b,
          basisStyle: styled(i, 'basis', look, i.color ?? t.text, 'solid', 1.5),
          upperStyle: styled(i, 'upper', look, edge, 'solid', 1),
          lowerStyle: styled(i, 'lower', look, edge, 'solid', 1),
        });
        break;
      }
      case 'supertrend': {
        const n = len ?? 10;
        supertrends.push({
          label: `ST ${n}`,
          ...fx.supertrend(c, n, param(i, 'mult', 3)),
          up: styled(i, 'up', look, '#3ecf8e', 'solid', 1.5),
          down: styled(i, 'down', look, '#e0564f', 'solid', 1.5),
        });
        break;
      }
      default:
        if (bars.length) paneValue(panes, i, c, deltas, look, run, changed);
    }
  }
  if (memo) {
    memo.bars = bars;
    memo.runs = kept;
  }
  return { overlays, panes };
}

function paneValue(
  panes: PaneValues,
  i: IndicatorInstance,
  c: ReturnType<typeof columnsOf>,
  deltas: readonly DeltaBar[],
  look: ResolvedAppearance,
  run: (key: string, go: (prev: Run | undefined) => Run) => Float64Array[],
  changed: number,
): void {
  const guide = styled(i, 'guide', look, '#5a6472', 'dashed', 1);
  switch (i.type) {
    case 'volumeDelta':
    case 'cvd': {
      if (panes.volumeDelta) break;
      const d = deltas.length === c.length ? deltas.map((x) => x.close) : Array.from(fx.deltas(c).delta);
      let run = 0;
      panes.volumeDelta = d;
      panes.cvd = d.map((v) => (run += v));
      break;
    }
    case 'rsi':
      panes.rsi ??= {
        values: run(`rsi:${i.length ?? 14}`, (p) => rsiRun(c.close, i.length ?? 14, p, changed))[0],
        overbought: param(i, 'overbought', 70),
        oversold: param(i, 'oversold', 30),
        line: styled(i, 'line', look, i.color ?? '#e8b04b', 'solid', 1.5),
        guide,
      };
      break;
    case 'stoch':
      panes.stoch ??= {
        ...fx.stochastic(c, i.length ?? 14, param(i, 'smooth', 3), param(i, 'dlen', 3)),
        overbought: param(i, 'overbought', 80),
        oversold: param(i, 'oversold', 20),
        kStyle: styled(i, 'k', look, i.color ?? '#35c5d8', 'solid', 1.5),
        dStyle: styled(i, 'd', look, '#e8b04b', 'solid', 1),
        guide,
      };
      break;
    case 'macd':
      panes.macd ??= {
        ...fx.macd(c.close, param(i, 'fast', 12), param(i, 'slow', 26), param(i, 'signal', 9)),
        lineStyle: styled(i, 'macd', look, i.color ?? '#35c5d8', 'solid', 1.5),
        signalStyle: styled(i, 'signalLine', look, '#e8b04b', 'solid', 1),
      };
      break;
    case 'atr':
      panes.atr ??= {
        values: fx.atr(c, i.length ?? 14),
        style: styled(i, 'line', look, i.color ?? '#3ecf8e', 'solid', 1.5),
      };
      break;
  }
}

/**
 * New pane fractions while divider `index` is dragged by `delta` (a fraction of the area): the
 * first divider resizes the first pane against the plot; the others trade between two panes.
 */
export function dragPaneDivider(
  area: number,
  ids: readonly string[],
  snapshot: readonly number[],
  index: number,
  delta: number,
  options: { min: number; maxShare: number; gap: number },
): Record<string, number> {
  const f = snapshot.slice();
  const min = area > 0 ? options.min / area : 0;
  if (index === 0) {
    const others = f.slice(1).reduce((a, b) => a + b, 0);
    const upper = options.maxShare - (options.gap * ids.length) / Math.max(1, area) - others;
    f[0] = Math.max(min, Math.min(Math.max(min, upper), f[0] - delta));
  } else if (index < f.length) {
    const both = f[index - 1] + f[index];
    f[index - 1] = Math.max(min, Math.min(both - min, f[index - 1] + delta));
    f[index] = both - f[index - 1];
  }
  const out: Record<string, number> = {};
  ids.forEach((id, k) => (out[id] = f[k]));
  return out;
}
