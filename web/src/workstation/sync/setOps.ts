// Operations on the profile-set list; every refusal answers the list unchanged.
import { SESSION_PRESETS, SET_COLORS } from '../../zevirov/session';
import { ALL_BUCKETS_ON, DEFAULT_SET_STYLE, type ZevirovSet } from '../constants';

export const SET_LIMIT = 8;

const SPAN_WORDS: Readonly<Record<string, string>> = {
  day: '',
  week: 'Weekly',
  month: 'Monthly',
  year: 'Yearly',
};

export type ToastKind = 'info' | 'success' | 'error';

export function updateSet(
  sets: readonly ZevirovSet[],
  id: string,
  patch: Partial<ZevirovSet>,
): readonly ZevirovSet[] {
  return sets.some((s) => s.id === id) ? sets.map((s) => (s.id === id ? { ...s, ...patch } : s)) : sets;
}

export function newSet(
  count: number,
  presetId: string,
  colorId: string,
  span = 'day',
  now = Date.now(),
): ZevirovSet {
  const preset = SESSION_PRESETS.find((p) => p.id === presetId) ?? SESSION_PRESETS[0];
  const color = SET_COLORS.find((c) => c.id === colorId) ?? SET_COLORS[0];
  const presetName = preset.id === 'custom' ? `Set ${count + 1}` : preset.name;
  const set: ZevirovSet = {
    id: `set:${now}`,
    name: `${SPAN_WORDS[span] ?? ''} ${presetName}`.trim(),
    enabled: true,
    color: color.accent,
    sessionStart: preset.sessionStart,
    sessionEnd: preset.sessionEnd,
    periodMinutes: 30,
    ticksPerLevel: 1,
    display: { ...ALL_BUCKETS_ON },
    style: {
      ...DEFAULT_SET_STYLE,
      colorMode: 'custom',
      cVolHigh: color.high,
      cVolMid: color.mid,
      cVolLow: color.low,
    },
  };
  if (span !== 'day') set.span = span;
  return set;
}

export function addSet(
  sets: readonly ZevirovSet[],
  presetId: string,
  colorId: string,
  span = 'day',
  now = Date.now(),
): readonly ZevirovSet[] {
  if (sets.length >= SET_LIMIT) return sets;
  return [...sets, newSet(sets.length, presetId, colorId, span, now)];
}

export function removeSet(sets: readonly ZevirovSet[], id: string): readonly ZevirovSet[] {
  if (sets.length <= 1) return sets;
  const next = sets.filter((s) => s.id !== id);
  return next.length === sets.length ? sets : next;
}

export function duplicateSet(
  sets: readonly ZevirovSet[],
  id: string,
  now = Date.now(),
  random = Math.random,
): readonly ZevirovSet[] {
  if (sets.length >= SET_LIMIT) return sets;
  const i = sets.findIndex((s) => s.id === id);
  if (i < 0) return sets;
  const copy = structuredClone(sets[i]) as ZevirovSet;
  copy.id = `set:${now}:${Math.floor(random() * 1_000_000)}`;
  copy.name = `${sets[i].name} (copy)`;
  return [...sets.slice(0, i + 1), copy, ...sets.slice(i + 1)];
}

export function moveSet(sets: readonly ZevirovSet[], id: string, dir: -1 | 1): readonly ZevirovSet[] {
  const i = sets.findIndex((s) => s.id === id);
  const j = i + dir;
  if (i < 0 || j < 0 || j >= sets.length) return sets;
  const next = sets.slice();
  [next[i], next[j]] = [next[j], next[i]];
  return next;
}

/** "Add overnight profile": turns an existing overnight set on, or adds one while there is room. */
export function addOvernight(
  sets: readonly ZevirovSet[],
  now = Date.now(),
): { sets: readonly ZevirovSet[]; toast: string; kind: ToastKind } {
  const on = SESSION_PRESETS.find((p) => p.id === 'overnight')!;
  const found = sets.find(
    (s) => !s.span && s.sessionStart === on.sessionStart && s.sessionEnd === on.sessionEnd,
  );
  if (found?.enabled) {
    return {
      sets,
      toast: `The overnight profile is already on (${found.name}, in Zevirov sets).`,
      kind: 'info',
    };
  }
  if (found) {
    return {
      sets: updateSet(sets, found.id, { enabled: true }),
      toast: `Overnight profile turned on (${found.name}).`,
      kind: 'success',
    };
  }
  if (sets.length >= SET_LIMIT) {
    return {
      sets,
      toast: 'Zevirov sets are full (8 of 8). Remove one in Zevirov sets first.',
      kind: 'error',
    };
  }
  return {
    sets: addSet(sets, 'overnight', on.defaultColor, 'day', now),
    toast: 'Overnight profile added. Style it in Zevirov sets.',
    kind: 'success',
  };
}

/** The theme overrides with one field set; the same record when the field already holds the value. */
export function setStyleOverride(
  overrides: Readonly<Record<string, string>>,
  field: string,
  value: string,
): Readonly<Record<string, string>> {
  return overrides[field] === value ? overrides : { ...overrides, [field]: value };
}
