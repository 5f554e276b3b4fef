// Named layouts every grid of the app shares ("tp:grid:layouts"): unique names, sorted by name.

import { KEYS } from '../state/keys';
import { isPlainObject, readJson, writeJson } from '../state/storage';
import { validateLayout, type GridLayout } from './layout';

export interface SavedLayout {
  name: string;
  layout: GridLayout;
  savedAt: number;
}

const byName = (a: SavedLayout, b: SavedLayout): number => a.name.localeCompare(b.name);

/** The stored list; entries without a name or with a layout that fails validation are skipped. */
export function readSavedLayouts(): SavedLayout[] {
  const raw = readJson(KEYS.gridLayouts);
  if (!Array.isArray(raw)) return [];
  const out: SavedLayout[] = [];
  const seen = new Set<string>();
  for (const e of raw) {
    if (!isPlainObject(e) || typeof e.name !== 'string' || e.name === '' || seen.has(e.name)) continue;
    const layout = validateLayout(e.layout);
    if (!layout) continue;
    seen.add(e.name);
    out.push({
      name: e.name,
      layout,
      savedAt: typeof e.savedAt === 'number' && Number.isFinite(e.savedAt) ? e.savedAt : 0,
    });
  }
  return out.sort(byName);
}

function store(list: SavedLayout[]): boolean {
  return writeJson(KEYS.gridLayouts, list);
}

/** Saves the layout under a trimmed name (an empty one does nothing); answers the new list. */
export function saveLayout(name: string, layout: GridLayout, now = Date.now()): SavedLayout[] {
  const n = name.trim();
  const list = readSavedLayouts();
  if (!n) return list;
  const next = list
    .filter((e) => e.name !== n)
    .concat({ name: n, layout, savedAt: now })
    .sort(byName);
  store(next);
  return readSavedLayouts();
}

export function deleteLayout(name: string): SavedLayout[] {
  const next = readSavedLayouts().filter((e) => e.name !== name);
  store(next);
  return readSavedLayouts();
}

/** A saved layout read afresh by name. */
export function findLayout(name: string): GridLayout | null {
  return readSavedLayouts().find((e) => e.name === name)?.layout ?? null;
}
