// Grey mode reaches the indicator and level colours too: the records are converted once each
// (the same converted record for the same input) rather than colour by colour in every frame.

import { modeColor } from '../../zevirov-chart/colors';
import type { LevelLine, LineStyle, Overlays, PaneValues } from '../indicators';

const cache = new WeakMap<object, object>();

const grey = (s: LineStyle): LineStyle => ({ ...s, color: modeColor(s.color, 'grey') });

function once<T extends object>(v: T, convert: (v: T) => T): T {
  let out = cache.get(v) as T | undefined;
  if (!out) cache.set(v, (out = convert(v)));
  return out;
}

export function greyOverlays(o: Overlays): Overlays {
  return once(o, (o) => ({
    vwap: o.vwap && { ...o.vwap, line: grey(o.vwap.line), band: grey(o.vwap.band) },
    averages: o.averages?.map((m) => ({ ...m, style: grey(m.style) })),
    bands: o.bands?.map((b) => ({
      ...b,
      upperStyle: grey(b.upperStyle),
      lowerStyle: grey(b.lowerStyle),
      basisStyle: grey(b.basisStyle),
    })),
    supertrends: o.supertrends?.map((s) => ({ ...s, up: grey(s.up), down: grey(s.down) })),
  }));
}

export function greyPanes(p: PaneValues): PaneValues {
  return once(p, (p) => ({
    ...p,
    rsi: p.rsi && { ...p.rsi, line: grey(p.rsi.line), guide: grey(p.rsi.guide) },
    stoch: p.stoch && {
      ...p.stoch,
      kStyle: grey(p.stoch.kStyle),
      dStyle: grey(p.stoch.dStyle),
      guide: grey(p.stoch.guide),
    },
    macd: p.macd && { ...p.macd, lineStyle: grey(p.macd.lineStyle), signalStyle: grey(p.macd.signalStyle) },
    atr: p.atr && { ...p.atr, style: grey(p.atr.style) },
  }));
}

export function greyLevels(levels: readonly LevelLine[]): readonly LevelLine[] {
  return once(levels as LevelLine[], (l) => l.map((x) => ({ ...x, color: modeColor(x.color, 'grey') })));
}
