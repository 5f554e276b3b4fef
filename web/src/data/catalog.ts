// The futures the page can chart: one fixed row per root, the month codes, and the
// price precision that follows from each root's tick.

import { round8 } from '../zevirov/ticks';

export type RollFamily =
  'index' | 'fx' | 'treasury' | 'energy-cl' | 'energy-ng' | 'metal-gold' | 'metal-mar5';

export interface CatalogRow {
  exchange: string;
  tickSize: number;
  multiplier: number;
  /** Only March, June, September and December are ever the front contract. */
  quarterly: boolean;
  rollFamily?: RollFamily;
}

const row = (
  exchange: string,
  tickSize: number,
  multiplier: number,
  quarterly: boolean,
  rollFamily?: RollFamily,
): CatalogRow =>
  Object.freeze(
    rollFamily
      ? { exchange, tickSize, multiplier, quarterly, rollFamily }
      : { exchange, tickSize, multiplier, quarterly },
  );

/** Keyed by root, in catalog order. */
export const FUTURES_CATALOG: Readonly<Record<string, CatalogRow>> = Object.freeze({
  ES: row('CME', 0.25, 50, true, 'index'),
  MES: row('CME', 0.25, 5, true, 'index'),
  NQ: row('CME', 0.25, 20, true, 'index'),
  MNQ: row('CME', 0.25, 2, true, 'index'),
  RTY: row('CME', 0.1, 50, true, 'index'),
  M2K: row('CME', 0.1, 5, true, 'index'),
  YM: row('CBOT', 1, 5, true, 'index'),
  MYM: row('CBOT', 1, 0.5, true, 'index'),
  '6E': row('CME', 0.00005, 125000, true, 'fx'),
  '6B': row('CME', 0.0001, 62500, true, 'fx'),
  '6J': row('CME', 0.0000005, 12500000, true, 'fx'),
  CL: row('NYMEX', 0.01, 1000, false, 'energy-cl'),
  MCL: row('NYMEX', 0.01, 100, false, 'energy-cl'),
  NG: row('NYMEX', 0.001, 10000, false, 'energy-ng'),
  GC: row('COMEX', 0.1, 100, false, 'metal-gold'),
  MGC: row('COMEX', 0.1, 10, false, 'metal-gold'),
  SI: row('COMEX', 0.005, 5000, false, 'metal-mar5'),
  HG: row('COMEX', 0.0005, 25000, false, 'metal-mar5'),
  ZB: row('CBOT', 0.03125, 1000, true, 'treasury'),
  ZN: row('CBOT', 0.015625, 1000, true, 'treasury'),
  ZF: row('CBOT', 0.0078125, 1000, true, 'treasury'),
  ZT: row('CBOT', 0.0078125, 2000, true, 'treasury'),
  ZC: row('CBOT', 0.25, 50, false),
  ZS: row('CBOT', 0.25, 50, false),
  ZW: row('CBOT', 0.25, 50, false),
});

/** Every root in catalog order. */
export const CATALOG_ROOTS: readonly string[] = Object.freeze(Object.keys(FUTURES_CATALOG));

// Longest first, so that 'MESU6' finds MES before ES (stable sort keeps catalog order among ties).
const ROOTS_LONGEST_FIRST: readonly string[] = [...CATALOG_ROOTS].sort((a, b) => b.length - a.length);

export const INDEX_ROOTS: readonly string[] = Object.freeze(
  CATALOG_ROOTS.filter((r) => FUTURES_CATALOG[r].rollFamily === 'index'),
);

/** Month number (1..12) -> code letter. */
export const MONTH_CODES: readonly string[] = Object.freeze([
  'F',
  'G',
  'H',
  'J',
  'K',
  'M',
  'N',
  'Q',
  'U',
  'V',
  'X',
  'Z',
]);

/** Code letter of a month 1..12, or undefined. */
export function monthCodeOf(month: number): string | undefined {
  return Number.isInteger(month) ? MONTH_CODES[month - 1] : undefined;
}

/** Month 1..12 of a code letter, or 0 when it is not one. */
export function monthOfCode(code: string): number {
  return code.length === 1 ? MONTH_CODES.indexOf(code) + 1 : 0;
}

/** The catalog row of an exact root, or undefined. */
export function catalogRow(root: string): CatalogRow | undefined {
  return Object.hasOwn(FUTURES_CATALOG, root) ? FUTURES_CATALOG[root] : undefined;
}

/** The longest root that begins `text` as written (no normalising), or undefined. */
export function rootPrefixOf(text: string): string | undefined {
  for (const root of ROOTS_LONGEST_FIRST) if (text.startsWith(root)) return root;
  return undefined;
}

/** The given roots, then every index root not already among them, without duplicates. */
export function withIndexRoots(list: readonly string[]): string[] {
  return [...new Set([...list, ...INDEX_ROOTS])];
}

/** Decimals needed to print prices on a grid of `tickSize`. */
export function pricePrecisionOf(tickSize: number): number {
  if (!(Number.isFinite(tickSize) && tickSize > 0)) return 2;
  for (let t = 0; t <= 10; t++) {
    const scaled = tickSize * 10 ** t;
    if (Math.abs(scaled - Math.round(scaled)) <= 1e-8 * Math.max(1, scaled)) return t;
  }
  return 2;
}

/** The price grid of an instrument. */
export interface InstrumentPrecision {
  root: string;
  tickSize: number;
  pricePrecision: number;
}

export const DEFAULT_PRECISION: Readonly<InstrumentPrecision> = Object.freeze({
  root: 'ES',
  tickSize: 0.25,
  pricePrecision: 2,
});

// One frozen record per root, so callers can compare precisions by identity.
const PRECISIONS = new Map<string, Readonly<InstrumentPrecision>>(
  CATALOG_ROOTS.map((root) => {
    const { tickSize } = FUTURES_CATALOG[root];
    return [root, Object.freeze({ root, tickSize, pricePrecision: pricePrecisionOf(tickSize) })];
  }),
);

/** Snaps a price to the tick grid; leaves it alone when either number is unusable. */
export function roundToTick(price: number, tickSize: number): number {
  if (!Number.isFinite(price) || !Number.isFinite(tickSize) || tickSize <= 0) return price;
  return round8(Math.round(price / tickSize) * tickSize);
}

/** The shared precision record of an exact root, or the default. */
export function precisionOfRoot(root: string | undefined): Readonly<InstrumentPrecision> {
  return (root !== undefined && PRECISIONS.get(root)) || DEFAULT_PRECISION;
}
