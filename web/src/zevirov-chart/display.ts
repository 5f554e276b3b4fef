// Chart-wide display options, the profile style the chart reads, and the small
// rules derived from them (text sizes, current-price line, close mark price).

import type { Zevirov } from '../zevirov/types';
import { inSessionWindow } from '../zevirov/session';
import { inChartMode, modeColor, parseColor, simpleLuminance, type ColorMode } from './colors';

export type TpoColorScheme = 'tovrin' | 'classic' | 'volume';
export type DateAxis = 'top' | 'bottom' | 'both';
export type LineStyle = 'solid' | 'dashed' | 'dotted';

export interface DisplayOptions {
  showLetters: boolean;
  showVolume: boolean;
  blockMode: boolean;
  showValueArea: boolean;
  showInitialBalance: boolean;
  tierVolume: boolean;
  showVolumeNumbers: boolean;
  showHalfback: boolean;
  showMarkers: boolean;
  showTpoc: boolean;
  showVpoc: boolean;
  showExpanded: boolean;
  showOvernight: boolean;
  showCurrentPeriodVolume: boolean;
  proportionalZoom: boolean;
  vScale: number;
  tickMult: number;
  tpoColorScheme: TpoColorScheme | string;
  refTextSize: number;
  priceAxisScale: number;
  priceAxisDense: boolean;
  dateAxis?: DateAxis | string;
  priceAxisColor?: string;
  refTextFixed?: boolean;
  drawTextSize?: number;
  drawTextFixed?: boolean;
  crosshairVertical?: boolean;
  measureSide?: string;
  measurePlace?: string;
  currentPriceLineColor?: string;
  currentPriceLineWidth?: number;
  currentPriceLineStyle?: LineStyle | string;
  currentPriceLineHidden?: boolean;
}

export const DEFAULT_DISPLAY_OPTIONS: Readonly<DisplayOptions> = Object.freeze({
  showLetters: true,
  showVolume: true,
  blockMode: false,
  showValueArea: true,
  showInitialBalance: true,
  tierVolume: false,
  showVolumeNumbers: true,
  showHalfback: false,
  showMarkers: false,
  showTpoc: true,
  showVpoc: false,
  showExpanded: false,
  showOvernight: true,
  showCurrentPeriodVolume: true,
  proportionalZoom: false,
  vScale: 1,
  tickMult: 1,
  tpoColorScheme: 'tovrin',
  refTextSize: 12,
  priceAxisScale: 1,
  priceAxisDense: false,
});

/**
 * The profile-set style keys this area reads. The complete record, with its
 * own defaults and editor, belongs to the style panel; every key is optional
 * here because stored styles predate many of them.
 */
export interface SetStyle {
  showVolume?: boolean;
  tierVolume?: boolean;
  showValueArea?: boolean;
  tpoColorScheme?: TpoColorScheme | string;
  showTpo?: boolean;
  showExpanded?: boolean;
  showCurrentVol?: boolean;
  showData?: boolean;
  dataMode?: 'total' | 'delta' | 'bidask' | string;
  volNumberFull?: boolean;
  showCpData?: boolean;
  cpNumberFull?: boolean;
  cVolHigh?: string;
  cVolMid?: string;
  cVolLow?: string;
  tierTopPct?: number;
  tierBotPct?: number;
  vaEdgeColor?: string;
  vaEdgeWidth?: number;
  vaFillColor?: string;
  vaFillOpacity?: number;
  volGamma?: number;
  volWidth?: number;
  volMode?: string;
  bidAskLayout?: string;
  cVolPos?: string;
  cVolNeg?: string;
  mirrorVolume?: boolean;
  volumes?: readonly Partial<Record<string, unknown>>[];
  showPoc?: boolean;
  letterScale?: number;
  letterSpacing?: number;
  blockMode?: boolean;
  objectGap?: number;
  objectOrder?: readonly string[];
  showIb?: boolean;
  cIb?: string;
  showOpen?: boolean;
  cOpen?: string;
  showClose?: boolean;
  cClose?: string;
  showBuyTail?: boolean;
  cBuyTail?: string;
  showSellTail?: boolean;
  cSellTail?: string;
  showSingles?: boolean;
  cSingles?: string;
  showHalfback?: boolean;
  cHalfback?: string;
  expandHalfback?: boolean;
  [key: string]: unknown;
}

export const DEFAULT_OBJECT_ORDER = Object.freeze([
  'data',
  'volume',
  'footprint',
  'tpo',
  'cp',
  'cpdata',
  'expanded',
] as const);

export type SegmentKind = (typeof DEFAULT_OBJECT_ORDER)[number];

/** Style of a column that carries none. */
export const FALLBACK_SET_STYLE: Readonly<SetStyle> = Object.freeze({
  showVolume: true,
  tierVolume: true,
  showValueArea: false,
  tpoColorScheme: 'classic',
  showTpo: true,
  showExpanded: false,
  showCurrentVol: false,
  showData: false,
  volNumberFull: false,
  showCpData: false,
  cpNumberFull: false,
  cVolHigh: '#ff0000',
  cVolMid: '#ff2ea8',
  cVolLow: '#f0f0f0',
  vaEdgeColor: '#2f6fdf',
  vaEdgeWidth: 1,
  vaFillColor: '#2f6fdf',
  vaFillOpacity: 0.12,
  volGamma: 0.55,
  volWidth: 1,
  showPoc: false,
  letterScale: 1,
  blockMode: false,
  objectGap: 1,
  letterSpacing: 1,
  mirrorVolume: false,
  objectOrder: DEFAULT_OBJECT_ORDER,
  showIb: false,
  cIb: '#00c853',
  showOpen: false,
  cOpen: '#00c853',
  showClose: false,
  cClose: '#00c853',
  showBuyTail: false,
  cBuyTail: '#00c853',
  showSellTail: false,
  cSellTail: '#ff1744',
  showSingles: false,
  cSingles: '#ffff00',
  showHalfback: false,
  cHalfback: '#ffffff',
  expandHalfback: false,
});

/** The colour keys of a style that follow the chart mode. */
const STYLE_COLOR_KEYS = [
  'cVolHigh',
  'cVolMid',
  'cVolLow',
  'cLetter',
  'cSingle',
  'cOut',
  'vaEdgeColor',
  'vaFillColor',
  'cIb',
  'cOpen',
  'cClose',
  'cBuyTail',
  'cSellTail',
  'cSingles',
  'cHalfback',
  'vpocColor',
  'tpocColor',
  'tpocTrailColor',
  'tpocLineColor',
  'cVolPos',
  'cVolNeg',
  'cDataHigh',
  'cDataMid',
  'cDataLow',
  'cDataPos',
  'cDataNeg',
  'cCpHigh',
  'cCpMid',
  'cCpLow',
  'cTpoHigh',
  'cTpoMid',
  'cTpoLow',
] as const;

/** The colour keys of a volume column that follow the chart mode. */
const VOLUME_COLOR_KEYS = [
  'cVolPos',
  'cVolNeg',
  'cHigh',
  'cMid',
  'cLow',
  'cVol',
  'cellNumberColor',
  'pocColor',
  'cellPosColor',
  'cellNegColor',
] as const;

function withModeColors<T extends Record<string, unknown>>(
  rec: T,
  keys: readonly string[],
  mode: ColorMode,
): T {
  const out: Record<string, unknown> = { ...rec };
  for (const k of keys) {
    const c = rec[k];
    if (typeof c === 'string') out[k] = modeColor(c, mode);
  }
  return out as T;
}

const stylesByMode = new WeakMap<SetStyle, Map<ColorMode, SetStyle>>();

/**
 * The style as the chart mode draws it: in light and grey modes its colours and those of its
 * volume columns pass through the mode's colour change; in dark mode the style itself. The same
 * object for the same style and mode.
 */
export function styleForMode(style: SetStyle, mode: ColorMode | string): SetStyle {
  return inChartMode(stylesByMode, style, mode, (m) => {
    const out = withModeColors(style, STYLE_COLOR_KEYS, m);
    if (Array.isArray(style.volumes)) {
      out.volumes = style.volumes.map((c) =>
        c && typeof c === 'object' ? withModeColors(c, VOLUME_COLOR_KEYS, m) : c,
      );
    }
    return out;
  });
}

const fallbackByOptions = new WeakMap<object, Readonly<SetStyle>>();

/**
 * The style a column is drawn with: its own, or the fallback with the chart's
 * volume, tiering, value-area and scheme switches. One object per options
 * record, so per-style memories keep hitting frame after frame.
 */
export function effectiveStyle(
  style: SetStyle | null | undefined,
  options?: Partial<DisplayOptions>,
): SetStyle {
  if (style) return style;
  if (!options) return FALLBACK_SET_STYLE;
  let out = fallbackByOptions.get(options);
  if (!out) {
    out = Object.freeze({
      ...FALLBACK_SET_STYLE,
      showVolume: options.showVolume ?? FALLBACK_SET_STYLE.showVolume,
      tierVolume: options.tierVolume ?? FALLBACK_SET_STYLE.tierVolume,
      showValueArea: options.showValueArea ?? FALLBACK_SET_STYLE.showValueArea,
      tpoColorScheme: options.tpoColorScheme ?? 'classic',
    });
    fallbackByOptions.set(options, out);
  }
  return out;
}

function finite(v: unknown): number | undefined {
  return typeof v === 'number' && Number.isFinite(v) ? v : undefined;
}

/** Size of drawing and reference texts at the camera scale. */
export function referenceTextSize(options: Partial<DisplayOptions> | undefined, scale: number): number {
  const base = finite(options?.drawTextSize) || finite(options?.refTextSize) || 12;
  return Math.max(1, base * (options?.drawTextFixed ? 1 : scale));
}

/** Size of ray labels: the same rule over `refTextSize` and `refTextFixed`. */
export function labelTextSize(options: Partial<DisplayOptions> | undefined, scale: number): number {
  const base = finite(options?.refTextSize) || 12;
  return Math.max(1, base * (options?.refTextFixed ? 1 : scale));
}

export interface CurrentPriceLine {
  color: string;
  width: number;
  dash: readonly number[];
  hidden: boolean;
  /** Text colour inside the line's axis box. */
  textColor: string;
}

const priceLines = new WeakMap<object, CurrentPriceLine>();
const NO_DASH: readonly number[] = Object.freeze([]);

export function currentPriceLine(options: Partial<DisplayOptions> | undefined): CurrentPriceLine {
  const key = options ?? DEFAULT_DISPLAY_OPTIONS;
  let line = priceLines.get(key);
  if (line) return line;
  const color =
    typeof key.currentPriceLineColor === 'string' && key.currentPriceLineColor
      ? key.currentPriceLineColor
      : '#e8b04b';
  const w = finite(key.currentPriceLineWidth);
  const width = w === undefined ? 1.5 : Math.min(4, Math.max(1, w));
  const style = key.currentPriceLineStyle;
  const dash =
    style === 'dashed'
      ? Object.freeze([4 * width, 3 * width])
      : style === 'dotted'
        ? Object.freeze([width, 2 * width])
        : NO_DASH;
  const isHex = color.trim().startsWith('#') && parseColor(color) !== null;
  const textColor = !isHex || simpleLuminance(color) > 0.5 ? '#1a1a1a' : '#ffffff';
  line = Object.freeze({ color, width, dash, hidden: !!key.currentPriceLineHidden, textColor });
  priceLines.set(key, line);
  return line;
}

/** Compact volume: millions with 2 decimals and "M", thousands with 1 and "K", else whole. */
export function compactVolume(v: number): string {
  const a = Math.abs(v);
  if (a >= 1_000_000) return `${(v / 1_000_000).toFixed(2)}M`;
  if (a >= 1_000) return `${(v / 1_000).toFixed(1)}K`;
  return String(Math.round(v));
}

export interface LivePriceContext {
  composite: boolean;
  currentPrice: number | null | undefined;
  now: number;
}

const LIVE_GRACE_MS = 90_000;

/**
 * Price of a profile's close mark: the live price while this session is still
 * forming, so the mark does not lag behind the price line.
 */
export function closeOrLivePrice(profile: Zevirov, ctx: LivePriceContext): number {
  const price = ctx.currentPrice;
  if (ctx.composite || typeof price !== 'number' || !Number.isFinite(price)) return profile.close;
  const last = profile.periods[profile.periods.length - 1];
  if (!last || ctx.now - last.endTime > LIVE_GRACE_MS) return profile.close;
  const { sessionStartMinuteUtc: start, sessionEndMinuteUtc: end, sessionZone } = profile.config;
  if (
    typeof start === 'number' &&
    typeof end === 'number' &&
    !inSessionWindow(ctx.now, start, end, sessionZone)
  ) {
    return profile.close;
  }
  return price;
}
