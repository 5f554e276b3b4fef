// One feed's row on the connection screens: what the feed is doing now and the controls that
// fit its phase (connect, cancel, disconnect, the key and endpoint editors, the IB diagnosis).
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import {
  displayedPhase,
  feedPrefs,
  feedStore,
  ibDiagnosis,
  onFeedPrefsChange,
  stepsWithoutFooter,
  updateFeedPrefs,
  type FeedStoreState,
} from '../data/feedStore';
import { inShell } from '../native/bridge';
import { Icon } from '../shell/ui';
import type { FeedId } from '../workstation/settings';
import { connectionReport } from './diagnostics';
import { FEED_ICON, FEED_LONG, FEED_UNDER, SUPPORT_ADDRESS } from './labels';

const BUTTON = 'rounded-md border border-swell px-2.5 py-1 text-[12px] text-fog hover:bg-swell';
const LINK = 'text-[12px] text-sea underline-offset-2 hover:underline';
const COPIED_MS = 1600;

function useFeedState(): FeedStoreState {
  const store = feedStore();
  return useSyncExternalStore(store.subscribe, store.snapshot);
}

function useFeedPrefs() {
  return useSyncExternalStore(onFeedPrefsChange, feedPrefs);
}

/** A button that says "Copied" for a moment after it put `text` on the clipboard. */
function CopyButton({ label, text }: { label: string; text: () => string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <button
      type="button"
      className={BUTTON}
      onClick={() => {
        void navigator.clipboard?.writeText(text()).catch(() => undefined);
        setCopied(true);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), COPIED_MS);
      }}
    >
      {copied ? 'Copied' : label}
    </button>
  );
}

/** The mail link with subject and body encoded, so "&", "?" and line feeds in the report survive. */
export function reportMailLink(address: string, report: string): string {
  const subject = encodeURIComponent('DevuverUziz connection report');
  return `mailto:${address}?subject=${subject}&body=${encodeURIComponent(report)}`;
}

function EndpointEditor() {
  const prefs = useFeedPrefs();
  const stored = prefs.ibEndpoint ?? '';
  const [open, setOpen] = useState(stored !== '');
  const [text, setText] = useState(stored);
  const use = () => {
    if (text.trim() !== stored) updateFeedPrefs({ ibEndpoint: text.trim() });
  };
  if (!open)
    return (
      <button type="button" className={LINK} onClick={() => setOpen(true)}>
        Gateway on another computer or port?
      </button>
    );
  return (
    <label className="block text-[11.5px] text-mist">
      Gateway address
      <span className="mt-0.5 flex gap-2">
        <input
          className="block w-full rounded-md border border-swell bg-abyss px-2 py-1 font-mono text-[12px] text-fog"
          placeholder="Auto detect (or host:port, or a port)"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') use();
          }}
        />
        <button type="button" className={BUTTON} onClick={use}>
          Use
        </button>
      </span>
    </label>
  );
}

function KeyEditor({ keySaved }: { keySaved: boolean }) {
  const store = feedStore();
  const [key, setKey] = useState('');
  const [hint, setHint] = useState<string | null>(null);
  const connect = () => {
    if (key.trim() === '') {
      setHint('Paste your Databento key first.');
      return;
    }
    setHint(null);
    const typed = key;
    setKey('');
    void store.connectDatabento(typed);
  };
  return (
    <div className="space-y-1">
      <label className="block text-[11.5px] text-mist">
        Your Databento API key
        <input
          type="password"
          autoComplete="off"
          placeholder="Paste your key"
          className="mt-0.5 block w-full rounded-md border border-swell bg-abyss px-2 py-1 font-mono text-[12px] text-fog"
          value={key}
          onChange={(e) => setKey(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && key.trim() !== '') connect();
          }}
        />
      </label>
      <div className="flex items-center gap-2">
        <button type="button" className={BUTTON} onClick={connect}>
          Connect
        </button>
        {keySaved && (
          <button type="button" className={BUTTON} onClick={() => store.stopKeyEdit()}>
            Cancel
          </button>
        )}
      </div>
      {hint && <div className="text-[12px] text-blood">{hint}</div>}
    </div>
  );
}

function KeyLinks({ keySaved, lead }: { keySaved: boolean; lead: boolean }) {
  const store = feedStore();
  return (
    <div className="text-[12px] text-mist">
      {lead && 'Key saved on this computer · '}
      <button type="button" className={LINK} onClick={() => store.startKeyEdit()}>
        Change key
      </button>
      {keySaved && (
        <>
          {' · '}
          <button type="button" className={LINK} onClick={() => void store.removeDatabentoKey()}>
            Remove key
          </button>
        </>
      )}
    </div>
  );
}

function AutoConnect({ feed }: { feed: FeedId }) {
  const prefs = useFeedPrefs();
  const auto = prefs.auto[feed];
  const set = (on: boolean) => updateFeedPrefs({ auto: { [feed]: on } });
  if (auto === undefined)
    return (
      <div className="flex items-center gap-2 text-[12px] text-mist">
        <span>Connect to {FEED_LONG[feed]} automatically when DevuverUziz opens?</span>
        <button type="button" className={BUTTON} onClick={() => set(true)}>
          Yes
        </button>
        <button type="button" className={BUTTON} onClick={() => set(false)}>
          No
        </button>
      </div>
    );
  return (
    <label className="flex items-center gap-2 text-[12px] text-mist">
      <input type="checkbox" checked={auto} onChange={(e) => set(e.target.checked)} />
      Connect when DevuverUziz opens
    </label>
  );
}

function IbFailed({ state }: { state: FeedStoreState }) {
  const store = feedStore();
  const s = state.ib;
  const diagnosis = ibDiagnosis(s, Date.now());
  const steps = stepsWithoutFooter(diagnosis);
  const probe = s.probe ?? null;
  const report = () => connectionReport(probe, diagnosis, s.error ?? null);
  const showAddress =
    (diagnosis.id === 'api-rejected' || diagnosis.id === 'api-stalled') && !!probe?.localAddress;
  return (
    <div className="space-y-1.5">
      <button type="button" className={BUTTON} onClick={() => store.cancelFeed('ib')}>
        Stop trying
      </button>
      <div className="text-[12.5px] font-semibold text-blood">{diagnosis.title}.</div>
      <ol className="list-decimal space-y-0.5 pl-5 text-[12px] text-fog">
        {steps.map((step) => (
          <li key={step}>{step}</li>
        ))}
      </ol>
      {showAddress && (
        <div className="flex items-center gap-2 text-[12px] text-mist">
          This computer&apos;s network address:
          <span className="font-mono text-fog">{probe!.localAddress}</span>
          <CopyButton label="Copy address" text={() => probe!.localAddress ?? ''} />
        </div>
      )}
      {s.retrying && <div className="text-[12px] text-mist">Trying again every 5 seconds.</div>}
      <div className="flex items-center gap-2">
        <button type="button" className={BUTTON} onClick={() => store.recheckIb()}>
          {s.checking ? 'Checking...' : 'Check again'}
        </button>
        <CopyButton label="Copy report" text={report} />
      </div>
      <EndpointEditor />
      <div className="text-[12px] text-mist">
        Still stuck? Email the report to{' '}
        <a className={LINK} href={reportMailLink(SUPPORT_ADDRESS, report())}>
          {SUPPORT_ADDRESS}
        </a>
      </div>
    </div>
  );
}

function onLine(feed: FeedId, state: FeedStoreState): string {
  const s = state[feed];
  let text = 'Connected';
  if (feed === 'ib' && s.port) text = `Connected on port ${s.port}`;
  if (feed === 'rithmic' && state.presence.rithmicPractice) text = 'Connected (Rithmic Test)';
  if (s.streaming.length) text += ` · streaming ${s.streaming.join(', ')}`;
  return text;
}

export function FeedRow({ feed, underLine }: { feed: FeedId; underLine?: string | null }) {
  const store = feedStore();
  const state = useFeedState();
  const phase = displayedPhase(feed, state);
  const s = state[feed];
  const border = phase === 'failed' ? 'border-blood/70' : phase === 'on' ? 'border-kelp/60' : 'border-swell';
  const title = (
    <div className="flex items-center gap-2">
      <Icon name={FEED_ICON[feed]} size={14} />
      <span className="font-semibold text-fog">{FEED_LONG[feed]}</span>
    </div>
  );
  let body: React.ReactNode;
  if (!inShell()) {
    body = <div className="text-[12px] text-mist">Available in the desktop app.</div>;
  } else if (feed === 'rithmic' && phase !== 'on') {
    // Rithmic connects from the Data rail; its row only reports a running session here.
    body = <div className="text-[12px] text-mist">{FEED_UNDER.rithmic}</div>;
  } else if (phase === 'connecting') {
    body = (
      <div className="flex items-center gap-2">
        <button type="button" className={BUTTON} onClick={() => store.cancelFeed(feed)}>
          Cancel
        </button>
        <span className="text-[12px] text-gold">
          {feed === 'databento'
            ? 'Checking your key with Databento...'
            : `Connecting to ${FEED_LONG[feed]}...`}
        </span>
      </div>
    );
  } else if (phase === 'on') {
    body = (
      <div className="space-y-1.5">
        <div className="flex items-center gap-2">
          <button type="button" className={BUTTON} onClick={() => void store.switchOffFeed(feed)}>
            Disconnect
          </button>
          <span className="text-[12px] text-kelp">{onLine(feed, state)}</span>
        </div>
        {feed === 'ib' && <EndpointEditor />}
        {feed === 'databento' &&
          (s.keyEditing ? <KeyEditor keySaved={!!s.keySaved} /> : <KeyLinks keySaved={!!s.keySaved} lead />)}
        {feed === 'databento' && s.oldKeyStreaming && (
          <div className="text-[12px] text-gold">
            New key saved. Live data still uses your old key until you press Disconnect, then Connect.
          </div>
        )}
      </div>
    );
  } else if (phase === 'failed' && feed === 'ib') {
    body = <IbFailed state={state} />;
  } else if (phase === 'failed' && (s.keyEditing || !s.keySaved)) {
    // The key editor's own Connect retries.
    body = (
      <div className="space-y-1.5">
        <div className="text-[12px] text-blood">{s.error || 'Could not connect.'}</div>
        <KeyEditor keySaved={!!s.keySaved} />
      </div>
    );
  } else if (phase === 'failed') {
    body = (
      <div className="space-y-1.5">
        <div className="flex items-center gap-2">
          <button type="button" className={BUTTON} onClick={() => void store.connectFeed(feed)}>
            Connect
          </button>
          <span className="text-[12px] text-blood">{s.error || 'Could not connect.'}</span>
        </div>
        <KeyLinks keySaved={!!s.keySaved} lead={false} />
      </div>
    );
  } else if (feed === 'databento' && (!s.keySaved || s.keyEditing)) {
    body = (
      <div className="space-y-1.5">
        <KeyEditor keySaved={!!s.keySaved} />
        {s.error && <div className="text-[12px] text-blood">{s.error}</div>}
        <div className="text-[11.5px] text-mist">
          Find your key on databento.com under API keys. It stays on this computer.
        </div>
      </div>
    );
  } else {
    const under = underLine ?? null;
    body = (
      <div className="space-y-1.5">
        <div className="flex items-center gap-2">
          <button type="button" className={BUTTON} onClick={() => void store.connectFeed(feed)}>
            Connect
          </button>
          <span className="text-[12px] text-mist">{under ?? FEED_UNDER[feed]}</span>
        </div>
        {feed === 'ib' && <EndpointEditor />}
        {feed === 'databento' && !under && <KeyLinks keySaved={!!s.keySaved} lead />}
      </div>
    );
  }
  return (
    <div className={`space-y-1.5 rounded-md border px-3 py-2 ${border}`} data-testid={`feed-row-${feed}`}>
      {title}
      {body}
      {inShell() && (phase === 'on' || (phase === 'failed' && feed !== 'rithmic')) && (
        <AutoConnect feed={feed} />
      )}
    </div>
  );
}
