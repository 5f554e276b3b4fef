// In-page window events that tell other views of this window that a shared record changed
// (other windows learn it from the storage event).

export const WORKSPACES_EVENT = 'bx-workspaces';
export const SYMBOL_STORE_EVENT = 'bx-symbol-store';
export const IB_JOIN_EVENT = 'bx-ib-join';
export const OPEN_CONNECTIONS_EVENT = 'bx-open-connections';

export interface SymbolStoreEventDetail {
  key: string;
  from: string;
}

export function raiseWindowEvent(name: string, detail?: unknown): void {
  if (typeof window === 'undefined' || typeof CustomEvent === 'undefined') return;
  try {
    window.dispatchEvent(detail === undefined ? new Event(name) : new CustomEvent(name, { detail }));
  } catch (e) {
    // A throwing listener must not undo the write that raised the event.
    console.error(e);
  }
}
