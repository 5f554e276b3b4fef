// Thin spots in a profile's volume (low-volume nodes) carried until later trade fills them, and
// the POCs later sessions have not traded back to.
import { EPS } from './rows';
import { matchesSet, type MatchRule } from './references';

export interface Lvn {
  kind: 'interior' | 'edge';
  anchor: number;
  runLow: number;
  runHigh: number;
}

export interface CarriedLvn extends Lvn {
  date: string;
  setId: string;
}

export interface LvnKnobs {
  interiorMax?: number;
  edgeMax?: number;
}

type VolLevel = { price: number; volume: number };

/** Maximal runs [from, to] of levels whose volume is below `max`. */
function runsBelow(levels: readonly VolLevel[], max: number): [number, number][] {
  const out: [number, number][] = [];
  let i = 0;
  while (i < levels.length) {
    if (levels[i].volume >= max) {
      i++;
      continue;
    }
    let j = i;
    while (j + 1 < levels.length && levels[j + 1].volume < max) j++;
    out.push([i, j]);
    i = j + 1;
  }
  return out;
}

export function findLvns(levels: readonly VolLevel[], knobs: LvnKnobs = {}): Lvn[] {
  const last = levels.length - 1;
  if (levels.length < 3) return [];
  const out: Lvn[] = [];
  const span = (kind: Lvn['kind'], i: number, j: number, at: number): Lvn => ({
    kind,
    anchor: levels[at].price,
    runLow: levels[i].price,
    runHigh: levels[j].price,
  });
  for (const [i, j] of runsBelow(levels, knobs.interiorMax ?? 200)) {
    if (i === 0 || j === last) continue;
    const mid = (i + j) / 2;
    let at = i;
    for (let k = i + 1; k <= j; k++) {
      const v = levels[k].volume;
      const best = levels[at].volume;
      if (v < best || (v === best && Math.abs(k - mid) < Math.abs(at - mid))) at = k;
    }
    out.push(span('interior', i, j, at));
  }
  for (const [i, j] of runsBelow(levels, knobs.edgeMax ?? 100)) {
    const bottom = i === 0;
    const top = j === last;
    if (bottom === top) continue;
    out.push(span('edge', i, j, bottom ? j : i));
  }
  return out.sort((a, b) => a.anchor - b.anchor);
}

export interface LvnDay {
  date: string;
  sets: readonly { setId: string; generates: boolean; nodes: readonly Lvn[]; high: number; low: number }[];
}

export function carryLvns(days: readonly LvnDay[], match: MatchRule): CarriedLvn[] {
  let open: CarriedLvn[] = [];
  const keys = new Set<string>();
  const key = (setId: string, n: Lvn) => `${setId}|${n.kind}|${n.anchor.toFixed(4)}`;
  const rule: MatchRule = match.mode === 'any' || match.mode === 'specific' ? match : { mode: 'same' };
  for (const day of days) {
    open = open.filter((n) => {
      const filled = day.sets.some(
        (s) => matchesSet(rule, n.setId, s.setId) && s.low <= n.anchor + EPS && s.high >= n.anchor - EPS,
      );
      if (filled) keys.delete(key(n.setId, n));
      return !filled;
    });
    for (const s of day.sets) {
      if (!s.generates) continue;
      for (const n of s.nodes) {
        const k = key(s.setId, n);
        if (keys.has(k)) continue;
        keys.add(k);
        open.push({ ...n, date: day.date, setId: s.setId });
      }
    }
  }
  return open;
}

export interface PocProfile {
  poc: number;
  rangeHigh: number;
  rangeLow: number;
  label?: string;
}

export interface NakedPoc {
  index: number;
  price: number;
  label?: string;
}

export function nakedPocs(profiles: readonly PocProfile[], lastIndex = profiles.length - 1): NakedPoc[] {
  const out: NakedPoc[] = [];
  const last = Math.min(lastIndex, profiles.length - 1);
  for (let i = 0; i < last; i++) {
    const poc = profiles[i].poc;
    if (!Number.isFinite(poc)) continue;
    let touched = false;
    for (let k = i + 1; k <= last && !touched; k++) {
      touched = profiles[k].rangeLow <= poc + EPS && profiles[k].rangeHigh >= poc - EPS;
    }
    if (!touched) out.push({ index: i, price: poc, label: profiles[i].label });
  }
  return out;
}

export const AUTO_LINE_COLORS = { nakedPoc: '#ff8c42', vwap: '#ffa500', custom: '#35c5d8' } as const;

export interface AutoLine {
  id: string;
  price: number;
  label: string;
  color: string;
  style: 'dashed';
  source: 'auto';
  kind: 'nakedPoc';
  startIndex: number;
}

export function nakedPocLines(profiles: readonly PocProfile[], lastIndex = profiles.length - 1): AutoLine[] {
  const seen = new Set<string>();
  const out: AutoLine[] = [];
  for (const n of nakedPocs(profiles, lastIndex)) {
    const name = n.label ?? '';
    const id = `auto:nakedPoc:${name || n.index}`;
    if (seen.has(id)) continue;
    seen.add(id);
    out.push({
      id,
      price: n.price,
      label: `nPOC ${name}`.trim(),
      color: AUTO_LINE_COLORS.nakedPoc,
      style: 'dashed',
      source: 'auto',
      kind: 'nakedPoc',
      startIndex: n.index,
    });
  }
  return out;
}
