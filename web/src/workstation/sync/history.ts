// The undo history of the profile-chart drawings: both lists at every recorded change.

export interface HistoryEntry<D> {
  d: readonly D[];
  cd: readonly D[];
}

export interface DrawingHistory<D> {
  stack: HistoryEntry<D>[];
  idx: number;
  /** Time of the last recorded change, ms. */
  lastT: number;
  /** The next list change is not recorded. */
  skip: boolean;
}

export const HISTORY_LIMIT = 80;
/** Changes this close to the previous recorded one replace its entry. */
export const HISTORY_MERGE_MS = 500;

/** A history holding only the given lists; the change that sets them is not recorded. */
export function freshHistory<D>(d: readonly D[], cd: readonly D[]): DrawingHistory<D> {
  return { stack: [{ d, cd }], idx: 0, lastT: 0, skip: true };
}

/** Records the lists after a change (in place). */
export function recordChange<D>(h: DrawingHistory<D>, d: readonly D[], cd: readonly D[], now: number): void {
  if (h.skip) {
    h.skip = false;
    return;
  }
  const entry = { d, cd };
  if (now - h.lastT < HISTORY_MERGE_MS && h.idx === h.stack.length - 1) {
    h.stack[h.idx] = entry;
  } else {
    h.stack.length = h.idx + 1;
    h.stack.push(entry);
    h.idx = h.stack.length - 1;
    if (h.stack.length > HISTORY_LIMIT) {
      h.stack.shift();
      h.idx -= 1;
    }
  }
  h.lastT = now;
}

/** One step back or forward: the lists to restore, or null at either end. */
export function stepHistory<D>(h: DrawingHistory<D>, dir: -1 | 1): HistoryEntry<D> | null {
  const next = h.idx + dir;
  if (next < 0 || next >= h.stack.length) return null;
  h.idx = next;
  h.skip = true;
  return h.stack[next];
}
