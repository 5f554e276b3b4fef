// The watch symbols of a chart: at most 8 codes of 1 to 6 letters or digits, no repeats.
export const WATCH_MAX = 8;
const CODE = /^[A-Z0-9]{1,6}$/;

export function isWatchCode(code: string): boolean {
  return CODE.test(code);
}

/** Reads a stored list: trims and upper-cases each entry, skips anything else, stops at 8. */
export function normalizeWatchSymbols(raw: unknown): string[] {
  if (!Array.isArray(raw)) return [];
  const out: string[] = [];
  for (const item of raw) {
    if (out.length === WATCH_MAX) break;
    if (typeof item !== 'string') continue;
    const code = item.trim().toUpperCase();
    if (isWatchCode(code) && !out.includes(code)) out.push(code);
  }
  return out;
}

/** The list with `code` appended, or the same list when it is full, malformed or present. */
export function withWatchSymbol(list: readonly string[], code: string): readonly string[] {
  const c = code.trim().toUpperCase();
  if (list.length >= WATCH_MAX || !isWatchCode(c) || list.includes(c)) return list;
  return [...list, c];
}
