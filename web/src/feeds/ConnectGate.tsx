// What window "main" shows at launch before the charts: the feeds screen on a first run, the
// connect screen for a returning user without feeds set to connect, else nothing at all.
import { useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import { displayedPhase, feedPrefs, feedStore, startFeedStore, updateFeedPrefs } from '../data/feedStore';
import { inShell, windowLabel } from '../native/bridge';
import { encodeBootHandoff } from '../state/handoff';
import { bootKey, gridFeedKey, KEYS, PREFS_KEY } from '../state/keys';
import { getText, readStored, setText, storedKeys } from '../state/storage';
import { BlockedHint, useBlockedPress } from '../shell/ui';
import type { FeedId } from '../workstation/settings';
import { ChartPicker, PICKER_DEPS, type Pick } from './ChartPicker';
import { FeedRow } from './FeedRow';
import { shownFeeds } from './labels';
import { lastUsedLine, type LastUsedContext } from './lastUsed';

export const DECISION_LIMIT_MS = 3000;

/** The feeds in the order they first came up, then the rest. */
function inStoredOrder(feeds: readonly FeedId[]): FeedId[] {
  const order = feedPrefs().order;
  return [...order.filter((f) => feeds.includes(f)), ...feeds.filter((f) => !order.includes(f))];
}

function lastUsedContext(keySaved: boolean): LastUsedContext {
  const tabs = readStored(KEYS.tabs) as { tabs?: unknown } | null;
  const list = Array.isArray(tabs?.tabs) ? (tabs.tabs as LastUsedContext['tabs']) : [];
  const prefix = gridFeedKey('');
  const gridFeeds = storedKeys()
    .filter((k) => k.startsWith(prefix))
    .map((k) => getText(k) ?? '');
  const prefs = readStored(PREFS_KEY) as { feed?: FeedId; ibContract?: string } | null;
  return {
    tabs: list.filter((t) => t && typeof t === 'object'),
    gridFeeds,
    mainFeed: prefs?.feed ?? null,
    mainTicker: prefs?.ibContract ?? null,
    keySaved,
  };
}

export function ConnectScreen({
  kind,
  onOpen,
}: {
  kind: 'first' | 'returning';
  onOpen(feedsOn?: FeedId[]): void;
}) {
  const store = feedStore();
  const state = useSyncExternalStore(store.subscribe, store.snapshot);
  const feeds = shownFeeds();
  const on = feeds.filter((f) => displayedPhase(f, state) === 'on');
  const continueBlocked = useBlockedPress(
    on.length ? null : 'Connect a feed first: press Connect on one of the rows above.',
  );
  const context = kind === 'returning' ? lastUsedContext(!!state.databento.keySaved) : null;
  return (
    <div
      className="mx-auto w-full rounded-lg border border-swell bg-deck p-6 shadow-2xl"
      style={{ maxWidth: 440 }}
    >
      <div className="relative flex flex-col items-center text-center">
        <span className="absolute right-0 top-0 text-[10.5px] text-mist" aria-hidden>
          {kind === 'first' ? '1' : '3'}
        </span>
        <img src="/bx-logo-mark-white.png" alt="" style={{ height: 72 }} />
        <div className="mt-2 text-[13px] font-semibold tracking-[0.2em] text-fog">
          BRENVIK <span className="text-gold">EDGE</span>
        </div>
        <h1 className="mt-3 text-[17px] font-semibold text-fog">Connect your market data</h1>
        <p className="mt-1 text-[12.5px] text-mist">You can connect more than one.</p>
      </div>
      <div className="mt-4 flex flex-col gap-2">
        {feeds.map((f) => (
          <FeedRow key={f} feed={f} underLine={context ? lastUsedLine(f, context) : undefined} />
        ))}
      </div>
      {(on.length > 0 || kind === 'returning') && (
        <div className="mt-4">
          <button
            type="button"
            title={on.length ? undefined : 'Connect a feed first'}
            className={`w-full rounded-md bg-gold px-3 py-2 text-[13px] font-semibold text-abyss ${
              continueBlocked.blocked ? 'opacity-50' : ''
            }`}
            onClick={() => {
              if (!continueBlocked.press()) onOpen(on);
            }}
          >
            Continue
          </button>
          <BlockedHint text={continueBlocked.shown} />
        </div>
      )}
      <div className="mt-3 text-center">
        <button
          type="button"
          className="text-[12.5px] text-sea underline-offset-2 hover:underline"
          onClick={() => {
            if (kind === 'first') updateFeedPrefs({ onboarded: true });
            onOpen();
          }}
        >
          {kind === 'first' ? 'Skip, look around with sample data' : 'Open my charts without connecting'}
        </button>
      </div>
    </div>
  );
}

type Stage = 'deciding' | 'first' | 'returning' | 'picker' | 'open';

/** Window "main" inside the shell decides once per launch; every other window opens at once. */
export function ConnectGate({
  children,
  limitMs = DECISION_LIMIT_MS,
}: {
  children?: ReactNode;
  limitMs?: number;
}) {
  const gated = inShell() && windowLabel() === 'main';
  const [stage, setStage] = useState<Stage>(gated ? 'deciding' : 'open');
  const [pickFeeds, setPickFeeds] = useState<FeedId[]>([]);
  useEffect(() => {
    if (!gated) return;
    let settled = false;
    const settle = (next: Stage) => {
      if (settled) return;
      settled = true;
      setStage(next);
    };
    const timer = setTimeout(() => settle('open'), limitMs);
    startFeedStore()
      .launchDecision()
      .then(
        (d) => settle(d.kind === 'first-run' ? 'first' : d.kind === 'returning' ? 'returning' : 'open'),
        () => settle('open'),
      )
      .finally(() => clearTimeout(timer));
    return () => clearTimeout(timer);
  }, []);

  const handOn = (pick: Pick) => {
    const label = windowLabel();
    setText(bootKey(label), encodeBootHandoff(pick.root, pick.fillDays, Date.now(), pick.feed));
    updateFeedPrefs({ onboarded: true });
    setStage('open');
  };

  if (stage === 'open') return <>{children}</>;
  const screen =
    stage === 'deciding' ? null : stage === 'picker' ? (
      <ChartPicker
        feeds={pickFeeds}
        deps={PICKER_DEPS}
        frame="launch"
        onOpen={handOn}
        onCancel={() => setStage('open')}
      />
    ) : (
      <ConnectScreen
        kind={stage}
        onOpen={(feedsOn) => {
          if (stage === 'first' && feedsOn && feedsOn.length) {
            setPickFeeds(inStoredOrder(feedsOn));
            setStage('picker');
          } else setStage('open');
        }}
      />
    );
  return (
    <div
      className="flex h-full min-h-screen w-full items-start justify-center overflow-y-auto bg-abyss px-4 py-[8vh]"
      data-testid="connect-gate"
    >
      {screen}
    </div>
  );
}
