// The window's feed state for the three connectable feeds: whether each is up on the native side
// (polled every 5 s), its connection phase as the user sees it, the feed preferences
// ("tp:feeds"), the IB connect loop with its doctor and 5 s retry, the Databento key check, the
// switch-off of each feed, the cross-window up and stop signals, and the launch decision.
import { databentoStatusText } from './databentoStatus';
import { connectIbGateway, disconnectIb, setIbEndpointInUse } from './ib/client';
import { readDatabentoKey } from './databentoKey';
import { openHistoryCache } from './history/historyCache';
import {
  doctorVerdict,
  diagnoseIbLive,
  runIbDoctor,
  type Diagnosis,
  type DoctorProbe,
} from '../feeds/diagnostics';
import { inShell, invoke, windowLabel } from '../native/bridge';
import {
  databentoFetch,
  databentoKeyRemove,
  databentoKeySave,
  dbLiveStatus,
  dbLiveStop,
  type FetchResponse,
} from '../native/databento';
import { ibDirectStatus, type DirectStatus } from '../native/ib';
import { IB_JOIN_EVENT, raiseWindowEvent } from '../state/events';
import { KEYS, PREFS_KEY } from '../state/keys';
import { getText, isPlainObject, readStored, setText, storedKeys, writeStored } from '../state/storage';
import { loadLegacyValues, type LegacyValues } from '../workstation/legacy';
import type { FeedId } from '../workstation/settings';

export { legacyValues } from '../workstation/legacy';

export const FEED_IDS: readonly FeedId[] = ['ib', 'databento', 'rithmic'];
export const PRESENCE_POLL_MS = 5000;
export const IB_RETRY_MS = 5000;
export const SWITCH_OFF_RECHECK_MS = 1500;
export const FEEDS_EVENT = 'bx-feeds';
export const FEED_STOP_EVENT = 'bx-feed-stop';
const ENDPOINT_MAX = 120;
const DATABENTO_DATASET = 'GLBX.MDP3';

export type FeedPhase = 'off' | 'connecting' | 'on' | 'failed';

export interface FeedPrefs {
  auto: Partial<Record<FeedId, boolean>>;
  order: FeedId[];
  ibEndpoint?: string;
  onboarded?: boolean;
}

export interface Presence {
  ib: boolean;
  databento: boolean;
  rithmic: boolean;
  /** Present (true) only while the Rithmic session runs on a test or paper system. */
  rithmicPractice?: true;
}

export interface FeedPhaseState {
  phase: FeedPhase;
  port?: number;
  endpoint?: string;
  error?: string;
  probe?: DoctorProbe;
  retrying?: boolean;
  checking?: boolean;
  keyEditing?: boolean;
  /** Whether a Databento key is kept; null when that is unknown. */
  keySaved?: boolean | null;
  ready?: boolean;
  oldKeyStreaming?: boolean;
  /** Roots (IB) or symbols the native side streams. */
  streaming: string[];
}

export interface FeedStoreState {
  presence: Presence;
  ib: FeedPhaseState;
  databento: FeedPhaseState;
  rithmic: FeedPhaseState;
}

export interface FeedIntent {
  on: boolean;
  from: 'tp:feeds' | 'tp:prefs' | 'meta' | 'none';
  note?: string;
}

export interface LaunchDecision {
  kind: 'first-run' | 'returning' | 'pass-through';
  feeds: FeedId[];
  line: string;
}

/** The raw status answers as far as the store reads them. */
export interface DbStatusView {
  running?: boolean;
  subs?: readonly { symbol?: unknown }[];
}
export interface RthStatusView {
  running?: boolean;
  systemName?: unknown;
  subs?: readonly { symbol?: unknown }[];
}

const isFeed = (v: unknown): v is FeedId =>
  typeof v === 'string' && (FEED_IDS as readonly string[]).includes(v);

// ---- Preferences -------------------------------------------------------------------------------

/** The feed preferences, every field that has the wrong shape dropped. */
export function parseFeedPrefs(value: unknown): FeedPrefs {
  const out: FeedPrefs = { auto: {}, order: [] };
  if (!isPlainObject(value)) return out;
  if (isPlainObject(value.auto)) {
    for (const f of FEED_IDS) if (typeof value.auto[f] === 'boolean') out.auto[f] = value.auto[f] as boolean;
  }
  if (Array.isArray(value.order)) {
    for (const f of value.order) if (isFeed(f) && !out.order.includes(f)) out.order.push(f);
  }
  if (typeof value.ibEndpoint === 'string') {
    const e = value.ibEndpoint.trim();
    if (e !== '' && e.length <= ENDPOINT_MAX) out.ibEndpoint = e;
  }
  if (typeof value.onboarded === 'boolean') out.onboarded = value.onboarded;
  return out;
}

let prefsCache: { text: string | null; prefs: FeedPrefs } | null = null;

/** The stored preferences, parsed again only when their text changed. */
export function feedPrefs(): FeedPrefs {
  const text = getText(KEYS.feeds);
  if (!prefsCache || prefsCache.text !== text)
    prefsCache = { text, prefs: parseFeedPrefs(readStored(KEYS.feeds)) };
  return prefsCache.prefs;
}

/** Merges `patch` (`auto` key by key, `order` replaced), writes only a change, then raises "bx-feeds". */
export function updateFeedPrefs(patch: Partial<FeedPrefs>): FeedPrefs {
  const now = feedPrefs();
  const merged = parseFeedPrefs({
    ...now,
    ...patch,
    auto: { ...now.auto, ...(patch.auto ?? {}) },
  });
  const before = getText(KEYS.feeds);
  const stored = before === null ? null : JSON.stringify(readStored(KEYS.feeds));
  if (stored !== JSON.stringify(merged)) {
    writeStored(KEYS.feeds, merged);
    raiseWindowEvent(FEEDS_EVENT);
  }
  return feedPrefs();
}

/** Calls `listener` when the preferences change here ("bx-feeds") or in another window. */
export function onFeedPrefsChange(listener: () => void): () => void {
  if (typeof window === 'undefined') return () => {};
  const onStorage = (e: StorageEvent) => {
    if (e.key === null || e.key === KEYS.feeds) listener();
  };
  window.addEventListener(FEEDS_EVENT, listener);
  window.addEventListener('storage', onStorage);
  return () => {
    window.removeEventListener(FEEDS_EVENT, listener);
    window.removeEventListener('storage', onStorage);
  };
}

/** The older builds' "connect IB at launch" flag, as the page read it at launch. */
export { ibAutoConnect as legacyIbAutoConnect } from '../workstation/legacy';

// ---- Pure reads ----------------------------------------------------------------------------------

/** What the user sees: a stored "connecting" or "failed"; else "on" while up (Databento: or ready). */
export function displayedPhase(
  feed: FeedId,
  state: FeedStoreState,
  presence: Presence = state.presence,
): FeedPhase {
  const s = state[feed];
  if (s.phase === 'connecting' || s.phase === 'failed') return s.phase;
  if (presence[feed] || (feed === 'databento' && s.ready)) return 'on';
  return 'off';
}

/** The feeds that are on, in the order they came up, then the rest in the usual order. */
export function liveFeedsOf(state: FeedStoreState, order: readonly FeedId[]): FeedId[] {
  const ranked = [...order, ...FEED_IDS.filter((f) => !order.includes(f))];
  return ranked.filter((f) => displayedPhase(f, state) === 'on');
}

/** The failed IB row's diagnosis: the doctor's verdict when a probe exists, else the stored error's. */
export function ibDiagnosis(state: FeedPhaseState, nowMs: number): Diagnosis {
  if (state.probe) return doctorVerdict(state.probe);
  return diagnoseIbLive({ health: 'down', lastError: state.error ?? null, nowMs, delayed: false });
}

/** The steps without the closing guide and support lines. */
export function stepsWithoutFooter(d: Diagnosis): string[] {
  return d.steps.filter((s) => !s.startsWith('The full guide is at') && !s.startsWith('Still stuck?'));
}
export { databentoStatusText };

function distinct(values: readonly string[]): string[] {
  return [...new Set(values)];
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

const symbolsOf = (subs: DbStatusView['subs']): string[] =>
  distinct((subs ?? []).map((s) => s?.symbol).filter((s): s is string => typeof s === 'string'));

/** Per-feed launch intents from the preferences and the values older builds left. */
export function launchIntents(prefs: FeedPrefs, legacy: LegacyValues): Record<FeedId, FeedIntent> {
  const ib: FeedIntent =
    prefs.auto.ib !== undefined
      ? { on: prefs.auto.ib, from: 'tp:feeds' }
      : legacy.ibAutoConnect !== null
        ? { on: legacy.ibAutoConnect, from: 'tp:prefs' }
        : { on: false, from: 'none' };
  const mode = legacy.tickMode;
  const databento: FeedIntent =
    prefs.auto.databento !== undefined
      ? { on: prefs.auto.databento, from: 'tp:feeds' }
      : mode === null
        ? { on: false, from: 'none' }
        : { on: mode !== '' && legacy.tickSource !== 'rithmic', from: 'meta' };
  let rithmic: FeedIntent;
  if (prefs.auto.rithmic !== undefined) rithmic = { on: prefs.auto.rithmic, from: 'tp:feeds' };
  else if (mode === null) rithmic = { on: false, from: 'none' };
  else {
    const wanted = mode !== '' && legacy.tickSource === 'rithmic';
    rithmic = { on: wanted && legacy.rithmicUi, from: 'meta' };
    if (wanted && !legacy.rithmicUi) rithmic.note = 'set in the meta, ignored on a public build';
  }
  return { ib, databento, rithmic };
}

/** The launch decision over the intents and whether the user has used the app before. */
export function decideLaunch(intents: Record<FeedId, FeedIntent>, onboarded: boolean): LaunchDecision {
  if (!onboarded) return { kind: 'first-run', feeds: [], line: 'first run: the feeds screen' };
  const feeds = FEED_IDS.filter((f) => intents[f].on);
  if (feeds.length === 0)
    return {
      kind: 'returning',
      feeds: [],
      line: 'returning: no feed set to connect on launch, the connect screen',
    };
  return {
    kind: 'pass-through',
    feeds,
    line: `pass through: ${feeds.join(' and ')} connect behind the charts`,
  };
}

// ---- The store (one per window) ------------------------------------------------------------------

type Listener = () => void;
type PresenceListener = (previous: Presence, next: Presence) => void;
type RawStatusListener = (
  ib: DirectStatus | null,
  db: DbStatusView | null,
  rth: RthStatusView | null,
) => void;

interface SignalRecord {
  feed: FeedId;
  at: number;
  n: number;
  from: string;
}

export interface FeedStoreDeps {
  inShell: () => boolean;
  windowLabel: () => string;
  ibStatus: () => Promise<DirectStatus>;
  dbStatus: () => Promise<DbStatusView>;
  rthStatus: () => Promise<RthStatusView>;
  connect: typeof connectIbGateway;
  disconnect: () => Promise<unknown>;
  dbStop: () => Promise<unknown>;
  rthStop: () => Promise<unknown>;
  runDoctor: (endpoint: string) => Promise<DoctorProbe | null>;
  fetch: (args: Parameters<typeof databentoFetch>[0]) => Promise<FetchResponse>;
  readKey: () => Promise<string>;
  saveKey: (key: string) => Promise<unknown>;
  eraseKey: () => Promise<unknown>;
  setEndpointInUse: (text: string | null) => void;
  raise: (name: string, detail?: unknown) => void;
  legacy: () => Promise<LegacyValues>;
  storedKeys: () => string[];
  readSignal: (key: string) => string | null;
  writeSignal: (key: string, text: string) => void;
  onStorage: (listener: (key: string | null, text: string | null) => void) => () => void;
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (id: unknown) => void;
  setRepeat: (fn: () => void, ms: number) => unknown;
  now: () => number;
}

/** Empties the key older builds kept in the history cache, so it leaves the file. */
async function eraseLegacyKey(): Promise<void> {
  const cache = await openHistoryCache();
  if (cache) await cache.eraseMeta('databento_key');
}

const REAL_DEPS: FeedStoreDeps = {
  inShell,
  windowLabel,
  ibStatus: ibDirectStatus,
  dbStatus: dbLiveStatus,
  rthStatus: () => invoke<RthStatusView>('rth_live_status', {}),
  connect: connectIbGateway,
  disconnect: disconnectIb,
  dbStop: dbLiveStop,
  rthStop: () => invoke('rth_live_stop', {}),
  runDoctor: (endpoint) => runIbDoctor(endpoint),
  fetch: databentoFetch,
  readKey: () => readDatabentoKey(),
  saveKey: databentoKeySave,
  eraseKey: async () => {
    await databentoKeyRemove();
    await eraseLegacyKey();
  },
  setEndpointInUse: setIbEndpointInUse,
  raise: raiseWindowEvent,
  legacy: () => loadLegacyValues(),
  storedKeys,
  readSignal: getText,
  writeSignal: (key, text) => void setText(key, text),
  onStorage: (listener) => {
    if (typeof window === 'undefined') return () => {};
    const on = (e: StorageEvent) => listener(e.key, e.newValue);
    window.addEventListener('storage', on);
    return () => window.removeEventListener('storage', on);
  },
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
  setRepeat: (fn, ms) => setInterval(fn, ms),
  now: () => Date.now(),
};

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

const OFF: FeedPhaseState = { phase: 'off', streaming: [] };

export class FeedStore {
  private state: FeedStoreState = {
    presence: { ib: false, databento: false, rithmic: false },
    ib: OFF,
    databento: OFF,
    rithmic: OFF,
  };
  private listeners = new Set<Listener>();
  private presenceListeners = new Set<PresenceListener>();
  private rawListeners = new Set<RawStatusListener>();
  private started = false;
  private refreshing: Promise<void> | null = null;
  private ibAttempt = 0;
  private dbAttempt = 0;
  private retry: unknown = null;
  private lastIbError: string | null = null;
  private signalCount = 0;
  /** When each feed was last switched off, until a status shows it down (see `feedStopped`). */
  private stoppedAt: Partial<Record<FeedId, number>> = {};
  private launch: Promise<LaunchDecision> | null = null;
  private launched: LaunchDecision | null = null;

  constructor(private readonly deps: FeedStoreDeps = REAL_DEPS) {}

  snapshot = (): FeedStoreState => this.state;
  presence = (): Presence => this.state.presence;
  feedPhases = (): FeedStoreState => this.state;

  subscribe = (l: Listener): (() => void) => {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  };

  onPresenceChange(l: PresenceListener): () => void {
    this.presenceListeners.add(l);
    return () => this.presenceListeners.delete(l);
  }

  onRawStatus(l: RawStatusListener): () => void {
    this.rawListeners.add(l);
    return () => this.rawListeners.delete(l);
  }

  private notify() {
    for (const l of [...this.listeners]) l();
  }

  /** Merges `patch` into the feed's state and tells the listeners. */
  setFeedPhase(feed: FeedId, patch: Partial<FeedPhaseState>): void {
    this.state = { ...this.state, [feed]: { ...this.state[feed], ...patch } };
    this.notify();
  }

  /** Replaces the feed's phase and clears what the phase carried, keeping its key facts. */
  private resetFeed(feed: FeedId, phase: FeedPhase, patch: Partial<FeedPhaseState> = {}) {
    const s = this.state[feed];
    const keep: FeedPhaseState = { phase, streaming: s.streaming };
    if (feed === 'databento') {
      keep.keySaved = s.keySaved;
      keep.keyEditing = s.keyEditing;
      keep.ready = s.ready;
      keep.oldKeyStreaming = s.oldKeyStreaming;
    }
    this.state = { ...this.state, [feed]: { ...keep, ...patch } };
    this.notify();
  }

  // ---- Start --------------------------------------------------------------------------------

  /** Once per window: listeners, the presence poll, the key probe and the launch decision. */
  start(): void {
    if (this.started) return;
    this.started = true;
    this.onPresenceChange((prev, next) => {
      const order = [...feedPrefs().order];
      let changed = false;
      for (const f of FEED_IDS)
        if (!prev[f] && next[f] && !order.includes(f)) {
          order.push(f);
          changed = true;
        }
      if (changed) updateFeedPrefs({ order });
    });
    this.onRawStatus((ib, db, rth) => {
      const lists: Record<FeedId, string[]> = {
        ib: distinct((ib?.feeds ?? []).map((k) => k.split(':')[0])),
        databento: symbolsOf(db?.subs),
        rithmic: symbolsOf(rth?.subs),
      };
      for (const f of FEED_IDS)
        if (!sameList(lists[f], this.state[f].streaming)) this.setFeedPhase(f, { streaming: lists[f] });
      if (db && db.running === false && this.state.databento.oldKeyStreaming)
        this.setFeedPhase('databento', { oldKeyStreaming: false });
    });
    this.deps.onStorage((key, text) => this.onSignal(key, text));
    if (this.deps.inShell()) {
      void this.refreshPresence();
      this.deps.setRepeat(() => void this.refreshPresence(), PRESENCE_POLL_MS);
    }
    void this.probeDatabentoKey();
    void this.launchDecision().then((d) => this.passThrough(d));
  }

  private passThrough(d: LaunchDecision) {
    if (d.kind !== 'pass-through' || !this.deps.inShell()) return;
    if (d.feeds.includes('ib') && this.deps.windowLabel() === 'main') void this.connectFeed('ib');
    if (d.feeds.includes('databento')) void this.connectFeed('databento');
  }

  // ---- Presence ----------------------------------------------------------------------------------

  /**
   * A feed was switched off, here or in another window. A status asked for before the stop, or
   * while the shell is still ending the session, may say the feed runs; until a status shows it
   * down, or one asked for a poll's length after the stop, that must not bring the feed's
   * presence up (a chart would take it for the feed coming up and connect again).
   */
  feedStopped(feed: FeedId): void {
    this.stoppedAt[feed] = this.deps.now();
  }

  /** At most one refresh in flight; later callers share it. */
  refreshPresence(): Promise<void> {
    if (this.refreshing) return this.refreshing;
    const askedAt = this.deps.now();
    const quiet = <T>(p: Promise<T>) =>
      p.then(
        (v) => v ?? null,
        () => null,
      );
    this.refreshing = Promise.all([
      quiet(this.deps.ibStatus()),
      quiet(this.deps.dbStatus()),
      quiet(this.deps.rthStatus()),
    ])
      .then(([ib, db, rth]) => {
        for (const l of [...this.rawListeners]) l(ib, db, rth);
        const next: Presence = {
          ib: ib?.connected === true,
          databento: db?.running === true,
          rithmic: rth?.running === true,
        };
        const system = typeof rth?.systemName === 'string' ? rth.systemName.trim().toLowerCase() : '';
        if (next.rithmic && (system.includes('test') || system.includes('paper')))
          next.rithmicPractice = true;
        const prev = this.state.presence;
        for (const feed of ['ib', 'databento', 'rithmic'] as const) {
          const stopped = this.stoppedAt[feed];
          if (stopped === undefined) continue;
          if (next[feed] && !prev[feed] && askedAt - stopped < PRESENCE_POLL_MS) next[feed] = false;
          else delete this.stoppedAt[feed];
        }
        if (!next.rithmic) delete next.rithmicPractice;
        const same =
          prev.ib === next.ib &&
          prev.databento === next.databento &&
          prev.rithmic === next.rithmic &&
          !!prev.rithmicPractice === !!next.rithmicPractice;
        if (!same) {
          this.state = { ...this.state, presence: next };
          this.notify();
          for (const l of [...this.presenceListeners]) l(prev, next);
        }
      })
      .finally(() => {
        this.refreshing = null;
      });
    return this.refreshing;
  }

  // ---- Connect, cancel, switch off -------------------------------------------------------------

  connectFeed(feed: FeedId): Promise<void> {
    if (feed === 'ib') return this.connectIb();
    if (feed === 'databento') return this.connectDatabento();
    return Promise.resolve();
  }

  /** The IB connect loop: ignored while connecting; a failure tries again every 5 s. */
  async connectIb(): Promise<void> {
    if (this.state.ib.phase === 'connecting') return;
    this.cancelRetry();
    const attempt = ++this.ibAttempt;
    this.lastIbError = null;
    this.resetFeed('ib', 'connecting', { retrying: false, checking: false });
    await this.attemptIb(attempt);
  }

  private async attemptIb(attempt: number): Promise<void> {
    const endpoint = feedPrefs().ibEndpoint ?? '';
    let result: Awaited<ReturnType<typeof connectIbGateway>>;
    try {
      result = await this.deps.connect(endpoint);
    } catch (e) {
      result = { ok: false, error: errorText(e), portErrors: [] };
    }
    if (attempt !== this.ibAttempt) return;
    if (result.ok) {
      this.cancelRetry();
      this.deps.setEndpointInUse(endpoint.trim());
      this.resetFeed('ib', 'on', { port: result.port, endpoint, retrying: false, checking: false });
      // A refresh that began before the connect may answer "down": ask once more after it.
      if (this.refreshing) await this.refreshing;
      await this.refreshPresence();
      this.deps.raise(IB_JOIN_EVENT);
      this.signal(KEYS.feedsUp, 'ib');
      return;
    }
    const error = result.error;
    const firstOrNew = this.lastIbError === null || this.lastIbError !== error;
    this.lastIbError = error;
    this.resetFeed('ib', 'failed', {
      error,
      endpoint,
      retrying: true,
      probe: firstOrNew ? undefined : this.state.ib.probe,
      checking: this.state.ib.checking,
    });
    if (firstOrNew) void this.runDoctor(attempt, endpoint, error);
    this.retry = this.deps.setTimer(() => {
      this.retry = null;
      if (attempt === this.ibAttempt) void this.attemptIb(attempt);
    }, IB_RETRY_MS);
  }

  private async runDoctor(attempt: number, endpoint: string, error: string | undefined) {
    this.setFeedPhase('ib', { checking: true });
    const probe = await this.deps.runDoctor(endpoint).catch(() => null);
    if (attempt !== this.ibAttempt) return;
    const patch: Partial<FeedPhaseState> = { checking: false };
    if (probe) patch.probe = { ...probe, liveError: this.state.ib.error ?? error };
    this.setFeedPhase('ib', patch);
  }

  /** "Check again": runs the doctor again while IB has failed and none is running. */
  recheckIb(): void {
    const s = this.state.ib;
    if (s.phase !== 'failed' || s.checking) return;
    void this.runDoctor(this.ibAttempt, s.endpoint ?? feedPrefs().ibEndpoint ?? '', s.error);
  }

  /** "Cancel" / "Stop trying". */
  cancelFeed(feed: FeedId): void {
    if (feed === 'ib') {
      this.ibAttempt++;
      this.cancelRetry();
      this.resetFeed('ib', 'off', { retrying: false, checking: false });
    } else if (feed === 'databento') {
      this.dbAttempt++;
      this.resetFeed('databento', 'off');
    }
  }

  /** "Disconnect": the feed goes off here and in every other window. */
  async switchOffFeed(feed: FeedId): Promise<void> {
    if (feed === 'ib') {
      this.ibAttempt++;
      this.cancelRetry();
      this.resetFeed('ib', 'off', { retrying: false, checking: false });
      this.signalStop('ib');
      this.deps.setEndpointInUse(null);
      await this.deps.disconnect().catch(() => undefined);
      await this.refreshPresence();
      // A connect that was under way when the user pressed Disconnect may land after it.
      this.deps.setTimer(() => {
        if (this.state.ib.phase !== 'off') return;
        void this.deps
          .ibStatus()
          .then(async (s) => {
            if (s?.connected !== true) return;
            await this.deps.disconnect().catch(() => undefined);
            await this.refreshPresence();
          })
          .catch(() => undefined);
      }, SWITCH_OFF_RECHECK_MS);
      return;
    }
    this.dbAttempt++;
    this.resetFeed(
      feed,
      'off',
      feed === 'databento' ? { ready: false, oldKeyStreaming: false } : { ready: false },
    );
    this.signalStop(feed);
    await (feed === 'databento' ? this.deps.dbStop() : this.deps.rthStop()).catch(() => undefined);
    await this.refreshPresence();
  }

  private cancelRetry() {
    if (this.retry !== null) this.deps.clearTimer(this.retry);
    this.retry = null;
  }

  // ---- Databento ---------------------------------------------------------------------------------

  /** Checks a key against the historical API's dataset range. */
  async checkDatabentoKey(key: string): Promise<{ ok: boolean; error?: string }> {
    try {
      const res = await this.deps.fetch({
        method: 'GET',
        path: 'metadata.get_dataset_range',
        params: [['dataset', DATABENTO_DATASET]],
        key,
      });
      if (res.status >= 200 && res.status <= 299) return { ok: true };
      return { ok: false, error: databentoStatusText(res.status, res.body) };
    } catch (e) {
      return { ok: false, error: `Could not reach Databento: ${errorText(e)}` };
    }
  }

  async connectDatabento(newKey?: string): Promise<void> {
    const s = this.state.databento;
    if (s.phase === 'connecting') return;
    const attempt = ++this.dbAttempt;
    const wasOn = s.phase === 'on';
    const wasPhase = s.phase;
    this.setFeedPhase('databento', { phase: 'connecting', error: undefined, keyEditing: false });
    const typed = (newKey ?? '').trim();
    let stored = '';
    let storeFailed = false;
    try {
      stored = await this.deps.readKey();
    } catch {
      storeFailed = true;
    }
    if (attempt !== this.dbAttempt) return;
    const key = typed || stored;
    if (!key) {
      this.setFeedPhase('databento', {
        phase: 'off',
        keySaved: storeFailed ? null : false,
        error: undefined,
      });
      return;
    }
    const check = await this.checkDatabentoKey(key);
    if (attempt !== this.dbAttempt) return;
    if (!check.ok) {
      if (typed && stored) {
        // The old key stays; the editor shows why the new one was refused.
        this.setFeedPhase('databento', {
          phase: wasOn ? 'on' : wasPhase === 'failed' ? 'off' : wasPhase,
          keyEditing: true,
          error: check.error,
        });
      } else {
        this.setFeedPhase('databento', { phase: 'failed', error: check.error });
      }
      return;
    }
    if (typed) {
      try {
        await this.deps.saveKey(typed);
      } catch (e) {
        // Not saved: later reads would find no key, so the feed does not report connected.
        if (attempt === this.dbAttempt)
          this.setFeedPhase('databento', {
            phase: 'failed',
            error: `Could not save the key: ${errorText(e)}`,
          });
        return;
      }
      if (attempt !== this.dbAttempt) return;
      this.setFeedPhase('databento', { keySaved: true });
      if (stored && stored !== typed) {
        await this.refreshPresence();
        this.setFeedPhase('databento', { oldKeyStreaming: this.state.presence.databento });
      }
    } else {
      this.setFeedPhase('databento', { keySaved: true });
    }
    if (attempt !== this.dbAttempt) return;
    this.setFeedPhase('databento', { phase: 'on', ready: true, error: undefined });
    await this.refreshPresence();
    this.signal(KEYS.feedsUp, 'databento');
  }

  async probeDatabentoKey(): Promise<void> {
    if (!this.deps.inShell()) {
      this.setFeedPhase('databento', { keySaved: null });
      return;
    }
    try {
      this.setFeedPhase('databento', { keySaved: (await this.deps.readKey()) !== '' });
    } catch {
      this.setFeedPhase('databento', { keySaved: null });
    }
  }

  startKeyEdit(): void {
    const s = this.state.databento;
    this.setFeedPhase('databento', {
      keyEditing: true,
      error: undefined,
      phase: s.phase === 'failed' ? 'off' : s.phase,
    });
  }

  stopKeyEdit(): void {
    this.setFeedPhase('databento', { keyEditing: false, error: undefined });
  }

  async removeDatabentoKey(): Promise<void> {
    await this.switchOffFeed('databento');
    updateFeedPrefs({ auto: { databento: false } });
    try {
      await this.deps.eraseKey();
      this.setFeedPhase('databento', { keySaved: false, keyEditing: false });
    } catch (e) {
      this.setFeedPhase('databento', { phase: 'failed', error: `Could not remove the key: ${errorText(e)}` });
    }
  }

  // ---- Cross-window signals ------------------------------------------------------------------------

  private signal(key: string, feed: FeedId) {
    const record: SignalRecord = {
      feed,
      at: this.deps.now(),
      n: ++this.signalCount,
      from: this.deps.windowLabel(),
    };
    try {
      this.deps.writeSignal(key, JSON.stringify(record));
    } catch {
      // a failed write only costs the other windows the news
    }
  }

  private signalStop(feed: FeedId) {
    this.feedStopped(feed);
    this.deps.raise(FEED_STOP_EVENT, { feed });
    this.signal(KEYS.feedsStop, feed);
  }

  private onSignal(key: string | null, text: string | null) {
    if (key !== KEYS.feedsStop && key !== KEYS.feedsUp) return;
    let record: unknown;
    try {
      record = text === null ? null : JSON.parse(text);
    } catch {
      return;
    }
    if (!isPlainObject(record) || !isFeed(record.feed)) return;
    const feed = record.feed;
    if (key === KEYS.feedsStop) {
      this.feedStopped(feed);
      if (feed === 'ib') this.deps.setEndpointInUse(null);
      if (this.state[feed].phase !== 'off') {
        if (feed === 'ib') {
          this.ibAttempt++;
          this.cancelRetry();
        }
        this.resetFeed(feed, 'off', { retrying: false, ready: false });
      } else if (this.state[feed].ready) {
        this.setFeedPhase(feed, { ready: false });
      }
      this.deps.raise(FEED_STOP_EVENT, { feed });
      return;
    }
    if (feed === 'ib') void this.refreshPresence();
    else if (feed === 'databento' && this.state.databento.phase === 'off' && !this.state.databento.ready)
      void this.connectFeed('databento');
  }

  // ---- Launch ------------------------------------------------------------------------------------------

  /** Computed once per window; later callers share the pending answer. */
  launchDecision(): Promise<LaunchDecision> {
    if (!this.launch)
      this.launch = this.deps.legacy().then((legacy) => {
        const prefs = feedPrefs();
        const intents = launchIntents(prefs, legacy);
        const carry: Partial<Record<FeedId, boolean>> = {};
        for (const f of FEED_IDS)
          if (prefs.auto[f] === undefined && intents[f].from !== 'none') carry[f] = intents[f].on;
        if (Object.keys(carry).length > 0) updateFeedPrefs({ auto: carry });
        const onboarded =
          prefs.onboarded ??
          this.deps.storedKeys().some((k) => k === PREFS_KEY || k.startsWith(`${PREFS_KEY}:`));
        this.launched = decideLaunch(intents, onboarded);
        return this.launched;
      });
    return this.launch;
  }

  lastLaunchDecision(): LaunchDecision | null {
    return this.launched;
  }
}

let windowStore: FeedStore | null = null;

/** The window's store; `startFeedStore` starts it once. */
export function feedStore(): FeedStore {
  if (!windowStore) windowStore = new FeedStore();
  return windowStore;
}

export function startFeedStore(): FeedStore {
  const s = feedStore();
  s.start();
  return s;
}

/** The Databento key storage of the store's operations. */
export { readDatabentoKey };

export async function saveDatabentoKey(key: string): Promise<void> {
  await databentoKeySave(key);
}

/** Removes the key from the store and empties the copy older builds left in the cache. */
export async function eraseDatabentoKey(): Promise<void> {
  await REAL_DEPS.eraseKey();
}
