// The indicator instances of a cell turned into the values and resolved line styles the painters
// draw, kept up to date from the first changed bar.

import type { DashName, ResolvedAppearance } from '../appearance';
import { barCount, columnsOf, isColumnBars, type BarsInput } from '../columns';
import type {
  AverageOverlay,
  BandOverlay,
  LineStyle,
  Overlays,
  PaneValues,
  SupertrendOverlay,
} from '../indicators';
import {
  indicatorKind,
  indicatorLabel,
  indicatorParam,
  resolveLineStyle,
  type IndicatorInstance,
} from '../indicators/catalog';
import type { DeltaBar } from '../indicators/formulas';
import { firstChangedRecord, IndicatorRuns } from '../indicators/runs';
import { firstChangedBar } from './liveSeries';
import { modeColor } from '../../zevirov-chart/colors';

export { dragPaneDivider } from '../indicators/panes';
export type { DeltaBar, IndicatorInstance };

export function isOverlayType(type: string): boolean {
  return indicatorKind(type) === 'overlay';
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
  const s = resolveLineStyle(i, key, { color, dash, width });
  return look.grey ? { ...s, color: modeColor(s.color, 'grey') } : s;
}

/** A whole positive length, the default for anything else. */
function lengthOf(i: IndicatorInstance, key: string, fallback: number): number {
  const v = indicatorParam(i, key, fallback);
  return Number.isFinite(v) && v >= 1 ? Math.round(v) : fallback;
}

function numberOf(i: IndicatorInstance, key: string, fallback: number): number {
  const v = indicatorParam(i, key, fallback);
  return Number.isFinite(v) ? v : fallback;
}

const EMPTY_DELTAS: readonly DeltaBar[] = Object.freeze([]);

/** The bars and delta bars one chart last computed over, and its running formulas. */
export class IndicatorMemo {
  bars: BarsInput | null = null;
  deltas: readonly DeltaBar[] | null = null;
  runs = new IndicatorRuns();
}

/** Whether any of the indicators reads delta bars. */
const readsDeltas = (list: readonly IndicatorInstance[]) =>
  list.some((i) => i.type === 'volumeDelta' || i.type === 'cvd');

/**
 * Overlay and pane values over the whole bar list; `deltas` (or the function that makes them) is
 * only read when an indicator needs delta bars.
 */
export function indicatorValues(
  bars: BarsInput,
  deltasOrMake: readonly DeltaBar[] | (() => readonly DeltaBar[]),
  list: readonly IndicatorInstance[],
  look: ResolvedAppearance,
  intraday: boolean,
  memo: IndicatorMemo = new IndicatorMemo(),
): { overlays: Overlays; panes: PaneValues } {
  const c = isColumnBars(bars) ? bars.columns : columnsOf(bars);
  const count = barCount(bars);
  const deltas = !readsDeltas(list)
    ? EMPTY_DELTAS
    : typeof deltasOrMake === 'function'
      ? deltasOrMake()
      : deltasOrMake;
  const d = deltas.length === count && count > 0 ? deltas : null;
  const from = memo.bars ? firstChangedBar(memo.bars, bars) : 0;
  const deltaFrom = d && memo.deltas ? firstChangedRecord(memo.deltas, d) : 0;
  const r = memo.runs;
  r.begin(c, from, d, deltaFrom);
  const t = look.theme;
  const averages: AverageOverlay[] = [];
  const bands: BandOverlay[] = [];
  const supertrends: SupertrendOverlay[] = [];
  const overlays: Overlays = { averages, bands, supertrends };
  const panes: PaneValues = {};
  const label = (i: IndicatorInstance, n: number) => indicatorLabel({ ...i, length: n });
  for (const i of list) {
    switch (i.type) {
      case 'vwap':
        if (!overlays.vwap && intraday && count) {
          const col = i.color ?? t.vwap;
          overlays.vwap = {
            ...r.vwap(),
            bands: i.bands ?? [],
            line: styled(i, 'line', look, col, 'solid', 1.6),
            band: styled(i, 'band', look, col, 'dashed', 1),
          };
        }
        break;
      case 'ema':
      case 'sma': {
        const n = lengthOf(i, 'length', 20);
        averages.push({
          label: label(i, n),
          values: i.type === 'ema' ? r.ema(n) : r.sma(n),
          style: styled(i, 'line', look, i.color ?? t.text, 'solid', 1.5),
        });
        break;
      }
      case 'bollinger':
      case 'keltner': {
        const n = lengthOf(i, 'length', 20);
        const mult = numberOf(i, 'mult', 2);
        const b =
          i.type === 'bollinger' ? r.bollinger(n, mult) : r.keltner(n, lengthOf(i, 'atrlen', 10), mult);
        const edge = i.type === 'bollinger' ? '#7aa2ff' : '#3ecf8e';
        bands.push({
          label: label(i, n),
          ...b,
          basisStyle: styled(i, 'basis', look, i.color ?? t.text, 'solid', 1.5),
          upperStyle: styled(i, 'upper', look, edge, 'solid', 1),
          lowerStyle: styled(i, 'lower', look, edge, 'solid', 1),
        });
        break;
      }
      case 'supertrend': {
        const n = lengthOf(i, 'length', 10);
        supertrends.push({
          label: label(i, n),
          ...r.supertrend(n, numberOf(i, 'mult', 3)),
          up: styled(i, 'up', look, '#3ecf8e', 'solid', 1.5),
          down: styled(i, 'down', look, '#e0564f', 'solid', 1.5),
        });
        break;
      }
      default:
        if (count) paneValue(panes, i, r, look);
    }
  }
  r.end();
  memo.bars = bars;
  memo.deltas = d;
  return { overlays, panes };
}

function paneValue(
  panes: PaneValues,
  i: IndicatorInstance,
  r: IndicatorRuns,
  look: ResolvedAppearance,
): void {
  const guide = styled(i, 'guide', look, '#5a6472', 'dashed', 1);
  switch (i.type) {
    case 'volumeDelta':
    case 'cvd':
      panes.volumeDelta ??= r.volumeDelta();
      panes.cvd ??= r.cvd();
      break;
    case 'rsi':
      panes.rsi ??= {
        values: r.rsi(lengthOf(i, 'length', 14)),
        overbought: numberOf(i, 'overbought', 70),
        oversold: numberOf(i, 'oversold', 30),
        line: styled(i, 'line', look, i.color ?? '#e8b04b', 'solid', 1.5),
        guide,
      };
      break;
    case 'stoch':
      panes.stoch ??= {
        ...r.stochastic(lengthOf(i, 'length', 14), lengthOf(i, 'smooth', 3), lengthOf(i, 'dlen', 3)),
        overbought: numberOf(i, 'overbought', 80),
        oversold: numberOf(i, 'oversold', 20),
        kStyle: styled(i, 'k', look, i.color ?? '#35c5d8', 'solid', 1.5),
        dStyle: styled(i, 'd', look, '#e8b04b', 'solid', 1),
        guide,
      };
      break;
    case 'macd':
      panes.macd ??= {
        ...r.macd(lengthOf(i, 'fast', 12), lengthOf(i, 'slow', 26), lengthOf(i, 'signal', 9)),
        lineStyle: styled(i, 'macd', look, i.color ?? '#35c5d8', 'solid', 1.5),
        signalStyle: styled(i, 'signalLine', look, '#e8b04b', 'solid', 1),
      };
      break;
    case 'atr':
      panes.atr ??= {
        values: r.atr(lengthOf(i, 'length', 14)),
        style: styled(i, 'line', look, i.color ?? '#3ecf8e', 'solid', 1.5),
      };
      break;
  }
}
