// The window's feed state, as much of it as the chart needs today: the feed preferences read
// from "tp:feeds", whether IB is up on the native side (polled every 5 s), the IB connect loop
// that the launch starts, and the "bx-ib-join" signal that lets charts connect.
//
// Stand-in: Databento and Rithmic have no phases, presence or connect flows here yet; they stay
// "off". The doctor run of the connect loop, the cross-window up/stop records and the switch-off
// are not here either.
import { connectIbGateway, setIbEndpointInUse } from '../../data/ib/client';
import { inShell, windowLabel } from '../../native/bridge';
import { ibDirectStatus } from '../../native/ib';
import { IB_JOIN_EVENT, raiseWindowEvent } from '../../state/events';
import { KEYS } from '../../state/keys';
import { isPlainObject, readStored } from '../../state/storage';
import type { FeedId } from '../settings';
import { ibAutoConnect } from '../legacy';

export const FEED_IDS: readonly FeedId[] = ['ib', 'databento', 'rithmic'];
export const PRESENCE_POLL_MS = 5000;
export const IB_RETRY_MS = 5000;
const ENDPOINT_MAX = 120;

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
}

export interface IbPhaseState {
  phase: FeedPhase;
  error?: string;
  port?: number;
  endpoint?: string;
  retrying?: boolean;
}

export interface FeedStoreState {
  presence: Presence;
  ib: IbPhaseState;
}

const isFeed = (v: unknown): v is FeedId =>
  typeof v === 'string' && (FEED_IDS as readonly string[]).includes(v);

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

export function feedPrefs(): FeedPrefs {
  return parseFeedPrefs(readStored(KEYS.feeds));
}

/** The `autoConnect` flag older pages kept in "tp:prefs"; null when that key is missing. */
/** The older builds' "connect IB at launch" flag, as the page read it at launch. */
export function legacyIbAutoConnect(): boolean | null {
  return ibAutoConnect();
}

/** Whether IB is set to connect when the app opens: "tp:feeds" first, then the older flag. */
export function ibLaunchIntent(prefs: FeedPrefs, legacy: boolean | null): boolean {
  return prefs.auto.ib ?? legacy ?? false;
}

/** What the user sees of a feed: a stored "connecting" or "failed", else "on" while it is up. */
export function displayedPhase(feed: FeedId, state: FeedStoreState): FeedPhase {
  const stored = feed === 'ib' ? state.ib.phase : 'off';
  if (stored === 'connecting' || stored === 'failed') return stored;
  return state.presence[feed] ? 'on' : 'off';
}

/** The feeds that are on, in the order they came up, then the rest in the usual order. */
export function liveFeedsOf(state: FeedStoreState, order: readonly FeedId[]): FeedId[] {
  const ranked = [...order, ...FEED_IDS.filter((f) => !order.includes(f))];
  return ranked.filter((f) => displayedPhase(f, state) === 'on');
}

// ---- The store (one per window) ------------------------------------------------------------

type Listener = () => void;

export interface FeedStoreDeps {
  inShell: () => boolean;
  windowLabel: () => string;
  ibStatus: () => Promise<{ connected: boolean }>;
  connect: typeof connectIbGateway;
  feedPrefs: () => FeedPrefs;
  legacyIbAutoConnect: () => boolean | null;
  setEndpointInUse: (text: string | null) => void;
  raise: (name: string) => void;
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (id: unknown) => void;
  setRepeat: (fn: () => void, ms: number) => unknown;
}

const REAL_DEPS: FeedStoreDeps = {
  inShell,
  windowLabel,
  ibStatus: ibDirectStatus,
  connect: connectIbGateway,
  feedPrefs,
  legacyIbAutoConnect,
  setEndpointInUse: setIbEndpointInUse,
  raise: (name) => raiseWindowEvent(name),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
  setRepeat: (fn, ms) => setInterval(fn, ms),
};

export class FeedStore {
  private state: FeedStoreState = {
    presence: { ib: false, databento: false, rithmic: false },
    ib: { phase: 'off' },
  };
  private listeners = new Set<Listener>();
  private started = false;
  private refreshing: Promise<void> | null = null;
  private attempt = 0;
  private retry: unknown = null;

  constructor(private readonly deps: FeedStoreDeps = REAL_DEPS) {}

  snapshot = (): FeedStoreState => this.state;

  subscribe = (l: Listener): (() => void) => {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  };

  private set(next: Partial<FeedStoreState>) {
    this.state = { ...this.state, ...next };
    for (const l of [...this.listeners]) l();
  }

  /** Once per window: the presence poll and, in window "main", the launch's IB connect. */
  start(): void {
    if (this.started || !this.deps.inShell()) return;
    this.started = true;
    void this.refreshPresence();
    this.deps.setRepeat(() => void this.refreshPresence(), PRESENCE_POLL_MS);
    const d = this.deps;
    if (d.windowLabel() === 'main' && ibLaunchIntent(d.feedPrefs(), d.legacyIbAutoConnect())) {
      void this.connectIb();
    }
  }

  /** At most one refresh in flight; later callers share it. */
  refreshPresence(): Promise<void> {
    if (!this.refreshing) {
      this.refreshing = this.deps
        .ibStatus()
        .then(
          (s) => s?.connected === true,
          () => false,
        )
        .then((ib) => {
          if (ib !== this.state.presence.ib) this.set({ presence: { ...this.state.presence, ib } });
        })
        .finally(() => {
          this.refreshing = null;
        });
    }
    return this.refreshing;
  }

  /** The IB connect loop: ignored while connecting; a failure tries again every 5 s. */
  async connectIb(): Promise<void> {
    if (this.state.ib.phase === 'connecting') return;
    this.cancelRetry();
    const attempt = ++this.attempt;
    this.set({ ib: { phase: 'connecting' } });
    await this.attemptIb(attempt);
  }

  private async attemptIb(attempt: number): Promise<void> {
    const endpoint = this.deps.feedPrefs().ibEndpoint ?? '';
    let result: Awaited<ReturnType<typeof connectIbGateway>>;
    try {
      result = await this.deps.connect(endpoint);
    } catch (e) {
      result = { ok: false, error: e instanceof Error ? e.message : String(e), portErrors: [] };
    }
    if (attempt !== this.attempt) return;
    if (result.ok) {
      this.cancelRetry();
      this.deps.setEndpointInUse(endpoint.trim());
      this.set({ ib: { phase: 'on', port: result.port, endpoint } });
      // A refresh that began before the connect may answer "down": ask once more after it.
      if (this.refreshing) await this.refreshing;
      await this.refreshPresence();
      this.deps.raise(IB_JOIN_EVENT);
      return;
    }
    this.set({ ib: { phase: 'failed', error: result.error, endpoint, retrying: true } });
    this.retry = this.deps.setTimer(() => {
      this.retry = null;
      if (attempt === this.attempt) void this.attemptIb(attempt);
    }, IB_RETRY_MS);
  }

  /** "Cancel" / "Stop trying": the loop ends and IB shows off. */
  cancelIb(): void {
    this.attempt++;
    this.cancelRetry();
    this.set({ ib: { phase: 'off' } });
  }

  private cancelRetry() {
    if (this.retry !== null) this.deps.clearTimer(this.retry);
    this.retry = null;
  }
}

let windowStore: FeedStore | null = null;

/** The window's store; `start` it once the page is up. */
export function feedStore(): FeedStore {
  if (!windowStore) windowStore = new FeedStore();
  return windowStore;
}
