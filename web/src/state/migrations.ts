// One-time upgrades of records written by older versions of the page. Each leaves a marker and
// is safe to run again after an interruption: it never applies its change twice.
import { newYorkOffsetMinutes } from '../zevirov/session';
import { raiseWindowEvent, SYMBOL_STORE_EVENT } from './events';
import { withIndexRoots } from '../data/catalog';
import {
  continuousDefaultKey,
  RAIL_COLLAPSE_MARKER,
  sessionZoneMarkerKey,
  TICKER_STORES_ERROR_KEY,
  TICKER_STORES_KEY,
  VOLNUMS_MARKER,
  WORKSPACES_KEY,
} from './keys';
import {
  decodeStored,
  encodeStored,
  isEnvelope,
  isPlainObject,
  probeText,
  setText,
  webStorage,
  writeJson,
} from './storage';
import { tickerStoreName } from './symbolStore';

const DONE = '1';
const DAY_MINUTES = 1440;
const MINUTE_KEYS = ['sessionStart', 'sessionEnd', 'compositeWinStart', 'compositeWinEnd'];

function wrapMinute(m: number): number {
  return ((m % DAY_MINUTES) + DAY_MINUTES) % DAY_MINUTES;
}

function shiftMinutes(
  rec: Record<string, unknown>,
  keys: readonly string[],
  offset: number,
): Record<string, unknown> {
  const out = { ...rec };
  for (const k of keys) {
    const v = out[k];
    if (typeof v === 'number' && Number.isFinite(v)) out[k] = wrapMinute(v + offset);
  }
  return out;
}

/** A preferences record with its UTC minutes of day turned into New York minutes. */
function shiftPrefs(rec: Record<string, unknown>, offset: number): Record<string, unknown> {
  const out = shiftMinutes(rec, MINUTE_KEYS, offset);
  if (Array.isArray(out.zevirovSets)) {
    out.zevirovSets = out.zevirovSets.map((s: unknown) =>
      isPlainObject(s) ? shiftMinutes(s, ['sessionStart', 'sessionEnd'], offset) : s,
    );
  }
  return out;
}

function shiftWorkspaces(list: unknown[], offset: number): unknown[] {
  return list.map((e) =>
    isPlainObject(e) && isPlainObject(e.state) ? { ...e, state: shiftPrefs(e.state, offset) } : e,
  );
}

// The marker goes through a pending value naming the text about to be written, so a run cut off
// between writing the record and marking it done is recognised and not shifted a second time.
function pendingMarker(text: string): string {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return `pending:${text.length}:${h.toString(16)}`;
}

function migrateZoneOf(key: string, offset: number): void {
  const markerKey = sessionZoneMarkerKey(key);
  const marker = probeText(markerKey);
  // A storage that cannot even say whether the marker exists counts as done.
  if (marker === undefined || marker === DONE) return;
  const text = probeText(key);
  if (text === undefined) return;
  if (text !== null && marker === pendingMarker(text)) {
    setText(markerKey, DONE);
    return;
  }
  const value = decodeStored(text);
  let shifted: unknown = null;
  if (key === WORKSPACES_KEY) {
    if (Array.isArray(value)) shifted = shiftWorkspaces(value, offset);
  } else if (isPlainObject(value)) {
    shifted = shiftPrefs(value, offset);
  }
  if (shifted !== null) {
    const next = encodeStored(shifted);
    if (!setText(markerKey, pendingMarker(next))) return;
    if (!setText(key, next)) return;
  }
  setText(markerKey, DONE);
}

/**
 * Older pages stored minutes of day as UTC minutes; shifts them, once, to New York minutes in
 * the window's prefs record and in the saved workspaces.
 */
export function migrateSessionZone(prefsKey: string, now: number): void {
  const offset = newYorkOffsetMinutes(now);
  migrateZoneOf(prefsKey, offset);
  migrateZoneOf(WORKSPACES_KEY, offset);
}

/**
 * The same for any prefs keys, before a record is read or written for a window that has not
 * started since the upgrade: a record written in New York minutes must never be shifted later.
 */
export function migrateSessionZoneOf(keys: readonly string[], now: number): void {
  const offset = newYorkOffsetMinutes(now);
  for (const k of keys) migrateZoneOf(k, offset);
}

// ---- ticker stores ---------------------------------------------------------------------------

const MIGRATED_KINDS = [
  'refs',
  'held',
  'alerts',
  'refalerts',
  'journal',
  'draw',
  'cdraw',
  'debrief',
] as const;
type MigratedKind = (typeof MIGRATED_KINDS)[number] | 'plan';

const PLAN_KEY = /^plan:(.+):(\d{4}-\d{2}-\d{2})$/;
const FIRED_KEEP = 500;
const EVENTS_KEEP = 20;
const JOURNAL_KEEP = 500;
export const TICKER_MOVE_FROM = 'p8-ticker-move';

export interface TickerStoresRecord {
  at: number;
  written: { key: string; from: string[] }[];
}

type Identity = (item: unknown) => string | undefined;

const byId: Identity = (item) => (isPlainObject(item) && typeof item.id === 'string' ? item.id : undefined);
const byKey: Identity = (item) =>
  isPlainObject(item) && typeof item.key === 'string' ? item.key : undefined;
const byKeyAndTime: Identity = (item) =>
  isPlainObject(item) ? `${String(item.key)}|${String(item.at)}` : undefined;

function canonical(v: unknown, top: boolean): unknown {
  if (Array.isArray(v)) return v.map((x) => canonical(x, false));
  if (!isPlainObject(v)) return v;
  const out: Record<string, unknown> = {};
  for (const k of Object.keys(v).sort()) {
    if (v[k] === undefined) continue;
    if (top && (k === 'id' || k === 'createdAt' || k === 'updatedAt')) continue;
    out[k] = canonical(v[k], false);
  }
  return out;
}

/** The item's content without its identity and timestamps, independent of key order. */
export function contentFingerprint(item: unknown): string {
  return JSON.stringify(canonical(item, true)) ?? 'undefined';
}

/**
 * Merges lists (first list first): an item whose identity an earlier list already gave is
 * dropped, and identical content survives as often as the one list that holds it most often.
 */
export function mergeLists(lists: readonly (readonly unknown[])[], identity: Identity = byId): unknown[] {
  const takenIds = new Set<string>();
  const maxCopies = new Map<string, number>();
  const out: unknown[] = [];
  for (const list of lists) {
    const copies = new Map<string, number>();
    const ids: string[] = [];
    const taken = new Map<string, number>();
    for (const item of list) {
      const fp = contentFingerprint(item);
      const n = (copies.get(fp) ?? 0) + 1;
      copies.set(fp, n);
      const id = identity(item);
      if (id !== undefined && takenIds.has(id)) continue;
      if (n <= (maxCopies.get(fp) ?? 0)) continue;
      out.push(item);
      taken.set(fp, n);
      if (id !== undefined) ids.push(id);
    }
    for (const [fp, n] of taken) maxCopies.set(fp, Math.max(maxCopies.get(fp) ?? 0, n));
    for (const id of ids) takenIds.add(id);
  }
  return out;
}

const timeOf = (item: unknown): number => (isPlainObject(item) && typeof item.at === 'number' ? item.at : 0);

function mergeRefs(values: unknown[]): unknown {
  const parts = values.flatMap((v) => {
    if (Array.isArray(v)) return [{ lines: v, zones: [] as unknown[] }];
    if (isPlainObject(v) && (Array.isArray(v.lines) || Array.isArray(v.zones))) {
      return [{ lines: Array.isArray(v.lines) ? v.lines : [], zones: Array.isArray(v.zones) ? v.zones : [] }];
    }
    return [];
  });
  if (parts.length === 0) return undefined;
  return { lines: mergeLists(parts.map((p) => p.lines)), zones: mergeLists(parts.map((p) => p.zones)) };
}

function mergeRefAlerts(values: unknown[]): unknown {
  const recs = values.filter(isPlainObject);
  if (recs.length === 0) return undefined;
  const fired: string[] = [];
  const seen = new Set<string>();
  for (const r of recs) {
    if (!Array.isArray(r.fired)) continue;
    for (const t of r.fired) {
      if (typeof t === 'string' && !seen.has(t)) {
        seen.add(t);
        fired.push(t);
      }
    }
  }
  const events = mergeLists(
    recs.map((r) => (Array.isArray(r.events) ? r.events : [])),
    byKeyAndTime,
  ).sort((a, b) => timeOf(b) - timeOf(a));
  return { fired: fired.slice(-FIRED_KEEP), events: events.slice(0, EVENTS_KEEP) };
}

function daysOf(values: unknown[]): Record<string, unknown>[] {
  return values.flatMap((v) => (isPlainObject(v) && isPlainObject(v.days) ? [v.days] : []));
}

function mergeJournal(values: unknown[]): unknown {
  const all = daysOf(values);
  if (all.length === 0) return undefined;
  const dayKeys = [...new Set(all.flatMap((d) => Object.keys(d)))].sort();
  const days: Record<string, unknown[]> = {};
  for (const day of dayKeys) {
    const lists = all.flatMap((d) => (Array.isArray(d[day]) ? [d[day] as unknown[]] : []));
    days[day] = mergeLists(lists)
      .sort((a, b) => timeOf(a) - timeOf(b))
      .slice(-JOURNAL_KEEP);
  }
  return { days };
}

function mergeDebrief(values: unknown[]): unknown {
  const all = daysOf(values);
  if (all.length === 0) return undefined;
  const days: Record<string, unknown> = {};
  for (const d of all) {
    for (const [day, rec] of Object.entries(d)) {
      if (!(day in days) || timeOf(rec) > timeOf(days[day])) days[day] = rec;
    }
  }
  return { days };
}

function mergeByKind(kind: MigratedKind, values: unknown[]): unknown {
  switch (kind) {
    case 'refs':
      return mergeRefs(values);
    case 'refalerts':
      return mergeRefAlerts(values);
    case 'journal':
      return mergeJournal(values);
    case 'debrief':
      return mergeDebrief(values);
    case 'held': {
      const lists = values.filter(Array.isArray);
      return lists.length ? mergeLists(lists, byKey) : undefined;
    }
    default: {
      const lists = values.filter(Array.isArray);
      return lists.length ? mergeLists(lists, byId) : undefined;
    }
  }
}

const isPlainJsonKind = (kind: MigratedKind): boolean => kind === 'draw' || kind === 'cdraw';

function decodeStore(kind: MigratedKind, text: string): unknown {
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (isPlainJsonKind(kind)) return v;
  return isEnvelope(v) ? v.data : v;
}

// Storage throws DOMExceptions, which are not always Error instances.
function errorText(e: unknown): string {
  if (isPlainObject(e) || e instanceof Error) {
    const { name, message } = e as { name?: unknown; message?: unknown };
    if (typeof name === 'string' && typeof message === 'string') return `${name}: ${message}`;
  }
  return `Error: ${String(e)}`;
}

function strictStorage(): Storage {
  const s = webStorage();
  if (!s) throw new Error('web storage is unavailable');
  return s;
}

interface TargetGroup {
  kind: MigratedKind;
  sources: string[];
}

function groupStores(s: Storage): Map<string, TargetGroup> {
  const groups = new Map<string, TargetGroup>();
  const add = (target: string, kind: MigratedKind, source: string) => {
    const g = groups.get(target);
    if (g) g.sources.push(source);
    else groups.set(target, { kind, sources: [source] });
  };
  for (let i = 0; i < s.length; i++) {
    const key = s.key(i);
    if (key === null) continue;
    const plan = PLAN_KEY.exec(key);
    if (plan) {
      const store = tickerStoreName(plan[1]);
      if (store !== plan[1]) add(`plan:${store}:${plan[2]}`, 'plan', key);
      continue;
    }
    const colon = key.indexOf(':');
    if (colon < 0) continue;
    const kind = key.slice(0, colon) as MigratedKind;
    const name = key.slice(colon + 1);
    if (name === '' || !(MIGRATED_KINDS as readonly string[]).includes(kind)) continue;
    const store = tickerStoreName(name);
    if (store !== name) add(`${kind}:${store}`, kind, key);
  }
  return groups;
}

/**
 * Older pages kept per-symbol stores under each contract's or feed's own name; merges them,
 * once, into the store of the chart's store name. The old keys stay in place.
 */
export function migrateTickerStores(now: number = Date.now()): TickerStoresRecord | null {
  const existing = probeText(TICKER_STORES_KEY);
  if (existing !== null) return null;
  try {
    const s = strictStorage();
    const groups = groupStores(s);
    const written: TickerStoresRecord['written'] = [];
    for (const target of [...groups.keys()].sort()) {
      const { kind, sources } = groups.get(target)!;
      const from = [...sources].sort();
      const values: unknown[] = [];
      for (const k of [target, ...from]) {
        const text = s.getItem(k);
        if (text === null) continue;
        const v = decodeStore(kind, text);
        if (v !== undefined) values.push(v);
      }
      const merged = mergeByKind(kind, values);
      if (merged === undefined) continue;
      s.setItem(target, isPlainJsonKind(kind) ? JSON.stringify(merged) : encodeStored(merged));
      written.push({ key: target, from });
    }
    const record: TickerStoresRecord = { at: now, written };
    s.setItem(TICKER_STORES_KEY, JSON.stringify(record));
    setTimeout(() => {
      for (const w of written) raiseWindowEvent(SYMBOL_STORE_EVENT, { key: w.key, from: TICKER_MOVE_FROM });
    }, 0);
    return record;
  } catch (e) {
    writeJson(TICKER_STORES_ERROR_KEY, { at: now, error: errorText(e) });
    return null;
  }
}

// ---- one-time changes of the settings read at start -------------------------------------------

/**
 * Applies the one-time changes to a window's first settings, each only while its marker is
 * missing, and stores the markers: stored rail sections are dropped (every section back at its
 * default), volume numbers are switched on, and the index roots join the continuous roots.
 */
export function applyOneTimeChanges(
  prefsKey: string,
  prefs: Record<string, unknown>,
): Record<string, unknown> {
  const out = { ...prefs };
  // A marker that cannot be read counts as set: storage trouble must not redo a change.
  const pending = (key: string) => probeText(key) === null;
  if (pending(RAIL_COLLAPSE_MARKER)) {
    out.openSections = {};
    setText(RAIL_COLLAPSE_MARKER, DONE);
  }
  if (pending(VOLNUMS_MARKER)) {
    out.display = { ...(isPlainObject(out.display) ? out.display : {}), showVolumeNumbers: true };
    setText(VOLNUMS_MARKER, DONE);
  }
  const continuousKey = continuousDefaultKey(prefsKey);
  if (pending(continuousKey)) {
    const stored = Array.isArray(out.continuousRoots) ? out.continuousRoots : [];
    out.continuousRoots = withIndexRoots(stored.filter((r): r is string => typeof r === 'string'));
    setText(continuousKey, DONE);
  }
  return out;
}
