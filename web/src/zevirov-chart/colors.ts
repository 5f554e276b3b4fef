// Colour parsing, formatting and the light/grey mode transform shared by the
// chart, the shell tokens and the bar chart.

export type ColorMode = 'dark' | 'light' | 'grey';

export interface Rgba {
  r: number;
  g: number;
  b: number;
  a: number;
}

const HEX_RE = /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FUNC_RE = /^rgba?\(\s*([^)]*)\)$/i;

function hexPair(text: string, at: number): number {
  return parseInt(text.slice(at, at + 2), 16);
}

/** Hex with 3, 6 or 8 digits, or rgb()/rgba(); anything else is null. */
export function parseColor(text: string | null | undefined): Rgba | null {
  if (typeof text !== 'string') return null;
  const s = text.trim();
  const hex = HEX_RE.exec(s);
  if (hex) {
    const h = hex[1];
    if (h.length === 3) {
      return {
        r: parseInt(h[0] + h[0], 16),
        g: parseInt(h[1] + h[1], 16),
        b: parseInt(h[2] + h[2], 16),
        a: 1,
      };
    }
    return {
      r: hexPair(h, 0),
      g: hexPair(h, 2),
      b: hexPair(h, 4),
      a: h.length === 8 ? hexPair(h, 6) / 255 : 1,
    };
  }
  const fn = FUNC_RE.exec(s);
  if (!fn) return null;
  const parts = fn[1].split(',').map((p) => p.trim());
  if (parts.length !== 3 && parts.length !== 4) return null;
  const nums = parts.map((p) => (p === '' ? NaN : Number(p)));
  if (nums.some((n) => !Number.isFinite(n))) return null;
  return { r: nums[0], g: nums[1], b: nums[2], a: nums.length === 4 ? nums[3] : 1 };
}

function channel(v: number): number {
  return Math.min(255, Math.max(0, Math.round(v)));
}

function hex2(v: number): string {
  return channel(v).toString(16).padStart(2, '0');
}

/** Six-digit hex when opaque, else "rgba(r, g, b, a)" with alpha to at most 3 decimals. */
export function formatColor(c: Rgba): string {
  if (c.a >= 1) return `#${hex2(c.r)}${hex2(c.g)}${hex2(c.b)}`;
  const a = Math.max(0, Number(c.a.toFixed(3)));
  return `rgba(${channel(c.r)}, ${channel(c.g)}, ${channel(c.b)}, ${a})`;
}

const modeCache: Record<ColorMode, Map<string, string>> = {
  dark: new Map(),
  light: new Map(),
  grey: new Map(),
};
const MODE_CACHE_LIMIT = 4096;

function transform(color: string, mode: ColorMode): string {
  const c = parseColor(color);
  if (!c) return color;
  if (mode === 'light') {
    const spread = Math.max(c.r, c.g, c.b) - Math.min(c.r, c.g, c.b);
    // Saturated colours carry meaning (up/down, POC); only greys flip.
    if (spread > 50) return color;
    return formatColor({ r: 255 - c.r, g: 255 - c.g, b: 255 - c.b, a: c.a });
  }
  const y = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  return formatColor({ r: y, g: y, b: y, a: c.a });
}

/** The colour as the given mode shows it; dark mode and unparseable colours pass unchanged. */
export function modeColor(color: string, mode: ColorMode | string): string {
  if (mode !== 'light' && mode !== 'grey') return color;
  const cache = modeCache[mode];
  let out = cache.get(color);
  if (out === undefined) {
    out = transform(color, mode);
    if (cache.size >= MODE_CACHE_LIMIT) cache.clear();
    cache.set(color, out);
  }
  return out;
}

/** Luminance 0..1 by the plain sRGB weights (no linearisation); NaN when unparseable. */
export function simpleLuminance(color: string): number {
  const c = parseColor(color);
  if (!c) return NaN;
  return (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255;
}

let linear: Float64Array | null = null;

/** sRGB channel (0..255) to linear light, from a table built once. */
export function linearChannel(v: number): number {
  if (!linear) {
    linear = new Float64Array(256);
    for (let i = 0; i < 256; i++) {
      const s = i / 255;
      linear[i] = s <= 0.04045 ? s / 12.92 : Math.pow((s + 0.055) / 1.055, 2.4);
    }
  }
  return linear[channel(v)];
}

/** Mean relative luminance of RGBA pixel data (alpha ignored); 0 for no pixels. */
export function meanRelativeLuminance(data: ArrayLike<number>): number {
  const n = Math.floor(data.length / 4);
  if (n === 0) return 0;
  let sum = 0;
  for (let i = 0; i < n * 4; i += 4) {
    sum +=
      0.2126 * linearChannel(data[i]) +
      0.7152 * linearChannel(data[i + 1]) +
      0.0722 * linearChannel(data[i + 2]);
  }
  return sum / n;
}

/**
 * What `make` answers for a value in light or grey mode, made once per value and mode and then
 * the same object; in dark mode the value itself.
 */
export function inChartMode<T extends object>(
  cache: WeakMap<T, Map<string, T>>,
  value: T,
  mode: ColorMode | string,
  make: (mode: ColorMode) => T,
): T {
  if (mode !== 'light' && mode !== 'grey') return value;
  let byMode = cache.get(value);
  if (!byMode) {
    byMode = new Map();
    cache.set(value, byMode);
  }
  let out = byMode.get(mode);
  if (!out) {
    out = make(mode);
    byMode.set(mode, out);
  }
  return out;
}
