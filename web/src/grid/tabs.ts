// The tabs of a window: chart workstations and grids. Window "main" stores its tabs; other windows
// start with their one tab every time. A tab other than the first keeps its state under its own
// instance label, so two windows must never hand out the same one.

import { bootKey, gridFeedKey, gridKey, KEYS, prefsKeyFor } from '../state/keys';
import { encodeBootHandoff, type HandoffSource } from '../state/handoff';
import { isPlainObject, readStored, removeKey, setText, writeStored } from '../state/storage';

export type TabSource = HandoffSource;
const SOURCES: readonly string[] = ['ib', 'databento', 'rithmic'];

export interface TabEntry {
  id: string;
  label: string;
  custom?: true;
  root?: string;
  source?: TabSource;
  kind?: 'grid';
}

export interface TabsState {
  tabs: TabEntry[];
  active: string;
  next: number;
}

export interface ChartHandoff {
  root: string;
  fillDays: number | null;
  source?: TabSource;
}

export const FIRST_TAB_ID = 'main';

export function defaultTabs(kind: 'chart' | 'grid' = 'chart'): TabsState {
  const first: TabEntry =
    kind === 'grid'
      ? { id: FIRST_TAB_ID, label: 'Grid 1', kind: 'grid' }
      : { id: FIRST_TAB_ID, label: 'Chart 1' };
  return { tabs: [first], active: FIRST_TAB_ID, next: 2 };
}

/** The id of tab number n in a window: main's keep the stored form, other windows prefix their label. */
export function tabIdFor(windowLabel: string, n: number): string {
  return windowLabel === 'main' ? `tab-${n}` : `${windowLabel}-tab-${n}`;
}

/** The instance label under which a tab keeps its state. */
export function instanceOf(tab: Pick<TabEntry, 'id'>, windowLabel: string): string {
  return tab.id === FIRST_TAB_ID ? windowLabel : tab.id;
}

const TAB_NUMBER = /^tab-(\d+)$/;
const tabNumber = (id: string): number | null => {
  const m = TAB_NUMBER.exec(id) ?? /-tab-(\d+)$/.exec(id);
  return m ? Number(m[1]) : null;
};

export interface RestoredTabs {
  state: TabsState;
  /** Hand-offs to store before the chart tabs mount: key and text. */
  handoffs: Array<{ key: string; text: string }>;
}

/** Main's stored tabs, or null when nothing valid is stored. */
export function restoreTabs(raw: unknown, now: number): RestoredTabs | null {
  if (!isPlainObject(raw) || !Array.isArray(raw.tabs)) return null;
  const tabs: TabEntry[] = [];
  const seen = new Set<string>();
  const handoffs: RestoredTabs['handoffs'] = [];
  for (const e of raw.tabs) {
    if (!isPlainObject(e) || typeof e.id !== 'string' || typeof e.label !== 'string' || e.label === '')
      continue;
    if (e.id !== FIRST_TAB_ID && !TAB_NUMBER.test(e.id)) continue;
    if (seen.has(e.id)) continue;
    seen.add(e.id);
    const tab: TabEntry = { id: e.id, label: e.label };
    if (e.custom === true) tab.custom = true;
    if (e.kind === 'grid') {
      tab.kind = 'grid';
    } else {
      const root = typeof e.root === 'string' ? e.root.trim().toUpperCase() : '';
      if (root) tab.root = root;
      if (typeof e.source === 'string' && SOURCES.includes(e.source)) tab.source = e.source as TabSource;
      if (tab.root && tab.id !== FIRST_TAB_ID) {
        handoffs.push({
          key: bootKey(tab.id),
          text: encodeBootHandoff(tab.root, null, now, tab.source, true),
        });
      }
    }
    tabs.push(tab);
  }
  if (!tabs.length) return null;
  if (!seen.has(FIRST_TAB_ID)) tabs.unshift({ id: FIRST_TAB_ID, label: 'Chart 1' });
  const storedNext = typeof raw.next === 'number' && Number.isFinite(raw.next) ? Math.floor(raw.next) : 2;
  const highest = Math.max(0, ...tabs.map((t) => tabNumber(t.id) ?? 0));
  const next = Math.max(storedNext, highest + 1, 2);
  const active =
    typeof raw.active === 'string' && tabs.some((t) => t.id === raw.active) ? raw.active : FIRST_TAB_ID;
  return { state: { tabs, active, next }, handoffs };
}

/** Reads main's tabs and stores the hand-offs of its chart tabs. */
export function loadStoredTabs(now = Date.now()): TabsState | null {
  const r = restoreTabs(readStored(KEYS.tabs), now);
  if (!r) return null;
  for (const h of r.handoffs) setText(h.key, h.text);
  return r.state;
}

export function storedTabsOf(state: TabsState): Record<string, unknown> {
  return {
    tabs: state.tabs.map((t) => {
      const out: Record<string, unknown> = { id: t.id, label: t.label };
      if (t.custom) out.custom = true;
      if (t.root) out.root = t.root;
      if (t.source) out.source = t.source;
      if (t.kind) out.kind = t.kind;
      return out;
    }),
    active: state.active,
    next: state.next,
  };
}

export function saveTabs(state: TabsState): boolean {
  return writeStored(KEYS.tabs, storedTabsOf(state));
}

/** The keys a tab's instance keeps its state under. */
export function instanceKeys(instance: string, kind: 'chart' | 'grid'): string[] {
  return kind === 'grid' ? [gridKey(instance), gridFeedKey(instance)] : [prefsKeyFor(instance)];
}

export interface OpenedTab {
  state: TabsState;
  id: string;
}

function clearLeftovers(windowLabel: string, id: string): void {
  // Only other windows reuse numbers from one run to the next; what such a tab left must not leak
  // into its successor.
  if (windowLabel === 'main') return;
  for (const k of [...instanceKeys(id, 'grid'), ...instanceKeys(id, 'chart'), bootKey(id)]) removeKey(k);
}

export function openChartTab(
  state: TabsState,
  windowLabel: string,
  handoff?: ChartHandoff,
  now = Date.now(),
): OpenedTab {
  const n = state.next;
  const id = tabIdFor(windowLabel, n);
  clearLeftovers(windowLabel, id);
  const tab: TabEntry = { id, label: handoff?.root || `Chart ${n}` };
  if (handoff) setText(bootKey(id), encodeBootHandoff(handoff.root, handoff.fillDays, now, handoff.source));
  return { state: { tabs: [...state.tabs, tab], active: id, next: n + 1 }, id };
}

export function openGridTab(state: TabsState, windowLabel: string): OpenedTab {
  const n = state.next;
  const id = tabIdFor(windowLabel, n);
  clearLeftovers(windowLabel, id);
  return {
    state: { tabs: [...state.tabs, { id, label: `Grid ${n}`, kind: 'grid' }], active: id, next: n + 1 },
    id,
  };
}

/** Closes a tab (never the last one) and deletes the stored state of a numbered tab. */
export function closeTab(state: TabsState, id: string): TabsState {
  if (state.tabs.length <= 1) return state;
  const at = state.tabs.findIndex((t) => t.id === id);
  if (at < 0) return state;
  const tab = state.tabs[at];
  const tabs = state.tabs.filter((t) => t.id !== id);
  const active = state.active === id ? tabs[Math.max(0, at - 1)].id : state.active;
  if (tab.id !== FIRST_TAB_ID)
    for (const k of instanceKeys(tab.id, tab.kind === 'grid' ? 'grid' : 'chart')) removeKey(k);
  return { ...state, tabs, active };
}

export function renameTab(state: TabsState, id: string, text: string): TabsState {
  const label = text.trim();
  if (!label) return state;
  return patchTab(state, id, { label, custom: true });
}

/** A chart tab reports its symbol and feed. */
export function reportTabSymbol(state: TabsState, id: string, symbol: string, source?: TabSource): TabsState {
  const tab = state.tabs.find((t) => t.id === id);
  if (!tab) return state;
  const patch: Partial<TabEntry> = {};
  if (!tab.custom && symbol) patch.label = symbol;
  if (symbol && symbol !== 'Chart') patch.root = symbol;
  if (source) patch.source = source;
  return patchTab(state, id, patch);
}

function patchTab(state: TabsState, id: string, patch: Partial<TabEntry>): TabsState {
  let changed = false;
  const tabs = state.tabs.map((t) => {
    if (t.id !== id) return t;
    const keys = Object.keys(patch) as (keyof TabEntry)[];
    if (keys.every((k) => t[k] === patch[k])) return t;
    changed = true;
    return { ...t, ...patch };
  });
  return changed ? { ...state, tabs } : state;
}

/** A tab's width from its label's measured width. */
export function tabWidth(labelPx: number): number {
  return Math.min(200, Math.max(108, Math.ceil(labelPx + 50)));
}

/** The outline of a tab `w` pixels wide (SVG path, 28 px high). */
export function tabOutline(w: number): string {
  return [
    'M 0 27',
    'Q 9 27 9 20',
    'L 9 12',
    'Q 9 2 19 2',
    `L ${w - 19} 2`,
    `Q ${w - 9} 2 ${w - 9} 12`,
    `L ${w - 9} 20`,
    `Q ${w - 9} 27 ${w} 27`,
  ].join(' ');
}
