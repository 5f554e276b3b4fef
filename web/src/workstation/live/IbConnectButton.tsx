// The IB row's connect control in the Connections dialog: "Connect" while off, "Cancel" while
// connecting, "Stop trying" while failed. Switching a connected IB off comes with the full
// Connections screen.
import { inShell } from '../../native/bridge';
import type { FeedPhase } from './feedStore';
import { feedStore } from './feedStore';

export function IbConnectButton({ phase }: { phase: FeedPhase }) {
  if (!inShell() || phase === 'on') return null;
  const store = feedStore();
  const label = phase === 'off' ? 'Connect' : phase === 'connecting' ? 'Cancel' : 'Stop trying';
  return (
    <button
      type="button"
      className="mt-1.5 rounded-md border border-swell px-2.5 py-1 text-[12px] text-fog hover:bg-swell"
      onClick={() => (phase === 'off' ? void store.connectIb() : store.cancelIb())}
    >
      {label}
    </button>
  );
}
