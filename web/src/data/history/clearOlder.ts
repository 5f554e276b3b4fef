// "Clear older than": deleting old cached history by scope, with its presets, the reasons a
// clear cannot run yet, the preview, the confirmation and the toasts; and the stored
// tick-days list that the tick scope narrows by root.

import { notify as toast, type ToastTone } from '../../shell/ui/toast';
import { tradingDayOf, tradingDayStart } from '../rolls';
import { openHistoryCache, type HistoryCache, type PurgeScope } from './historyCache';
import { rootSummaries, type RootSummary } from './summaries';

export type PurgePreset = '3m' | '6m' | '1y' | '3y' | 'all';

export interface PurgePresetEntry {
  id: PurgePreset;
  label: string;
  /** Months kept; none for "all", which keeps only today's trading day. */
  months: number | null;
}

export const PURGE_PRESETS: readonly PurgePresetEntry[] = Object.freeze([
  { id: '3m', label: '3 months', months: 3 },
  { id: '6m', label: '6 months', months: 6 },
  { id: '1y', label: '1 year', months: 12 },
  { id: '3y', label: '3 years', months: 36 },
  { id: 'all', label: 'All days', months: null },
]);

export const PURGE_SCOPES: readonly PurgeScope[] = Object.freeze(['bars', 'daily', 'tick']);

export const DEFAULT_PURGE_PRESET: PurgePreset = '1y';

/** The presets a scope offers: "All days" only for tick history. */
export function presetsFor(scope: PurgeScope): readonly PurgePresetEntry[] {
  return scope === 'tick' ? PURGE_PRESETS : PURGE_PRESETS.filter((p) => p.id !== 'all');
}

export interface PurgeRange {
  /** Days before this one are deleted. */
  keepFromDay: string;
  /** Bars before this instant (the start of `keepFromDay`) are deleted. */
  cutoffMs: number;
}

function utcDateMonthsBefore(nowMs: number, months: number): string {
  const now = new Date(nowMs);
  const first = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() - months, 1));
  const y = first.getUTCFullYear();
  const m = first.getUTCMonth();
  // 31 May less three months is the last of February, not early March.
  const last = new Date(Date.UTC(y, m + 1, 0)).getUTCDate();
  return new Date(Date.UTC(y, m, Math.min(now.getUTCDate(), last))).toISOString().slice(0, 10);
}

export function purgeRange(nowMs: number, preset: PurgePreset): PurgeRange {
  const entry = PURGE_PRESETS.find((p) => p.id === preset);
  const keepFromDay =
    !entry || entry.months === null ? tradingDayOf(nowMs) : utcDateMonthsBefore(nowMs, entry.months);
  return { keepFromDay, cutoffMs: tradingDayStart(keepFromDay) };
}

/** What else on the page holds the cache. */
export interface ClearConditions {
  /** The live trade feed the chart reads ("Databento" or "Rithmic"), or null. */
  liveTradeFeed: string | null;
  tickFillRunning: boolean;
  ibBackfillRunning: boolean;
}

export interface PurgeBlockerState extends ClearConditions {
  running: boolean;
  /** The scope whose confirmation is open, if any. */
  confirming: PurgeScope | null;
}

/** Why a clear of `scope` cannot run now, or null. */
export function purgeBlocker(scope: PurgeScope, state: PurgeBlockerState): string | null {
  if (state.running) return 'A clear is still running. Try again when it finishes.';
  if (state.confirming !== null && state.confirming !== scope)
    return 'Finish the other clear first: press Delete or Cancel there.';
  if (scope === 'daily') return null;
  if (scope === 'tick' && state.liveTradeFeed)
    return `This chart is reading ${state.liveTradeFeed}. Disconnect ${state.liveTradeFeed} in Connections, then clear.`;
  if (state.tickFillRunning) return 'Tick history is still downloading. Try again when it finishes.';
  if (state.ibBackfillRunning) return 'The IB backfill is still running. Try again when it finishes.';
  return null;
}

export interface ClearConfirmation {
  scope: PurgeScope;
  preset: PurgePreset;
  days: number;
  contracts: number;
  root: string | null;
}

export interface ClearFlowState {
  presets: Readonly<Record<PurgeScope, PurgePreset>>;
  running: boolean;
  confirmation: ClearConfirmation | null;
  /** The reason shown beside a scope's control after a press it could not act on. */
  blocked: Readonly<Record<PurgeScope, string | null>>;
  /** Clears done so far; the stored tick-days list reloads when it changes. */
  purges: number;
}

export interface ClearFlowDeps {
  conditions: () => ClearConditions;
  /** The root chosen in the stored tick-days list while it is still listed (see `listedRoot`). */
  tickRoot?: () => string | null;
  /** After a bars clear: reload the IB contract's day summaries and coverage, rebuild its depth. */
  afterBarsPurge?: () => Promise<void> | void;
  openCache?: () => Promise<HistoryCache | null>;
  notify?: (message: string, tone: ToastTone) => void;
  now?: () => number;
}

export interface ClearHistoryFlow {
  getState(): ClearFlowState;
  subscribe(listener: () => void): () => void;
  setPreset(scope: PurgeScope, preset: PurgePreset): void;
  /** The scope's button: previews and opens the confirmation, or says why it cannot. */
  request(scope: PurgeScope): Promise<void>;
  /** Delete, from the confirmation. */
  confirm(): Promise<void>;
  cancel(): void;
  /** Call when any of the conditions changes, so a shown reason goes once it no longer holds. */
  conditionsChanged(): void;
}

export const NO_CACHE_TEXT = 'Local history is unavailable on this machine, so there is nothing to clear.';

function plural(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** The toast after a clear that deleted what the confirmation counted. */
export function clearedText(c: Pick<ClearConfirmation, 'scope' | 'days' | 'contracts' | 'root'>): string {
  const across = `across ${plural(c.contracts, 'contract')}.`;
  if (c.scope === 'bars') return `Deleted ${plural(c.days, 'cached day')} ${across}`;
  if (c.scope === 'daily')
    return `Deleted ${c.days} stored day${c.days === 1 ? '' : 's'} of daily history ${across}`;
  return `Deleted ${c.days} stored ${c.root ? `${c.root} ` : ''}tick day${c.days === 1 ? '' : 's'} ${across}`;
}

function nothingText(scope: PurgeScope, root: string | null): string {
  if (scope === 'bars') return 'Nothing older than that is cached.';
  if (scope === 'tick' && root) return `Nothing older than that is stored for ${root}.`;
  return 'Nothing older than that is stored.';
}

export function createClearHistoryFlow(deps: ClearFlowDeps): ClearHistoryFlow {
  const openCache = deps.openCache ?? openHistoryCache;
  const say = deps.notify ?? ((message: string, tone: ToastTone) => toast(message, tone));
  const now = deps.now ?? Date.now;
  const listeners = new Set<() => void>();
  let state: ClearFlowState = {
    presets: { bars: DEFAULT_PURGE_PRESET, daily: DEFAULT_PURGE_PRESET, tick: DEFAULT_PURGE_PRESET },
    running: false,
    confirmation: null,
    blocked: { bars: null, daily: null, tick: null },
    purges: 0,
  };

  const update = (patch: Partial<ClearFlowState>) => {
    state = { ...state, ...patch };
    for (const l of [...listeners]) l();
  };

  const blocker = (scope: PurgeScope) =>
    purgeBlocker(scope, {
      ...deps.conditions(),
      running: state.running,
      confirming: state.confirmation?.scope ?? null,
    });

  const showBlocked = (scope: PurgeScope, why: string | null) => {
    if (state.blocked[scope] !== why) update({ blocked: { ...state.blocked, [scope]: why } });
  };

  const recheck = () => {
    let changed = false;
    const blocked = { ...state.blocked };
    for (const scope of PURGE_SCOPES) {
      if (blocked[scope] === null) continue;
      const why = blocker(scope);
      if (why !== blocked[scope]) {
        blocked[scope] = why;
        changed = true;
      }
    }
    if (changed) update({ blocked });
  };

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setPreset(scope, preset) {
      if (preset === 'all' && scope !== 'tick') return;
      if (state.presets[scope] !== preset) update({ presets: { ...state.presets, [scope]: preset } });
    },
    async request(scope) {
      const cache = await openCache();
      if (!cache) {
        say(NO_CACHE_TEXT, 'error');
        return;
      }
      const why = blocker(scope);
      showBlocked(scope, why);
      if (why) return;
      const preset = state.presets[scope];
      const root = scope === 'tick' ? (deps.tickRoot?.() ?? null) : null;
      let preview;
      try {
        preview = await cache.purgePreview(purgeRange(now(), preset).keepFromDay, scope, root);
      } catch (e) {
        say(`Could not read the cache: ${errorText(e)}`, 'error');
        return;
      }
      if (preview.days <= 0) {
        say(nothingText(scope, root), 'success');
        return;
      }
      update({ confirmation: { scope, preset, days: preview.days, contracts: preview.contracts, root } });
      recheck();
    },
    async confirm() {
      const c = state.confirmation;
      if (!c) return;
      update({ confirmation: null });
      recheck();
      const cache = await openCache();
      if (!cache) {
        say(NO_CACHE_TEXT, 'error');
        return;
      }
      const why = blocker(c.scope);
      showBlocked(c.scope, why);
      if (why) return;
      update({ running: true });
      try {
        const range = purgeRange(now(), c.preset);
        await cache.purgeBefore(range.keepFromDay, range.cutoffMs, c.scope, c.root);
      } catch (e) {
        update({ running: false });
        recheck();
        say(`Clear old history failed: ${errorText(e)}`, 'error');
        return;
      }
      if (c.scope === 'bars') {
        // The clear itself is done; a reload that fails only leaves the view stale.
        try {
          await deps.afterBarsPurge?.();
        } catch (e) {
          console.warn('[history-cache] reload after clearing bars failed:', e);
        }
      }
      update({ running: false, purges: state.purges + 1 });
      recheck();
      say(clearedText(c), 'success');
    },
    cancel() {
      if (!state.confirmation) return;
      update({ confirmation: null });
      recheck();
    },
    conditionsChanged: recheck,
  };
}

// ---- Stored tick days ---------------------------------------------------------------------------

/** Per-root tally of complete stored tick days; empty with no cache or a failed read. */
export async function loadStoredTickDays(
  openCache: () => Promise<HistoryCache | null> = openHistoryCache,
): Promise<RootSummary[]> {
  try {
    const cache = await openCache();
    return cache ? rootSummaries(await cache.dayCountsByContract('tick-1m')) : [];
  } catch {
    return [];
  }
}

/** The chosen root while the list still shows it, else null. */
export function listedRoot(chosen: string | null | undefined, list: readonly RootSummary[]): string | null {
  return chosen && list.some((s) => s.root === chosen) ? chosen : null;
}
