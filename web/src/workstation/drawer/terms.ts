// Glossary terms inside read texts, chip labels to entries, folded sections and tab signals.
import { getText, setText } from '../../state/storage';
import { glossaryTerms } from './glossary';

export type TermPart = { text: string; id?: string };

const escape = (t: string) => t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const byText = new Map(glossaryTerms.map((t) => [t.text.toLowerCase(), t.id]));
// Longest first, so that "Value Area High" wins over "Value Area" and "VAH" over "VA".
const PATTERN = new RegExp(
  `(?<![A-Za-z0-9])(?:${glossaryTerms.map((t) => escape(t.text)).join('|')})(?![A-Za-z0-9])`,
  'gi',
);

/** The text cut at every glossary term; the terms carry their entry's id. */
export function splitTerms(text: string): TermPart[] {
  const out: TermPart[] = [];
  let last = 0;
  for (const m of text.matchAll(PATTERN)) {
    const at = m.index ?? 0;
    if (at > last) out.push({ text: text.slice(last, at) });
    out.push({ text: m[0], id: byText.get(m[0].toLowerCase()) });
    last = at + m[0].length;
  }
  if (last < text.length) out.push({ text: text.slice(last) });
  return out;
}

const CHIP_ENTRIES: readonly [readonly string[], string][] = [
  [['buying tail'], 'buying-tail'],
  [['selling tail'], 'selling-tail'],
  [['poor high', 'poor low'], 'poor-reference'],
  [['single-print', 'single print'], 'single-prints'],
  [['naked'], 'naked-poc'],
  [['value'], 'value-area'],
];

export function chipGlossaryId(label: string): string | null {
  const l = label.toLowerCase();
  for (const [words, id] of CHIP_ENTRIES) if (words.some((w) => l.includes(w))) return id;
  return null;
}

export const FOLDS_KEY = 'tp:nestFolds';

export function readFolds(): Record<string, true> {
  try {
    const v: unknown = JSON.parse(getText(FOLDS_KEY) ?? '{}');
    if (typeof v !== 'object' || v === null || Array.isArray(v)) return {};
    const out: Record<string, true> = {};
    for (const [k, on] of Object.entries(v)) if (on === true) out[k] = true;
    return out;
  } catch {
    return {};
  }
}

export function writeFold(id: string, folded: boolean): Record<string, true> {
  const next = readFolds();
  if (folded) next[id] = true;
  else delete next[id];
  setText(FOLDS_KEY, JSON.stringify(next));
  return next;
}

export type DrawerTab = 'read' | 'stats' | 'levels' | 'plan' | 'journal' | 'learn';
export type SignalKind = 'journal' | 'learn' | 'plan' | 'compass';
export type Signals = Readonly<Record<SignalKind, number>>;
export const NO_SIGNALS: Signals = { journal: 0, learn: 0, plan: 0, compass: 0 };

const SIGNAL_TAB: Readonly<Record<SignalKind, DrawerTab>> = {
  journal: 'journal',
  learn: 'learn',
  plan: 'plan',
  compass: 'read',
};

/** The tab a raised signal asks for and the taken record after taking it; null with none. */
export function takeSignals(signals: Signals, taken: Signals): { tab: DrawerTab; taken: Signals } | null {
  for (const k of ['journal', 'learn', 'compass', 'plan'] as const) {
    if (signals[k] > taken[k])
      return { tab: SIGNAL_TAB[k], taken: { ...taken, [k]: Math.max(taken[k], signals[k]) } };
  }
  return null;
}

/** A rate as the rows show it: a percentage from 10 samples on, else "<hits> of <n>". */
export function rateText(hits: number, n: number): string {
  return n >= 10 ? `${Math.round((hits / n) * 100)}% (${hits}/${n})` : `${hits} of ${n}`;
}

interface RateRowLike {
  id: string;
  group: string;
}

const PREFIXES = ['after-', 'poor-', 'vpoc-'];
const rank = (id: string) => {
  const i = PREFIXES.findIndex((p) => id.startsWith(p));
  return i < 0 ? PREFIXES.length : i;
};

/** Rows by id prefix ("after-", "poor-", "vpoc-", the rest), grouped by first appearance. */
export function groupRateRows<R extends RateRowLike>(rows: readonly R[]): { group: string; rows: R[] }[] {
  const sorted = rows
    .map((r, i) => ({ r, i }))
    .sort((a, b) => rank(a.r.id) - rank(b.r.id) || a.i - b.i)
    .map((x) => x.r);
  const groups: { group: string; rows: R[] }[] = [];
  for (const r of sorted) {
    const g = groups.find((x) => x.group === r.group);
    if (g) g.rows.push(r);
    else groups.push({ group: r.group, rows: [r] });
  }
  return groups;
}
