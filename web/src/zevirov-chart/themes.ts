// The three built-in chart themes, their mode variants, the shell's colour
// tokens and the volume-tier colour rule.

import { inChartMode, modeColor, type ColorMode } from './colors';

export interface ChartTheme {
  name: string;
  bg: string;
  panel: string;
  border: string;
  grid: string;
  axis: string;
  text: string;
  textMuted: string;
  poc: string;
  dynamicPoc: string;
  vpoc: string;
  vah: string;
  valueAreaFill: string;
  tpoIn: string;
  tpoOut: string;
  tpoSingle: string;
  volumeBar: string;
  volumeBarVa: string;
  volHigh: string;
  volMid: string;
  volLow: string;
  hvn: string;
  vwap: string;
  up: string;
  down: string;
}

export type ChartThemeId = 'dark' | 'calm' | 'cb';
export type ThemeColorKey = Exclude<keyof ChartTheme, 'name'>;

const DARK: ChartTheme = Object.freeze({
  name: 'Dark',
  bg: '#000000',
  panel: '#070707',
  border: '#1c1c1c',
  grid: '#141414',
  axis: '#3a3a3a',
  text: '#ffffff',
  textMuted: '#8a8a8a',
  poc: '#00ff36',
  dynamicPoc: '#ffd700',
  vpoc: '#00d0d0',
  vah: '#3a86ff',
  valueAreaFill: 'rgba(40, 90, 200, 0.10)',
  tpoIn: '#ffffff',
  tpoOut: '#7a7a7a',
  tpoSingle: '#ffff00',
  volumeBar: 'rgba(245, 245, 245, 0.22)',
  volumeBarVa: 'rgba(245, 245, 245, 0.45)',
  volHigh: '#ff0000',
  volMid: '#ff2ea8',
  volLow: '#f0f0f0',
  hvn: '#ff0000',
  vwap: '#ffa500',
  up: '#00c853',
  down: '#ff1744',
});

const CALM: ChartTheme = Object.freeze({
  name: 'Calm',
  bg: '#0a0e17',
  panel: '#111722',
  border: '#1d2737',
  grid: '#161e2b',
  axis: '#2a3647',
  text: '#d6deea',
  textMuted: '#8a97ab',
  poc: '#e8b04b',
  dynamicPoc: '#ffd27a',
  vpoc: '#35c5d8',
  vah: '#7aa2ff',
  valueAreaFill: 'rgba(86, 130, 224, 0.13)',
  tpoIn: '#cbd5e8',
  tpoOut: '#5d6b82',
  tpoSingle: '#f0556f',
  volumeBar: 'rgba(53, 197, 216, 0.30)',
  volumeBarVa: 'rgba(53, 197, 216, 0.55)',
  volHigh: '#e8b04b',
  volMid: '#35c5d8',
  volLow: '#5d6b82',
  hvn: '#e8b04b',
  vwap: '#9d8cff',
  up: '#3ecf8e',
  down: '#f0556f',
});

// Dark with a blue/orange pair wherever dark relies on red against green.
const CB: ChartTheme = Object.freeze({
  ...DARK,
  name: 'CB safe',
  poc: '#3ba6ff',
  volHigh: '#ff9e1b',
  volMid: '#b98cff',
  hvn: '#ff9e1b',
  vwap: '#c77dff',
  up: '#3ba6ff',
  down: '#ff9e1b',
});

export const CHART_THEMES: Readonly<Record<ChartThemeId, ChartTheme>> = Object.freeze({
  dark: DARK,
  calm: CALM,
  cb: CB,
});

export const THEME_COLOR_KEYS: readonly ThemeColorKey[] = Object.freeze(
  (Object.keys(DARK) as (keyof ChartTheme)[]).filter((k): k is ThemeColorKey => k !== 'name'),
);

const themeModes = new WeakMap<ChartTheme, Map<string, ChartTheme>>();

/** The theme as the mode shows it; the same object for the same theme and mode. */
export function themeForMode(theme: ChartTheme, mode: ColorMode | string): ChartTheme {
  return inChartMode(themeModes, theme, mode, (m) => {
    const next = { ...theme };
    for (const key of THEME_COLOR_KEYS) {
      if (typeof theme[key] === 'string') next[key] = modeColor(theme[key], m);
    }
    return Object.freeze(next);
  });
}

const SHELL_SOURCES: readonly (readonly [string, string])[] = [
  ['--color-abyss', DARK.bg],
  ['--color-deck-2', DARK.bg],
  ['--color-deck', DARK.panel],
  ['--color-swell', DARK.border],
  ['--color-mist', DARK.textMuted],
  ['--color-fog', DARK.text],
  ['--color-gold', '#e8b04b'],
  ['--color-brass', '#c8902f'],
  ['--color-sea', '#35c5d8'],
  ['--color-kelp', '#3ecf8e'],
  ['--color-blood', '#f0556f'],
];

const shellByMode = new Map<string, Readonly<Record<string, string>>>();

/** The page's `--color-*` tokens for a shell mode (same object per mode). */
export function shellColorVariables(mode: ColorMode | string): Readonly<Record<string, string>> {
  const m = mode === 'light' || mode === 'grey' ? mode : 'dark';
  let vars = shellByMode.get(m);
  if (!vars) {
    const out: Record<string, string> = {};
    for (const [name, color] of SHELL_SOURCES) out[name] = modeColor(color, m);
    vars = Object.freeze(out);
    shellByMode.set(m, vars);
  }
  return vars;
}

export interface TierColors {
  high: string;
  mid: string;
  low: string;
}

export interface TierCut {
  hi: number;
  lo: number;
}

export const DEFAULT_TIER_CUT: TierCut = Object.freeze({ hi: 0.7, lo: 0.3 });

/**
 * Tier of `value` by the share of `ascending` at or below it. Binary search so
 * that the painter can call it per row without allocating.
 */
export function volumeTierColor(
  value: number,
  ascending: ArrayLike<number>,
  colors: TierColors,
  cut: TierCut = DEFAULT_TIER_CUT,
): string {
  const n = ascending.length;
  if (n === 0) return colors.low;
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (ascending[mid] <= value) lo = mid + 1;
    else hi = mid;
  }
  const frac = lo / n;
  if (frac >= cut.hi) return colors.high;
  if (frac >= cut.lo) return colors.mid;
  return colors.low;
}

const cuts = new Map<string, TierCut>();

function pct(v: unknown): number {
  const n = typeof v === 'number' && Number.isFinite(v) ? v : 30;
  return Math.min(100, Math.max(0, n));
}

/** Cut from the top and bottom tier percentages (30/30 when not numbers). */
export function tierCut(topPct: unknown, bottomPct: unknown): TierCut {
  const top = pct(topPct);
  const bottom = pct(bottomPct);
  const key = `${top}|${bottom}`;
  let cut = cuts.get(key);
  if (!cut) {
    cut = Object.freeze({ hi: Math.max(bottom / 100, 1 - top / 100), lo: bottom / 100 });
    if (cuts.size > 1024) cuts.clear();
    cuts.set(key, cut);
  }
  return cut;
}
