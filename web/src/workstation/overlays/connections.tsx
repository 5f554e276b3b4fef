// The window event that asks for the Connections dialog, and a plain dialog that answers it
// until the full connection screens take over.
import { useEffect, useState } from 'react';
import { OPEN_CONNECTIONS_EVENT, raiseWindowEvent } from '../../state/events';
import { Modal } from '../../shell/ui';
import type { FeedPhase, FeedListStatus } from '../header/FeedMenu';
import type { FeedId } from '../settings';
import { IbConnectButton } from '../live/IbConnectButton';
import { DatabentoKeyRow } from './DatabentoKeyRow';

export function openConnections(): void {
  raiseWindowEvent(OPEN_CONNECTIONS_EVENT);
}

/** Calls `listener` on every request for the Connections dialog; answers the unsubscribe. */
export function onOpenConnections(listener: () => void): () => void {
  window.addEventListener(OPEN_CONNECTIONS_EVENT, listener);
  return () => window.removeEventListener(OPEN_CONNECTIONS_EVENT, listener);
}

const ROWS: readonly { feed: FeedId; label: string; under: string }[] = [
  {
    feed: 'ib',
    label: 'IB Gateway',
    under: 'Interactive Brokers, through IB Gateway or TWS. Open it and log in first.',
  },
  {
    feed: 'databento',
    label: 'Databento',
    under: 'Every trade, for true volume at price. Needs your Databento API key.',
  },
];

const STATUS: Record<FeedPhase, FeedListStatus> = {
  on: 'live',
  connecting: 'connecting',
  failed: 'not connected',
  off: 'not connected',
};

/** Lists the feeds with their state and controls (the full Connections screens replace it). */
export function ConnectionsDialog({ phases }: { phases: Readonly<Partial<Record<FeedId, FeedPhase>>> }) {
  const [open, setOpen] = useState(false);
  useEffect(() => onOpenConnections(() => setOpen(true)), []);
  return (
    <Modal open={open} onClose={() => setOpen(false)} title="Connections" width={520}>
      <div className="flex flex-col gap-2 text-[12.5px]">
        {ROWS.map((r) => {
          const phase = phases[r.feed] ?? 'off';
          return (
            <div
              key={r.feed}
              className={`rounded-md border px-3 py-2 ${phase === 'on' ? 'border-kelp/60' : 'border-swell'}`}
            >
              <div className="flex items-center justify-between">
                <span className="font-semibold text-fog">{r.label}</span>
                <span className={phase === 'on' ? 'text-kelp' : 'text-mist'}>{STATUS[phase]}</span>
              </div>
              <div className="mt-0.5 text-[11.5px] text-mist">{r.under}</div>
              {r.feed === 'ib' && <IbConnectButton phase={phase} />}
              {r.feed === 'databento' && <DatabentoKeyRow />}
            </div>
          );
        })}
        <p className="text-[11.5px] text-mist">
          Disconnect turns a feed off for every chart and grid. Your saved history stays.
        </p>
      </div>
    </Modal>
  );
}
