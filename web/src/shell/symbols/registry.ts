// The listed futures that the pickers offer, their groups, search ranking and recent picks.
import { FUTURES_CATALOG } from '../../data';
import { KEYS, readStored, writeStored } from '../../state';

export type SymbolGroup = 'index' | 'stock-futures' | 'rates' | 'fx' | 'energy' | 'metals';
export type FeedId = 'ib' | 'databento' | 'rithmic';

export interface SymbolEntry {
  code: string;
  name: string;
  kind: 'future';
  group: SymbolGroup;
  exchange: string;
  feeds: readonly FeedId[];
  aka: readonly string[];
}

export const SYMBOL_GROUPS: readonly { id: SymbolGroup; label: string }[] = [
  { id: 'index', label: 'Index' },
  { id: 'stock-futures', label: 'Stock futures' },
  { id: 'rates', label: 'Rates' },
  { id: 'fx', label: 'Currencies' },
  { id: 'energy', label: 'Energy' },
  { id: 'metals', label: 'Metals' },
];

export const FEED_BADGES: Readonly<Record<FeedId, string>> = {
  ib: 'IB',
  databento: 'Databento',
  rithmic: 'Rithmic',
};

const ALL_FEEDS: readonly FeedId[] = ['ib', 'databento', 'rithmic'];

/** Throws when the catalog does not know `code`: every listed future needs its exchange. */
export function symbolEntry(
  code: string,
  name: string,
  group: SymbolGroup,
  feeds: readonly FeedId[] = ALL_FEEDS,
  aka: readonly string[] = [],
): SymbolEntry {
  const row = Object.prototype.hasOwnProperty.call(FUTURES_CATALOG, code) ? FUTURES_CATALOG[code] : undefined;
  if (!row) throw new Error(`symbolRegistry: ${code} is not in FUTURES_CATALOG`);
  return Object.freeze({ code, name, kind: 'future', group, exchange: row.exchange, feeds, aka });
}

export const SYMBOL_REGISTRY: readonly SymbolEntry[] = Object.freeze(
  (
    [
      ['ES', 'E-mini S&P 500', 'index'],
      ['MES', 'Micro E-mini S&P 500', 'index'],
      ['NQ', 'E-mini Nasdaq-100', 'index'],
      ['MNQ', 'Micro E-mini Nasdaq-100', 'index'],
      ['YM', 'E-mini Dow', 'index'],
      ['MYM', 'Micro E-mini Dow', 'index'],
      ['RTY', 'E-mini Russell 2000', 'index'],
      ['M2K', 'Micro E-mini Russell 2000', 'index'],
      ['ZB', '30-Year T-Bond', 'rates'],
      ['ZN', '10-Year T-Note', 'rates'],
      ['ZF', '5-Year T-Note', 'rates'],
      ['ZT', '2-Year T-Note', 'rates'],
      ['6E', 'Euro FX', 'fx'],
      ['6B', 'British Pound', 'fx'],
      ['6J', 'Japanese Yen', 'fx'],
      ['CL', 'Crude Oil (WTI)', 'energy'],
      ['MCL', 'Micro Crude Oil', 'energy'],
      ['NG', 'Natural Gas (Henry Hub)', 'energy'],
      ['GC', 'Gold', 'metals'],
      ['MGC', 'Micro Gold', 'metals'],
      ['SI', 'Silver', 'metals'],
      ['HG', 'Copper', 'metals'],
    ] as const
  ).map(([code, name, group]) => symbolEntry(code, name, group)),
);

const BY_CODE = new Map(SYMBOL_REGISTRY.map((e) => [e.code, e]));

export function listedEntry(code: string): SymbolEntry | undefined {
  return BY_CODE.get(code);
}

export function isListedCode(code: string): boolean {
  return BY_CODE.has(code);
}

export function groupLabel(group: string): string {
  return SYMBOL_GROUPS.find((g) => g.id === group)?.label ?? group;
}

/** The picker's tabs: "All", then the groups that hold at least one listed future. */
export function pickerGroupTabs(
  entries: readonly SymbolEntry[] = SYMBOL_REGISTRY,
): { id: string; label: string }[] {
  return [{ id: 'all', label: 'All' }, ...SYMBOL_GROUPS.filter((g) => entries.some((e) => e.group === g.id))];
}

function rankOf(e: SymbolEntry, q: string): number | null {
  if (e.code === q) return 0;
  if (e.aka.includes(q)) return 1;
  if (e.code.startsWith(q)) return 2;
  if (e.aka.some((a) => a.startsWith(q))) return 3;
  const name = e.name.toUpperCase();
  if (name.split(/[^A-Z0-9]+/).some((w) => w !== '' && w.startsWith(q))) return 4;
  if (e.code.includes(q)) return 5;
  if (name.includes(q)) return 6;
  return null;
}

/** Entries matching `query` (trimmed, upper-cased) by rank, then registry order; all when empty. */
export function searchSymbols(
  query: string,
  entries: readonly SymbolEntry[] = SYMBOL_REGISTRY,
): SymbolEntry[] {
  const q = query.trim().toUpperCase();
  if (q === '') return [...entries];
  const ranked: { e: SymbolEntry; rank: number; i: number }[] = [];
  entries.forEach((e, i) => {
    const rank = rankOf(e, q);
    if (rank !== null) ranked.push({ e, rank, i });
  });
  ranked.sort((a, b) => a.rank - b.rank || a.i - b.i);
  return ranked.map((r) => r.e);
}

export const RECENT_SYMBOLS_MAX = 8;

/** The list after picking `code`: moved to the front, no repeats, at most 8. */
export function withRecentSymbol(list: readonly string[], code: string): string[] {
  return [code, ...list.filter((c) => c !== code)].slice(0, RECENT_SYMBOLS_MAX);
}

export function readRecentSymbols(): string[] {
  const raw = readStored(KEYS.recentSymbols);
  if (!Array.isArray(raw)) return [];
  const out: string[] = [];
  for (const c of raw) {
    if (typeof c !== 'string') continue;
    const code = c.trim().toUpperCase();
    if (code !== '' && !out.includes(code)) out.push(code);
    if (out.length === RECENT_SYMBOLS_MAX) break;
  }
  return out;
}

/** Stores the pick under "tp:recentSymbols"; answers the new list. */
export function rememberRecentSymbol(code: string): string[] {
  const next = withRecentSymbol(readRecentSymbols(), code);
  writeStored(KEYS.recentSymbols, next);
  return next;
}
