// Per-symbol stores (levels, alerts, journal, drawings, ...) are keyed by the chart's store name,
// so that one futures root shares them across its contract months and feeds.
import { CATALOG_ROOTS } from '../data/catalog';
import { normalizeSymbol } from '../data/symbols';
import { raiseWindowEvent, SYMBOL_STORE_EVENT } from './events';
import { getText, setText } from './storage';

/** The store name of the built-in sample session. */
export const SAMPLE_STORE_SYMBOL = '@ES#';

export type SymbolStoreKind = 'refs' | 'alerts' | 'journal' | 'refalerts' | 'held' | 'draw' | 'cdraw';

const STORE_KINDS: readonly SymbolStoreKind[] = [
  'refs',
  'alerts',
  'journal',
  'refalerts',
  'held',
  'draw',
  'cdraw',
];

/** The kind of `key` when it is "<kind>:<storeName>" for a kind the change writer knows. */
export function symbolStoreKind(key: string, storeName: string): SymbolStoreKind | null {
  for (const kind of STORE_KINDS) if (key === `${kind}:${storeName}`) return kind;
  return null;
}

/**
 * Writes a per-symbol record when its text changed and announces it with "bx-symbol-store";
 * `from` lets the writer recognise its own echo. Answers whether anything was written.
 */
export function writeSymbolStore(key: string, text: string, from: string): boolean {
  if (getText(key) === text) return false;
  if (!setText(key, text)) return false;
  raiseWindowEvent(SYMBOL_STORE_EVENT, { key, from });
  return true;
}

const FEED_SUFFIX = / · (?:IB|Databento|Rithmic|IQFeed)$/;
const MONTH_SUFFIX = /^[FGHJKMNQUVXZ]\d{1,2}$/;
let rootsLongestFirst: string[] | null = null;

function catalogRoots(): string[] {
  rootsLongestFirst ??= [...CATALOG_ROOTS].sort((a, b) => b.length - a.length);
  return rootsLongestFirst;
}

/** The store name of a chart's display name ("ESZ5 · Databento" and "ESH26" both give "ES"). */
export function tickerStoreName(displayName: string): string {
  const text = displayName.replace(FEED_SUFFIX, '');
  const name = normalizeSymbol(text);
  if (name === '') return text.trim();
  const roots = catalogRoots();
  if (roots.includes(name)) return name;
  for (const root of roots) {
    if (name.startsWith(root) && MONTH_SUFFIX.test(name.slice(root.length))) return root;
  }
  return name;
}
