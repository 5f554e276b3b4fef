// The stored appearance of a chart cell, its sanitiser and its resolution into painting groups.

import { modeColor } from '../zevirov-chart/colors';
import { CHART_THEMES, themeForMode, type ChartTheme, type ChartThemeId } from '../zevirov-chart/themes';

export type DashName = 'solid' | 'dashed' | 'dotted';

export interface ChartAppearance {
  preset?: ChartThemeId;
  mode?: 'normal' | 'grey';
  bgType?: 'solid' | 'gradient';
  bgColor?: string;
  bgColor2?: string;
  gridH?: boolean;
  gridV?: boolean;
  gridHColor?: string;
  gridVColor?: string;
  crosshairColor?: string;
  crosshairDash?: DashName;
  candleBody?: boolean;
  candleBorders?: boolean;
  candleWick?: boolean;
  bodyUp?: string;
  bodyDown?: string;
  borderUp?: string;
  borderDown?: string;
  wickUp?: string;
  wickDown?: string;
  candleByPrevClose?: boolean;
  scaleLog?: boolean;
  pricePrecision?: number;
  priceAuto?: boolean;
  lastPriceLine?: boolean;
  lastPriceColor?: string;
  lastPriceWidth?: number;
  lastPriceStyle?: DashName;
  marginTop?: number;
  marginBottom?: number;
  showLegend?: boolean;
  showIndicatorTags?: boolean;
  showOhlc?: boolean;
  clock?: '24h' | '12h';
  axisSide?: 'left' | 'right';
  dateFmt?: 'mdy' | 'dmy' | 'iso';
  watermark?: boolean;
  watermarkOpacity?: number;
  futureBars?: number;
}

export interface BarChartPreset {
  id: ChartThemeId;
  label: string;
}

export const BAR_CHART_PRESETS: readonly BarChartPreset[] = Object.freeze([
  { id: 'dark', label: 'Dark' },
  { id: 'calm', label: 'Calm' },
  { id: 'cb', label: 'Colorblind' },
]);

type Field =
  | { kind: 'enum'; values: readonly string[] }
  | { kind: 'bool' }
  | { kind: 'color' }
  | { kind: 'num'; min: number; max: number; int?: boolean };

const DASHES = ['solid', 'dashed', 'dotted'] as const;
const bool: Field = { kind: 'bool' };
const color: Field = { kind: 'color' };

const FIELDS: Record<keyof ChartAppearance, Field> = {
  preset: { kind: 'enum', values: ['dark', 'calm', 'cb'] },
  mode: { kind: 'enum', values: ['normal', 'grey'] },
  bgType: { kind: 'enum', values: ['solid', 'gradient'] },
  bgColor: color,
  bgColor2: color,
  gridH: bool,
  gridV: bool,
  gridHColor: color,
  gridVColor: color,
  crosshairColor: color,
  crosshairDash: { kind: 'enum', values: DASHES },
  candleBody: bool,
  candleBorders: bool,
  candleWick: bool,
  bodyUp: color,
  bodyDown: color,
  borderUp: color,
  borderDown: color,
  wickUp: color,
  wickDown: color,
  candleByPrevClose: bool,
  scaleLog: bool,
  pricePrecision: { kind: 'num', min: 0, max: 8, int: true },
  priceAuto: bool,
  lastPriceLine: bool,
  lastPriceColor: color,
  lastPriceWidth: { kind: 'num', min: 1, max: 4 },
  lastPriceStyle: { kind: 'enum', values: DASHES },
  marginTop: { kind: 'num', min: 0, max: 40 },
  marginBottom: { kind: 'num', min: 0, max: 40 },
  showLegend: bool,
  showIndicatorTags: bool,
  showOhlc: bool,
  clock: { kind: 'enum', values: ['24h', '12h'] },
  axisSide: { kind: 'enum', values: ['left', 'right'] },
  dateFmt: { kind: 'enum', values: ['mdy', 'dmy', 'iso'] },
  watermark: bool,
  watermarkOpacity: { kind: 'num', min: 0, max: 50 },
  futureBars: { kind: 'num', min: 0, max: 200, int: true },
};

/** Keeps the fields of the right type, rounded and clamped where numeric; nothing when none is left. */
export function sanitizeAppearance(value: unknown): ChartAppearance | undefined {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const src = value as Record<string, unknown>;
  const out: Record<string, unknown> = {};
  for (const [key, field] of Object.entries(FIELDS) as [keyof ChartAppearance, Field][]) {
    const v = src[key];
    if (v === undefined) continue;
    switch (field.kind) {
      case 'enum':
        if (typeof v === 'string' && field.values.includes(v)) out[key] = v;
        break;
      case 'bool':
        if (typeof v === 'boolean') out[key] = v;
        break;
      case 'color':
        if (typeof v === 'string' && v.trim() !== '') out[key] = v;
        break;
      case 'num':
        if (typeof v === 'number' && Number.isFinite(v)) {
          const n = field.int ? Math.round(v) : v;
          out[key] = Math.max(field.min, Math.min(field.max, n));
        }
        break;
    }
  }
  return Object.keys(out).length > 0 ? (out as ChartAppearance) : undefined;
}

export function resolvePreset(id: unknown): ChartTheme {
  return typeof id === 'string' && Object.hasOwn(CHART_THEMES, id)
    ? CHART_THEMES[id as ChartThemeId]
    : CHART_THEMES.dark;
}

export interface CanvasLook {
  bgType: 'solid' | 'gradient';
  bgColor: string;
  bgColor2: string;
  gridH: boolean;
  gridV: boolean;
  gridHColor: string;
  gridVColor: string;
  crosshairColor: string;
  crosshairDash: DashName;
}

export interface CandleLook {
  body: boolean;
  borders: boolean;
  wick: boolean;
  bodyUp: string;
  bodyDown: string;
  borderUp: string;
  borderDown: string;
  wickUp: string;
  wickDown: string;
  byPrevClose: boolean;
}

export interface ScaleLook {
  log: boolean;
  precision: number | 'auto';
  lastPrice: boolean;
  lastPriceColor?: string;
  lastPriceWidth: number;
  lastPriceDash: DashName;
  axisLeft: boolean;
}

export interface PolishLook {
  marginTop: number;
  marginBottom: number;
  legend: boolean;
  indicatorTags: boolean;
  ohlc: boolean;
  clock: '24h' | '12h';
  dateFmt: 'mdy' | 'dmy' | 'iso';
  watermark: boolean;
  watermarkOpacity: number;
  futureBars: number;
}

export interface ResolvedAppearance {
  theme: ChartTheme;
  grey: boolean;
  canvas: CanvasLook;
  candles: CandleLook;
  scale: ScaleLook;
  polish: PolishLook;
}

const resolvedCache = new WeakMap<object, ResolvedAppearance>();
let resolvedDefault: ResolvedAppearance | undefined;

/** The same object for the same stored record. */
export function resolveAppearance(stored?: ChartAppearance | null): ResolvedAppearance {
  if (!stored) return (resolvedDefault ??= resolve({}));
  let r = resolvedCache.get(stored);
  if (!r) resolvedCache.set(stored, (r = resolve(stored)));
  return r;
}

function resolve(a: ChartAppearance): ResolvedAppearance {
  const grey = a.mode === 'grey';
  const base = resolvePreset(a.preset);
  const theme = grey ? themeForMode(base, 'grey') : base;
  const c = (v: string) => (grey ? modeColor(v, 'grey') : v);
  const bgColor = a.bgColor ?? base.bg;
  const bodyUp = a.bodyUp ?? base.up;
  const bodyDown = a.bodyDown ?? base.down;
  return {
    theme,
    grey,
    canvas: {
      bgType: a.bgType ?? 'solid',
      bgColor: c(bgColor),
      bgColor2: c(a.bgColor2 ?? bgColor),
      gridH: a.gridH ?? true,
      gridV: a.gridV ?? true,
      gridHColor: c(a.gridHColor ?? base.grid),
      gridVColor: c(a.gridVColor ?? base.grid),
      crosshairColor: c(a.crosshairColor ?? base.textMuted),
      crosshairDash: a.crosshairDash ?? 'dashed',
    },
    candles: {
      body: a.candleBody ?? true,
      borders: a.candleBorders ?? true,
      wick: a.candleWick ?? true,
      bodyUp: c(bodyUp),
      bodyDown: c(bodyDown),
      borderUp: c(a.borderUp ?? bodyUp),
      borderDown: c(a.borderDown ?? bodyDown),
      wickUp: c(a.wickUp ?? bodyUp),
      wickDown: c(a.wickDown ?? bodyDown),
      byPrevClose: a.candleByPrevClose ?? false,
    },
    scale: {
      log: a.scaleLog ?? false,
      precision: a.priceAuto ? 'auto' : (a.pricePrecision ?? 2),
      lastPrice: a.lastPriceLine ?? true,
      ...(a.lastPriceColor !== undefined ? { lastPriceColor: c(a.lastPriceColor) } : {}),
      lastPriceWidth: a.lastPriceWidth ?? 1,
      lastPriceDash: a.lastPriceStyle ?? 'dashed',
      axisLeft: a.axisSide === 'left',
    },
    polish: {
      marginTop: a.marginTop ?? 4,
      marginBottom: a.marginBottom ?? 4,
      legend: a.showLegend ?? true,
      indicatorTags: a.showIndicatorTags ?? true,
      ohlc: a.showOhlc ?? true,
      clock: a.clock ?? '24h',
      dateFmt: a.dateFmt ?? 'mdy',
      watermark: a.watermark ?? false,
      watermarkOpacity: a.watermarkOpacity ?? 8,
      futureBars: a.futureBars ?? 0,
    },
  };
}

/** Chart dash patterns in px; the last-price line's scale with its width. */
export function chartDash(d: DashName): number[] {
  return d === 'dashed' ? [5, 3] : d === 'dotted' ? [1, 3] : [];
}

export function lastPriceDash(d: DashName, w: number): number[] {
  return d === 'dashed' ? [4 * w, 3 * w] : d === 'dotted' ? [w, 2 * w] : [];
}
