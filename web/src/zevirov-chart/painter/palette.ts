// Colours a column is drawn with, resolved once per style and theme, and the
// letter colour rule.

import type { Level } from '../../zevirov/types';
import type { SetStyle } from '../display';
import type { ChartTheme, TierColors, TierCut } from '../themes';
import { tierCut, volumeTierColor } from '../themes';

export interface Palette {
  scheme: string;
  cLetter: string;
  cSingle: string;
  cOut: string;
  showTpoc: boolean;
  tpocColor: string;
  trailColor: string;
  volTiers: TierColors;
  volCut: TierCut;
  tpoTiers: TierColors;
  tpoCut: TierCut;
  dataTiered: boolean;
  dataTiers: TierColors;
  dataCut: TierCut;
  dataPos: string;
  dataNeg: string;
  cpTiered: boolean;
  cpTiers: TierColors;
  cpCut: TierCut;
  volGamma: number;
}

function s(v: unknown, fallback: string): string {
  return typeof v === 'string' && v !== '' ? v : fallback;
}

function n(v: unknown, fallback: number): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : fallback;
}

function b(v: unknown, fallback: boolean): boolean {
  return typeof v === 'boolean' ? v : fallback;
}

function tiers(high: unknown, mid: unknown, low: unknown, base: TierColors): TierColors {
  return { high: s(high, base.high), mid: s(mid, base.mid), low: s(low, base.low) };
}

function build(st: SetStyle, theme: ChartTheme): Palette {
  const set = tiers(st.cVolHigh, st.cVolMid, st.cVolLow, {
    high: theme.volHigh,
    mid: theme.volMid,
    low: theme.volLow,
  });
  const top = st.tierTopPct;
  const bot = st.tierBotPct;
  const tiered = b(st.tierVolume, false);
  const dataTiered = b(st.dataTiered, tiered);
  const dataTiers = tiers(st.cDataHigh, st.cDataMid, st.cDataLow, set);
  const dataTop = st.dataTierTopPct ?? top;
  const dataBot = st.dataTierBotPct ?? bot;
  return Object.freeze({
    scheme: s(st.tpoColorScheme, 'classic'),
    cLetter: s(st.cLetter, theme.tpoIn),
    cSingle: s(st.cSingle, theme.tpoSingle),
    cOut: s(st.cOut, theme.tpoOut),
    showTpoc: b(st.showTpoc, true),
    tpocColor: s(st.tpocColor, theme.poc),
    trailColor: s(st.tpocTrailColor, theme.dynamicPoc),
    volTiers: set,
    volCut: tierCut(top, bot),
    tpoTiers: tiers(st.cTpoHigh, st.cTpoMid, st.cTpoLow, set),
    tpoCut: tierCut(st.tpoTierTopPct ?? top, st.tpoTierBotPct ?? bot),
    dataTiered,
    dataTiers,
    dataCut: tierCut(dataTop, dataBot),
    dataPos: s(st.cDataPos, '#00c853'),
    dataNeg: s(st.cDataNeg, '#ff1744'),
    // The current period has its own tiers; what it leaves out comes from the set, as for the data.
    cpTiered: b(st.cpTiered, tiered),
    cpTiers: tiers(st.cCpHigh, st.cCpMid, st.cCpLow, set),
    cpCut: tierCut(st.cpTierTopPct ?? top, st.cpTierBotPct ?? bot),
    volGamma: n(st.volGamma, 0.55),
  });
}

const memo = new WeakMap<object, WeakMap<ChartTheme, Palette>>();

/** The column's colours (the same object for the same style and theme). */
export function paletteOf(style: SetStyle, theme: ChartTheme): Palette {
  let byTheme = memo.get(style);
  if (!byTheme) {
    byTheme = new WeakMap();
    memo.set(style, byTheme);
  }
  let p = byTheme.get(theme);
  if (!p) {
    p = build(style, theme);
    byTheme.set(theme, p);
  }
  return p;
}

/**
 * Colour of one letter on a row, first rule that applies: the developing POC
 * colours beat every scheme, so the trader sees where value is forming.
 */
export function letterColor(
  p: Palette,
  level: Pick<Level, 'tpoCount' | 'volume' | 'inValueArea'>,
  letter: string,
  isPocRow: boolean,
  trailLetters: readonly string[] | undefined,
  sortedVolumes: ArrayLike<number>,
): string {
  if (p.showTpoc) {
    if (isPocRow) return p.tpocColor;
    if (trailLetters !== undefined && trailLetters.includes(letter)) return p.trailColor;
  }
  if (p.scheme === 'volume') return volumeTierColor(level.volume, sortedVolumes, p.tpoTiers, p.tpoCut);
  if (p.scheme === 'tovrin') return p.cLetter;
  if (level.tpoCount === 1) return p.cSingle;
  return level.inValueArea ? p.cLetter : p.cOut;
}
