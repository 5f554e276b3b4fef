// After a failed write: what was taken for it goes back to wait for the next one, without
// overwriting anything newer that arrived meanwhile.

/** Puts back the entries whose keys are not yet pending; answers how many were added. */
export function requeueEntries<K, V>(pending: Map<K, V>, entries: Iterable<readonly [K, V]>): number {
  let added = 0;
  for (const [k, v] of entries) {
    if (pending.has(k)) continue;
    pending.set(k, v);
    added++;
  }
  return added;
}

/** Marks the minutes of failed rows dirty again in a live accumulator; answers how many were new. */
export function remarkDirty(acc: { dirtyMinutes: Set<number> }, rows: readonly { t: number }[]): number {
  let added = 0;
  for (const r of rows) {
    if (acc.dirtyMinutes.has(r.t)) continue;
    acc.dirtyMinutes.add(r.t);
    added++;
  }
  return added;
}
