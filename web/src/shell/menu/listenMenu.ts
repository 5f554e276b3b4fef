// Native menu clicks arrive as "bx-menu" events carrying the item's id; the page decides what
// each id does. Each owner (the active chart workstation, the tab host) registers its own map.
import { useEffect, useRef } from 'react';
import { inShell, listen } from '../../native/bridge';

export const MENU_EVENT = 'bx-menu';

export type MenuHandlers = Readonly<Partial<Record<string, () => void>>>;

/**
 * Listens for menu clicks addressed to this window. The map is fetched again at every event, so
 * a handler always acts on its owner's latest state. Outside the shell there is no menu.
 */
export function listenMenu(handlers: () => MenuHandlers): () => void {
  if (!inShell()) return () => {};
  return listen(MENU_EVENT, (payload) => {
    if (typeof payload !== 'string') return;
    const run = handlers()[payload];
    if (run) run();
  });
}

/** Keeps `listenMenu` registered while mounted (and `active`), always with the latest map. */
export function useMenuHandlers(handlers: MenuHandlers, active = true): void {
  const latest = useRef(handlers);
  latest.current = handlers;
  useEffect(() => {
    if (!active) return;
    return listenMenu(() => latest.current);
  }, [active]);
}
