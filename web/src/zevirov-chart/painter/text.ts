// Fonts, number texts and line dashes the painter reuses frame after frame, so
// that a cell's text or font costs a map lookup instead of a new string.

import { compactVolume } from '../display';

export const FONT_STACK = 'JetBrains Mono, ui-monospace, monospace';
/** Advance of one character of the monospace stack, as a share of the font size. */
export const CHAR_ADVANCE = 0.6;

const fonts = new Map<number, string>();
const boldFonts = new Map<number, string>();

/** CSS font of a size (rounded to 1/100 px) in the chart's face. */
export function fontOf(size: number, bold = false): string {
  const key = Math.round(size * 100);
  const map = bold ? boldFonts : fonts;
  let f = map.get(key);
  if (f === undefined) {
    if (map.size > 4096) map.clear();
    f = `${bold ? 'bold ' : ''}${key / 100}px ${FONT_STACK}`;
    map.set(key, f);
  }
  return f;
}

const LIMIT = 20_000;
const compactTexts = new Map<number, string>();
const wholeTexts = new Map<number, string>();
const signedCompact = new Map<number, string>();
const signedWhole = new Map<number, string>();
const pairs = new Map<number, Map<number, string>>();
const pairsFull = new Map<number, Map<number, string>>();

function remember(map: Map<number, string>, v: number, make: (v: number) => string): string {
  let s = map.get(v);
  if (s === undefined) {
    if (map.size > LIMIT) map.clear();
    s = make(v);
    map.set(v, s);
  }
  return s;
}

const whole = (v: number): string => String(Math.round(v));

/** Volume in the compact form (1.2K, 3.40M) or whole. */
export function volumeText(v: number, full = false): string {
  return full ? remember(wholeTexts, v, whole) : remember(compactTexts, v, compactVolume);
}

const signedWholeOf = (x: number): string => (x > 0 ? '+' : '-') + whole(Math.abs(x));
const signedCompactOf = (x: number): string => (x > 0 ? '+' : '-') + compactVolume(Math.abs(x));

/** "0", or the sign and the magnitude. */
export function signedText(v: number, full = false): string {
  if (v === 0) return '0';
  return full ? remember(signedWhole, v, signedWholeOf) : remember(signedCompact, v, signedCompactOf);
}

/** Seller and buyer volumes joined by "×". */
export function pairText(seller: number, buyer: number, full = false): string {
  const root = full ? pairsFull : pairs;
  let inner = root.get(seller);
  if (!inner) {
    if (root.size > LIMIT) root.clear();
    inner = new Map();
    root.set(seller, inner);
  }
  let s = inner.get(buyer);
  if (s === undefined) {
    if (inner.size > LIMIT) inner.clear();
    s = `${volumeText(seller, full)}×${volumeText(buyer, full)}`;
    inner.set(buyer, s);
  }
  return s;
}

const priceTexts = new Map<number, Map<number, string>>();

/** A price printed with the profile's precision. */
export function priceText(price: number, precision: number): string {
  const p = Math.max(0, Math.min(20, Math.round(precision)));
  let map = priceTexts.get(p);
  if (!map) {
    map = new Map();
    priceTexts.set(p, map);
  }
  let text = map.get(price);
  if (text === undefined) {
    if (map.size > LIMIT) map.clear();
    text = price.toFixed(p);
    map.set(price, text);
  }
  return text;
}

export const SOLID: number[] = [];
export const DASH_5_3 = [5, 3];
export const DASH_3_3 = [3, 3];
export const DASH_3_4 = [3, 4];
export const DASH_6_4 = [6, 4];
export const DASH_2_4 = [2, 4];
export const DASH_2_2 = [2, 2];
export const DOTTED = [1.5, 3];

/** Dashes of the profile's own lines ("dotted" 1.5/3, "dashed" 5/3, else solid). */
export function lineDash(style: unknown, dashed: number[] = DASH_5_3): number[] {
  if (style === 'dotted') return DOTTED;
  if (style === 'dashed') return dashed;
  return SOLID;
}

const spacings = new Map<number, string>();

/** CSS letter spacing of a length (rounded to 1/1000 px). */
export function spacingOf(px: number): string {
  const key = Math.round(px * 1000);
  let s = spacings.get(key);
  if (s === undefined) {
    if (spacings.size > 4096) spacings.clear();
    s = `${key / 1000}px`;
    spacings.set(key, s);
  }
  return s;
}
