// What the symbol picker lists for a query and a group tab.
import { isListedCode, listedEntry, searchSymbols, SYMBOL_REGISTRY, type SymbolEntry } from './registry';

export type PickerRow =
  { kind: 'recent'; code: string; entry?: SymbolEntry } | { kind: 'entry'; entry: SymbolEntry };

export function rowCode(row: PickerRow): string {
  return row.kind === 'recent' ? row.code : row.entry.code;
}

/** The rows of a group tab: in "all" the matching recents first, then the ranked entries. */
export function pickerRows(
  query: string,
  group: string,
  recents: readonly string[],
  listedOnly: boolean,
): PickerRow[] {
  const q = query.trim().toUpperCase();
  const rows: PickerRow[] = [];
  if (group === 'all') {
    for (const code of recents) {
      if (q !== '' && !code.includes(q)) continue;
      if (listedOnly && !isListedCode(code)) continue;
      const entry = listedEntry(code);
      rows.push(entry ? { kind: 'recent', code, entry } : { kind: 'recent', code });
    }
  }
  const pool = group === 'all' ? SYMBOL_REGISTRY : SYMBOL_REGISTRY.filter((e) => e.group === group);
  for (const entry of searchSymbols(q, pool)) rows.push({ kind: 'entry', entry });
  return rows;
}

/** True when the chosen group lists nothing for the query while "all" would. */
export function onlyAllMatches(
  query: string,
  group: string,
  recents: readonly string[],
  listedOnly: boolean,
): boolean {
  return (
    group !== 'all' &&
    pickerRows(query, group, recents, listedOnly).length === 0 &&
    pickerRows(query, 'all', recents, listedOnly).length > 0
  );
}
