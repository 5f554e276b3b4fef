// The IB row's control in the Connections dialog: "Connect" while off, "Cancel" while connecting,
// "Stop trying" while failed, "Disconnect" while on (IB then goes off in every window).
import { inShell } from '../../native/bridge';
import { feedStore, type FeedPhase } from '../../data/feedStore';

const LABEL: Record<FeedPhase, string> = {
  off: 'Connect',
  connecting: 'Cancel',
  failed: 'Stop trying',
  on: 'Disconnect',
};

export function IbConnectButton({ phase }: { phase: FeedPhase }) {
  if (!inShell()) return null;
  const store = feedStore();
  const act = () => {
    if (phase === 'off') void store.connectIb();
    else if (phase === 'on') void store.switchOffFeed('ib');
    else store.cancelFeed('ib');
  };
  return (
    <button
      type="button"
      className="mt-1.5 rounded-md border border-swell px-2.5 py-1 text-[12px] text-fog hover:bg-swell"
      onClick={act}
    >
      {LABEL[phase]}
    </button>
  );
}
