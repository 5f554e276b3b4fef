// Composite ranges and their labels, span groups of a profile set, the memoised composite,
// and the small rules on profile sets (primary day set, duplication, expanded view).
import { buildComposite, type CompositeMember } from './composite';
import { dayNumberOfKey, shiftDayKey, weekdayOfDayNumber } from './session';
import type { Composite } from './types';

export type CompositeMode = 'custom' | 'week' | 'month' | 'year';

export interface CompositeDefinition {
  mode: string;
  start: string;
  end: string;
}

export interface CompositeRange {
  lo: string;
  hi: string;
}

/** The chart's composites: the main one and up to seven more. */
export const MAX_COMPOSITES = 8;
export const MAX_COMPOSITE_EXTRAS = MAX_COMPOSITES - 1;
export const COMPOSITE_LIMIT_TEXT = `The chart holds at most ${MAX_COMPOSITES} composites.`;

const COMPOSITE_MODES: readonly string[] = ['custom', 'week', 'month', 'year'];
const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;

function isDayKey(text: unknown): text is string {
  if (typeof text !== 'string' || !DAY_KEY.test(text)) return false;
  // Date.UTC rolls 2026-13-45 over into 2027; a real key comes back as itself.
  return shiftDayKey(text, 0) === text;
}

/** The day a composite of `mode` starts from: Jan 1, the month's 1st, else the Sunday on or before. */
export function compositeAnchor(key: string, mode: string): string {
  if (!isDayKey(key)) return key;
  if (mode === 'year') return `${key.slice(0, 4)}-01-01`;
  if (mode === 'month') return `${key.slice(0, 7)}-01`;
  return shiftDayKey(key, -weekdayOfDayNumber(dayNumberOfKey(key)));
}

/** The day span of a composite between the first and last loaded days. */
export function compositeRange(def: CompositeDefinition, firstDay: string, lastDay: string): CompositeRange {
  if (def.mode !== 'custom' && lastDay) return { lo: compositeAnchor(lastDay, def.mode), hi: lastDay };
  return { lo: def.start || firstDay, hi: def.end || lastDay };
}

/** A stored list of extra composites, made safe: at most seven records with valid fields. */
export function sanitizeCompositeExtras(stored: unknown): CompositeDefinition[] {
  if (!Array.isArray(stored)) return [];
  const out: CompositeDefinition[] = [];
  for (const item of stored) {
    if (out.length >= MAX_COMPOSITE_EXTRAS) break;
    if (item === null || typeof item !== 'object' || Array.isArray(item)) continue;
    const r = item as Record<string, unknown>;
    out.push({
      mode: typeof r.mode === 'string' && COMPOSITE_MODES.includes(r.mode) ? r.mode : 'custom',
      start: isDayKey(r.start) ? r.start : '',
      end: isDayKey(r.end) ? r.end : '',
    });
  }
  return out;
}

function shortDay(key: string, withYear: boolean): string {
  const m = Number(key.slice(5, 7));
  const d = Number(key.slice(8, 10));
  return withYear ? `${m}/${d}/${key.slice(2, 4)}` : `${m}/${d}`;
}

/** "3/2–3/6 · 5d"; both ends carry "/YY" when their years differ. */
export function compositeRangeLabel(lo: string, hi: string, days: number): string {
  const years = lo.slice(0, 4) !== hi.slice(0, 4);
  const span = lo === hi ? shortDay(lo, false) : `${shortDay(lo, years)}–${shortDay(hi, years)}`;
  return `${span} · ${days}d`;
}

export type ZevirovSpan = 'day' | 'week' | 'month' | 'year';

export const SPAN_LABELS: Readonly<Record<ZevirovSpan, string>> = Object.freeze({
  day: 'Day',
  week: 'Week',
  month: 'Month',
  year: 'Year',
});

export const SPAN_PREFIXES: Readonly<Record<ZevirovSpan, string>> = Object.freeze({
  day: '',
  week: 'Weekly',
  month: 'Monthly',
  year: 'Yearly',
});

export function spanOf(set: { span?: unknown } | null | undefined): ZevirovSpan {
  const s = set?.span;
  return s === 'week' || s === 'month' || s === 'year' ? s : 'day';
}

export function isSpanSet(set: { span?: unknown } | null | undefined): boolean {
  return spanOf(set) !== 'day';
}

export interface SpanGroup {
  /** The span's anchor day key. */
  key: string;
  /** Positions of the member days. */
  indices: number[];
  /** Position of the last member. */
  last: number;
}

const anchors = new Map<string, string>();

/** `compositeAnchor`, remembered: a chart groups the same few hundred days on every change. */
function anchorOf(key: string, span: string): string {
  const k = `${span}|${key}`;
  let a = anchors.get(k);
  if (a === undefined) {
    a = compositeAnchor(key, span);
    if (anchors.size >= 20_000) anchors.clear();
    anchors.set(k, a);
  }
  return a;
}

/** Days grouped by week, month or year, in order of first appearance; "day" keeps each apart. */
export function groupBySpan(keys: readonly string[], span: string): SpanGroup[] {
  const groups: SpanGroup[] = [];
  const byKey = new Map<string, SpanGroup>();
  for (let i = 0; i < keys.length; i++) {
    const anchor = span === 'day' ? `${keys[i]}#${i}` : anchorOf(keys[i], span);
    let g = byKey.get(anchor);
    if (!g) {
      g = { key: span === 'day' ? keys[i] : anchor, indices: [], last: i };
      byKey.set(anchor, g);
      groups.push(g);
    }
    g.indices.push(i);
    g.last = i;
  }
  return groups;
}

/** The latest end time of any profile's last period; 0 when there is none. */
export function lastPeriodEnd(profiles: readonly { periods: readonly { endTime: number }[] }[]): number {
  let best = 0;
  for (const p of profiles) {
    const last = p.periods[p.periods.length - 1];
    if (last && last.endTime > best) best = last.endTime;
  }
  return best;
}

export interface CompositeSettings {
  valueAreaPercent?: number;
  valueAreaMetric?: string;
  label: string;
}

interface CompositeEntry {
  members: readonly CompositeMember[];
  percent: number | undefined;
  metric: string | undefined;
  label: string;
  value: Composite;
}

const COMPOSITE_MEMORY_LIMIT = 4096;
const composites = new Map<string, CompositeEntry>();

function sameMembers(a: readonly CompositeMember[], b: readonly CompositeMember[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * `buildComposite` of `members` labelled `label`, remembered under `key` while the members
 * (the same objects in the same order) and the value-area settings stay the same.
 */
export function cachedComposite(
  key: string,
  members: readonly CompositeMember[],
  s: CompositeSettings,
): Composite {
  const hit = composites.get(key);
  if (
    hit &&
    hit.percent === s.valueAreaPercent &&
    hit.metric === s.valueAreaMetric &&
    hit.label === s.label &&
    sameMembers(hit.members, members)
  ) {
    return hit.value;
  }
  const value = buildComposite(
    members,
    { valueAreaPercent: s.valueAreaPercent, valueAreaMetric: s.valueAreaMetric },
    s.label,
  );
  value.label = s.label;
  if (!hit && composites.size >= COMPOSITE_MEMORY_LIMIT) composites.clear();
  composites.set(key, {
    members: members.slice(),
    percent: s.valueAreaPercent,
    metric: s.valueAreaMetric,
    label: s.label,
    value,
  });
  return value;
}

/** How many keys the composite memory holds (for tests of its bound). */
export function compositeMemorySize(): number {
  return composites.size;
}

interface SetLike {
  id: string;
  enabled?: boolean;
  span?: unknown;
  sessionStart?: number;
  sessionEnd?: number;
}

/** The day set the structure reads use: the preferred one, else the first RTH one, else the first. */
export function primaryDaySet<S extends SetLike>(
  sets: readonly S[],
  preferredId?: string | null,
): S | undefined {
  const days = sets.filter((s) => s.enabled !== false && !isSpanSet(s));
  if (preferredId) {
    const preferred = days.find((s) => s.id === preferredId);
    if (preferred) return preferred;
  }
  return days.find((s) => s.sessionStart === 570 && s.sessionEnd === 960) ?? days[0];
}

export const MAX_ZEVIROV_SETS = 8;

/** A copy of set `id` named "<name> (copy)" right after it; unchanged at the limit or for an unknown id. */
export function duplicateZevirovSet<S extends { id: string; name?: unknown }>(
  sets: readonly S[],
  id: string,
  newId: string,
  limit = MAX_ZEVIROV_SETS,
): readonly S[] {
  const at = sets.findIndex((s) => s.id === id);
  if (at < 0 || sets.length >= limit) return sets;
  const copy = JSON.parse(JSON.stringify(sets[at])) as S;
  copy.id = newId;
  (copy as { name?: unknown }).name = `${String(sets[at].name ?? '')} (copy)`;
  return [...sets.slice(0, at + 1), copy, ...sets.slice(at + 1)];
}

export interface ExpandedQuestion {
  setShowExpanded: boolean;
  recentN: number;
  daysAgo: number;
  override?: boolean | null;
}

/** Whether a day's column shows its expanded period view. */
export function showsExpanded(q: ExpandedQuestion): boolean {
  if (typeof q.override === 'boolean') return q.override;
  if (!q.setShowExpanded) return false;
  return q.recentN <= 0 || q.daysAgo < q.recentN;
}
