// The value rules of the References panel: set lists, source lists and the number fields.

/** Whether `id` is checked in a list where an empty list may stand for every set. */
export function listHas(list: readonly string[], id: string, emptyMeansAll: boolean): boolean {
  return (emptyMeansAll && list.length === 0) || list.includes(id);
}

/**
 * The list after checking or unchecking `id`. With `emptyMeansAll`, the empty list is first
 * expanded to every set so that unchecking one keeps all the others.
 */
export function toggleInList(
  list: readonly string[],
  id: string,
  on: boolean,
  allIds: readonly string[],
  emptyMeansAll = false,
): string[] {
  const base = emptyMeansAll && list.length === 0 ? [...allIds] : [...list];
  if (on) return base.includes(id) ? base : [...base, id];
  return base.filter((x) => x !== id);
}

/** The sources one generating set reads: its own entry, or every set when it has none. */
export function sourcesOf(
  map: Readonly<Record<string, unknown>>,
  setId: string,
  allIds: readonly string[],
): string[] {
  const own = map[setId];
  return Array.isArray(own) ? own.filter((x): x is string => typeof x === 'string') : [...allIds];
}

/**
 * The source map after checking or unchecking `sourceId` for `setId`. Unchecking removes it,
 * checking appends it, and an entry that holds every set again is removed (the default).
 */
export function toggleSource(
  map: Readonly<Record<string, unknown>>,
  setId: string,
  sourceId: string,
  on: boolean,
  allIds: readonly string[],
): Record<string, unknown> {
  const now = sourcesOf(map, setId, allIds);
  const next = on ? (now.includes(sourceId) ? now : [...now, sourceId]) : now.filter((x) => x !== sourceId);
  const out = { ...map };
  if (allIds.every((id) => next.includes(id))) delete out[setId];
  else out[setId] = next;
  return out;
}

/** An LVN threshold as typed: floored, at least 1. */
export function lvnThreshold(text: string): number {
  const n = Math.floor(Number(text));
  return text.trim() !== '' && Number.isFinite(n) && n >= 1 ? n : 1;
}

/** The prior-line width as typed: 0.5 to 6; empty or not a number reads 1.5. */
export function priorLineWidth(text: string): number {
  const n = Number(text);
  if (text.trim() === '' || !Number.isFinite(n)) return 1.5;
  return Math.min(6, Math.max(0.5, n));
}

/** A key of a set of keys flipped. */
export function flipKey(keys: ReadonlySet<string>, key: string): ReadonlySet<string> {
  const next = new Set(keys);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
}

export const PRIOR_COLUMNS = [
  ['H', 'high'],
  ['L', 'low'],
  ['VAH', 'vah'],
  ['VAL', 'val'],
  ['POC', 'poc'],
  ['VPOC', 'vpoc'],
] as const;

export const PRIOR_ROWS = [
  ['Prior day', 'day'],
  ['Prior week', 'week'],
  ['Prior month', 'month'],
] as const;
