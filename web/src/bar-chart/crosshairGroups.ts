// Crosshair groups inside one page: charts of the same group show each other's price.

export interface CrosshairMessage {
  src: string;
  group: number;
  symbol: string;
  price: number | null;
  frac: number | null;
  at: number;
}

export type CrosshairListener = (msg: CrosshairMessage) => void;

const groups = new Map<number, Set<CrosshairListener>>();

/** Calls the group's listeners synchronously, in the order they subscribed. */
export function publishCrosshair(msg: CrosshairMessage): void {
  const set = groups.get(msg.group);
  if (!set) return;
  for (const l of [...set]) l(msg);
}

export function subscribeCrosshair(group: number, listener: CrosshairListener): () => void {
  let set = groups.get(group);
  if (!set) groups.set(group, (set = new Set()));
  set.add(listener);
  return () => {
    set.delete(listener);
    if (set.size === 0 && groups.get(group) === set) groups.delete(group);
  };
}
