// The indicator catalog, the parameters of each type, the stored instance list and its repair.

import type { DashName } from '../appearance';
import type { LineStyle } from '../indicators';
import { normalizeLevelKeys, SessionLevel } from './sessionLevels';

export type IndicatorKind = 'overlay' | 'pane';

export interface IndicatorType {
  type: string;
  label: string;
  short: string;
  kind: IndicatorKind;
  multi: boolean;
  defaultLength?: number;
  hint?: string;
}

export const IndicatorCatalog: readonly IndicatorType[] = Object.freeze([
  {
    type: 'vwap',
    label: 'VWAP',
    short: 'VWAP',
    kind: 'overlay',
    multi: false,
    hint: 'session · σ bands · intraday',
  },
  { type: 'ema', label: 'EMA', short: 'EMA', kind: 'overlay', multi: true, defaultLength: 9 },
  { type: 'sma', label: 'SMA', short: 'SMA', kind: 'overlay', multi: true, defaultLength: 20 },
  {
    type: 'bollinger',
    label: 'Bollinger Bands',
    short: 'BB',
    kind: 'overlay',
    multi: true,
    defaultLength: 20,
  },
  {
    type: 'keltner',
    label: 'Keltner Channels',
    short: 'KC',
    kind: 'overlay',
    multi: true,
    defaultLength: 20,
    hint: 'EMA basis ± mult × ATR',
  },
  {
    type: 'supertrend',
    label: 'Supertrend',
    short: 'ST',
    kind: 'overlay',
    multi: true,
    defaultLength: 10,
    hint: 'ATR flip-line · trend colour',
  },
  {
    type: 'levels',
    label: 'Session levels',
    short: 'Levels',
    kind: 'overlay',
    multi: false,
    hint: 'prior-day / overnight / open / IB · intraday',
  },
  {
    type: 'volume',
    label: 'Volume',
    short: 'Vol',
    kind: 'pane',
    multi: false,
    hint: 'per-bar volume columns',
  },
  {
    type: 'volumeDelta',
    label: 'Volume delta',
    short: 'Δ vol',
    kind: 'pane',
    multi: false,
    hint: 'histogram · approx (no bid/ask)',
  },
  {
    type: 'cvd',
    label: 'Cumulative delta (CVD)',
    short: 'CVD',
    kind: 'pane',
    multi: false,
    hint: 'running total · approx',
  },
  {
    type: 'rsi',
    label: 'RSI',
    short: 'RSI',
    kind: 'pane',
    multi: false,
    hint: 'Wilder · overbought / oversold',
  },
  {
    type: 'stoch',
    label: 'Stochastic',
    short: 'Stoch',
    kind: 'pane',
    multi: false,
    hint: '%K / %D · 80 / 20',
  },
  {
    type: 'macd',
    label: 'MACD',
    short: 'MACD',
    kind: 'pane',
    multi: false,
    hint: 'line + signal + histogram',
  },
  { type: 'atr', label: 'ATR', short: 'ATR', kind: 'pane', multi: false, hint: 'Wilder average true range' },
]);

const BY_TYPE = new Map(IndicatorCatalog.map((t) => [t.type, t]));

export function indicatorType(type: string): IndicatorType | undefined {
  return BY_TYPE.get(type);
}

/** Unknown types count as panes. */
export function indicatorKind(type: string): IndicatorKind {
  return BY_TYPE.get(type)?.kind ?? 'pane';
}

export type { LineStyle };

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

export const DEFAULT_LINE_WIDTH = 1.5;
export const MAX_LINE_WIDTH = 20;

export const INDICATOR_PALETTE: readonly string[] = Object.freeze([
  '#35c5d8',
  '#7aa2ff',
  '#c77dff',
  '#e8b04b',
  '#3ecf8e',
  '#ff6ec7',
  '#d0d0d0',
  '#ff9e1b',
]);

export type ParamField =
  | { kind: 'number'; key: string; label: string; min: number; max: number; default: number; step?: number }
  | { kind: 'line'; key: string; label: string; color: string; dash: DashName }
  | { kind: 'sigma'; key: 'bands'; label: string; max: number }
  | { kind: 'levelset'; key: 'levels'; label: string };

const num = (key: string, label: string, min: number, max: number, def: number, step?: number): ParamField =>
  step === undefined
    ? { kind: 'number', key, label, min, max, default: def }
    : { kind: 'number', key, label, min, max, default: def, step };
const line = (key: string, label: string, color: string, dash: DashName = 'solid'): ParamField => ({
  kind: 'line',
  key,
  label,
  color,
  dash,
});
const guide = line('guide', 'OB / OS guides', '#5a6472', 'dashed');

const PARAMS: Readonly<Record<string, readonly ParamField[]>> = {
  ema: [num('length', 'Length', 1, 5000, 9), line('line', 'Line', '#888888')],
  sma: [num('length', 'Length', 1, 5000, 20), line('line', 'Line', '#888888')],
  vwap: [
    { kind: 'sigma', key: 'bands', label: 'σ bands', max: 5 },
    line('line', 'VWAP line', '#ffa500'),
    line('band', 'σ band lines', '#ffa500', 'dashed'),
  ],
  bollinger: [
    num('length', 'Length', 1, 5000, 20),
    num('mult', 'StdDev ×', 0.1, 10, 2, 0.5),
    line('basis', 'Basis (mid)', '#888888'),
    line('upper', 'Upper band', '#7aa2ff'),
    line('lower', 'Lower band', '#7aa2ff'),
  ],
  keltner: [
    num('length', 'EMA length', 1, 5000, 20),
    num('atrlen', 'ATR length', 1, 1000, 10),
    num('mult', 'ATR ×', 0.1, 10, 2, 0.5),
    line('basis', 'Basis (mid)', '#888888'),
    line('upper', 'Upper band', '#3ecf8e'),
    line('lower', 'Lower band', '#3ecf8e'),
  ],
  atr: [num('length', 'Length', 1, 1000, 14), line('line', 'ATR line', '#3ecf8e')],
  supertrend: [
    num('length', 'ATR length', 1, 1000, 10),
    num('mult', 'ATR ×', 0.1, 20, 3, 0.5),
    line('up', 'Uptrend line', '#3ecf8e'),
    line('down', 'Downtrend line', '#e0564f'),
  ],
  rsi: [
    num('length', 'Length', 1, 1000, 14),
    num('overbought', 'Overbought', 1, 100, 70),
    num('oversold', 'Oversold', 0, 99, 30),
    line('line', 'RSI line', '#e8b04b'),
    guide,
  ],
  stoch: [
    num('length', '%K length', 1, 1000, 14),
    num('smooth', '%K smoothing', 1, 500, 3),
    num('dlen', '%D length', 1, 500, 3),
    num('overbought', 'Overbought', 1, 100, 80),
    num('oversold', 'Oversold', 0, 99, 20),
    line('k', '%K line', '#35c5d8'),
    line('d', '%D line', '#e8b04b'),
    guide,
  ],
  macd: [
    num('fast', 'Fast', 1, 1000, 12),
    num('slow', 'Slow', 1, 2000, 26),
    num('signal', 'Signal', 1, 1000, 9),
    line('macd', 'MACD line', '#35c5d8'),
    line('signalLine', 'Signal line', '#e8b04b'),
  ],
  levels: [{ kind: 'levelset', key: 'levels', label: 'Levels' }],
};

const NONE: readonly ParamField[] = Object.freeze([]);

export function indicatorParams(type: string): readonly ParamField[] {
  return PARAMS[type] ?? NONE;
}

export function hasIndicatorSettings(type: string): boolean {
  return indicatorParams(type).length > 0;
}

/** The line whose colour the instance colour sets. */
export function primaryStyleKey(type: string): string {
  return type === 'macd' ? 'macd' : type === 'bollinger' ? 'basis' : 'line';
}

const LENGTH_LABELLED = new Set(['ema', 'sma', 'rsi', 'stoch', 'bollinger', 'keltner', 'supertrend', 'atr']);

export function indicatorLabel(i: IndicatorInstance): string {
  const short = BY_TYPE.get(i.type)?.short ?? i.type;
  if (!LENGTH_LABELLED.has(i.type)) return short;
  return `${short} ${i.length ?? ''}`.trim();
}

export function indicatorParam(i: IndicatorInstance, key: string, fallback: number): number {
  const v = key === 'length' ? i.length : i.params?.[key];
  return v ?? fallback;
}

export function overlayIndicators(list: readonly IndicatorInstance[]): IndicatorInstance[] {
  return list.filter((i) => indicatorKind(i.type) === 'overlay');
}

export function paneIndicators(list: readonly IndicatorInstance[]): IndicatorInstance[] {
  return list.filter((i) => indicatorKind(i.type) === 'pane');
}

// Multi-instance ids: one counter for every chart of the page, raised before each use.
let counter = 0;
const nextId = (type: string) => `${type}-${++counter}`;

const COLOURED_ON_ADD = new Set(['ema', 'sma', 'bollinger', 'keltner', 'rsi', 'stoch', 'macd', 'atr']);

function nextColor(list: readonly IndicatorInstance[]): string {
  const n = list.reduce((a, i) => a + (i.color !== undefined ? 1 : 0), 0);
  return INDICATOR_PALETTE[n % INDICATOR_PALETTE.length];
}

const DEFAULT_BANDS: readonly number[] = [1, 2];

export function addIndicator(list: readonly IndicatorInstance[], type: string): readonly IndicatorInstance[] {
  const t = BY_TYPE.get(type);
  if (!t) return list;
  if (!t.multi && list.some((i) => i.type === type)) return list;
  const inst: { -readonly [K in keyof IndicatorInstance]: IndicatorInstance[K] } = {
    id: t.multi ? nextId(type) : type,
    type,
  };
  const params: Record<string, number> = {};
  for (const f of indicatorParams(type)) {
    if (f.kind !== 'number') continue;
    if (f.key === 'length') inst.length = f.default;
    else params[f.key] = f.default;
  }
  if (Object.keys(params).length) inst.params = params;
  if (type === 'vwap') inst.bands = DEFAULT_BANDS.slice();
  if (type === 'levels') inst.levels = SessionLevel.filter((l) => l.default).map((l) => l.key);
  if (COLOURED_ON_ADD.has(type)) inst.color = nextColor(list);
  return [...list, inst];
}

export function removeIndicator(
  list: readonly IndicatorInstance[],
  id: string,
): readonly IndicatorInstance[] {
  return list.filter((i) => i.id !== id);
}

export function updateIndicator(
  list: readonly IndicatorInstance[],
  id: string,
  patch: Partial<IndicatorInstance>,
): readonly IndicatorInstance[] {
  return list.map((i) => (i.id === id ? { ...i, ...patch } : i));
}

/** The stored overrides of `key` over the defaults, field by field. */
export function resolveLineStyle(i: IndicatorInstance, key: string, defaults: LineStyle): LineStyle {
  const o = i.styles?.[key];
  if (!o) return defaults;
  return {
    color: o.color ?? defaults.color,
    dash: o.dash ?? defaults.dash,
    width: o.width ?? defaults.width,
  };
}

const DASHES: ReadonlySet<string> = new Set(['solid', 'dashed', 'dotted']);

export function sanitizeStyles(value: unknown): Record<string, Partial<LineStyle>> | undefined {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const out: Record<string, Partial<LineStyle>> = {};
  for (const [key, raw] of Object.entries(value as Record<string, unknown>)) {
    if (!raw || typeof raw !== 'object') continue;
    const s = raw as Record<string, unknown>;
    const kept: Partial<LineStyle> = {};
    if (typeof s.color === 'string') kept.color = s.color;
    if (typeof s.dash === 'string' && DASHES.has(s.dash)) kept.dash = s.dash as DashName;
    if (typeof s.width === 'number' && Number.isFinite(s.width) && s.width > 0 && s.width <= MAX_LINE_WIDTH)
      kept.width = s.width;
    if (Object.keys(kept).length) out[key] = kept;
  }
  return Object.keys(out).length ? out : undefined;
}

const LEGACY: Readonly<Record<string, { type: string; length: number }>> = {
  ema9: { type: 'ema', length: 9 },
  ema21: { type: 'ema', length: 21 },
  sma50: { type: 'sma', length: 50 },
  sma200: { type: 'sma', length: 200 },
};

const SINGLE_PARAMETRIC = new Set(['rsi', 'stoch', 'macd', 'atr', 'bollinger', 'keltner', 'supertrend']);
const PLAIN_PANES = new Set(['volume', 'volumeDelta', 'cvd']);

/** A stored numeric parameter: capped at the maximum, rounded unless the step is fractional. */
function storedNumber(v: unknown, f: Extract<ParamField, { kind: 'number' }>): number {
  if (typeof v !== 'number' || !Number.isFinite(v) || v < f.min) return f.default;
  const capped = Math.min(f.max, v);
  return (f.step ?? 1) < 1 ? capped : Math.round(capped);
}

type Mutable = { -readonly [K in keyof IndicatorInstance]: IndicatorInstance[K] };

function withStyles(inst: Mutable, styles: unknown): Mutable {
  const s = sanitizeStyles(styles);
  if (s) inst.styles = s;
  return inst;
}

/** Any stored value turned into a valid instance list; multi-instance ids are given anew. */
export function normalizeIndicators(stored: unknown): IndicatorInstance[] {
  if (!Array.isArray(stored)) return [];
  const out: IndicatorInstance[] = [];
  const seen = new Set<string>();
  const once = (type: string) => {
    if (seen.has(type)) return false;
    seen.add(type);
    return true;
  };
  for (const entry of stored as unknown[]) {
    if (typeof entry === 'string') {
      const legacy = LEGACY[entry];
      if (legacy) {
        out.push({
          id: nextId(legacy.type),
          type: legacy.type,
          length: legacy.length,
          color: nextColor(out),
        });
        continue;
      }
      const t = BY_TYPE.get(entry);
      if (!t || !once(entry)) continue;
      // A bare name is the type at its defaults, coloured by its place in this list.
      const fresh = { ...addIndicator([], entry)[0], id: entry };
      out.push(fresh.color !== undefined ? { ...fresh, color: nextColor(out) } : fresh);
      continue;
    }
    if (!entry || typeof entry !== 'object') continue;
    const e = entry as Record<string, unknown>;
    const type = typeof e.type === 'string' ? e.type : '';
    const t = BY_TYPE.get(type);
    if (!t) continue;
    const params = (e.params && typeof e.params === 'object' ? e.params : {}) as Record<string, unknown>;
    const color = typeof e.color === 'string' ? e.color : undefined;
    if (type === 'ema' || type === 'sma') {
      const len = e.length;
      const length =
        typeof len === 'number' && Number.isFinite(len) && len >= 1 && len <= 5000
          ? Math.round(len)
          : (t.defaultLength ?? 20);
      out.push(withStyles({ id: nextId(type), type, length, color: color ?? nextColor(out) }, e.styles));
    } else if (type === 'vwap') {
      if (!once(type)) continue;
      const inst: Mutable = { id: 'vwap', type };
      inst.bands = Array.isArray(e.bands)
        ? [...new Set(e.bands.filter((b): b is number => Number.isInteger(b) && b >= 1 && b <= 5))].sort(
            (a, b) => a - b,
          )
        : DEFAULT_BANDS.slice();
      if (color !== undefined) inst.color = color;
      out.push(withStyles(inst, e.styles));
    } else if (SINGLE_PARAMETRIC.has(type)) {
      if (!t.multi && !once(type)) continue;
      const inst: Mutable = { id: t.multi ? nextId(type) : type, type };
      const kept: Record<string, number> = {};
      for (const f of indicatorParams(type)) {
        if (f.kind !== 'number') continue;
        if (f.key === 'length') inst.length = storedNumber(e.length, f);
        else kept[f.key] = storedNumber(params[f.key], f);
      }
      if (Object.keys(kept).length) inst.params = kept;
      if (type !== 'supertrend') inst.color = color ?? nextColor(out);
      out.push(withStyles(inst, e.styles));
    } else if (type === 'levels') {
      if (!once(type)) continue;
      out.push(withStyles({ id: 'levels', type, levels: normalizeLevelKeys(e.levels) }, e.styles));
    } else if (PLAIN_PANES.has(type)) {
      if (!once(type)) continue;
      out.push(withStyles({ id: type, type }, e.styles));
    }
  }
  return out;
}
