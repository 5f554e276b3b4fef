// The "Connections" dialog: one row per shown feed. The tab host mounts it once per window and
// it opens on the window's "bx-open-connections" request.
import { useEffect, useState } from 'react';
import { OPEN_CONNECTIONS_EVENT, raiseWindowEvent } from '../state/events';
import { Modal } from '../shell/ui';
import { FeedRow } from './FeedRow';
import { shownFeeds } from './labels';

export function openConnections(): void {
  raiseWindowEvent(OPEN_CONNECTIONS_EVENT);
}

/** Calls `listener` on every request for the Connections dialog; answers the unsubscribe. */
export function onOpenConnections(listener: () => void): () => void {
  window.addEventListener(OPEN_CONNECTIONS_EVENT, listener);
  return () => window.removeEventListener(OPEN_CONNECTIONS_EVENT, listener);
}

export function ConnectionsDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <Modal open={open} onClose={onClose} title="Connections" width={520}>
      <div className="flex flex-col gap-2 text-[12.5px]">
        {shownFeeds().map((feed) => (
          <FeedRow key={feed} feed={feed} />
        ))}
        <p className="text-[11.5px] text-mist">
          Disconnect turns a feed off for every chart and grid. Your saved history stays.
        </p>
      </div>
    </Modal>
  );
}

/** The window's one Connections dialog, opened by any chart, grid or menu of the window. */
export function WindowConnections() {
  const [open, setOpen] = useState(false);
  useEffect(() => onOpenConnections(() => setOpen(true)), []);
  return <ConnectionsDialog open={open} onClose={() => setOpen(false)} />;
}
