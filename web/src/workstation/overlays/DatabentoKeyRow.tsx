// The Databento row's key controls in the Connections dialog: the key editor while no key is
// saved (or while changing it), the key check's error, and Disconnect / Change key / Remove key.
import { useState, useSyncExternalStore } from 'react';
import { feedStore } from '../../data/feedStore';
import { inShell } from '../../native/bridge';

const LINK = 'text-[12px] text-sea underline-offset-2 hover:underline';
const BUTTON = 'rounded-md border border-swell px-2.5 py-1 text-[12px] text-fog hover:bg-swell';

export function DatabentoKeyRow() {
  const store = feedStore();
  const state = useSyncExternalStore(store.subscribe, store.snapshot);
  const [key, setKey] = useState('');
  const [hint, setHint] = useState<string | null>(null);
  if (!inShell()) return null;
  const s = state.databento;
  const up = s.phase === 'on' || state.presence.databento || s.ready;
  const editing = s.keyEditing || (!s.keySaved && s.phase !== 'connecting' && !up);
  const connect = () => {
    if (key.trim() === '') {
      setHint('Paste your Databento key first.');
      return;
    }
    setHint(null);
    void store.connectDatabento(key).then(() => setKey(''));
  };
  return (
    <div className="mt-1.5 space-y-1.5" data-testid="databento-key-row">
      {s.phase === 'connecting' && (
        <div className="flex items-center gap-2">
          <button type="button" className={BUTTON} onClick={() => store.cancelFeed('databento')}>
            Cancel
          </button>
          <span className="text-[12px] text-gold">Checking your key with Databento...</span>
        </div>
      )}
      {up && s.phase !== 'connecting' && (
        <div className="flex items-center gap-2">
          <button type="button" className={BUTTON} onClick={() => void store.switchOffFeed('databento')}>
            Disconnect
          </button>
          <span className="text-[12px] text-kelp">Connected</span>
        </div>
      )}
      {editing ? (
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
            {s.keySaved && (
              <button type="button" className={BUTTON} onClick={() => store.stopKeyEdit()}>
                Cancel
              </button>
            )}
          </div>
        </div>
      ) : (
        s.keySaved && (
          <div className="text-[12px] text-mist">
            Key saved on this computer ·{' '}
            <button type="button" className={LINK} onClick={() => store.startKeyEdit()}>
              Change key
            </button>{' '}
            ·{' '}
            <button type="button" className={LINK} onClick={() => void store.removeDatabentoKey()}>
              Remove key
            </button>
          </div>
        )
      )}
      {!up && !editing && s.phase !== 'connecting' && s.keySaved && (
        <button type="button" className={BUTTON} onClick={() => void store.connectFeed('databento')}>
          Connect
        </button>
      )}
      {(hint || s.error) && <div className="text-[12px] text-blood">{hint ?? s.error}</div>}
      {s.oldKeyStreaming && (
        <div className="text-[12px] text-gold">
          New key saved. Live data still uses your old key until you press Disconnect, then Connect.
        </div>
      )}
    </div>
  );
}
