// Single-print sets: one-letter runs inside the profile, which way they point, how fresh they
// are, and which of them later days have not yet traded back through.
import type { Level } from '../zevirov/types';
import { EPS } from './rows';

export type Dir = 'up' | 'down';

export interface SinglePrintSet {
  anchor: number;
  letter: string;
  dir: Dir;
}

/** A–Z count 0–25 and a–z 26–51; anything else sorts before them. */
export function letterRank(letter: string): number {
  const c = letter.charCodeAt(0);
  if (c >= 65 && c <= 90) return c - 65;
  if (c >= 97 && c <= 122) return c - 97 + 26;
  return -1;
}

function latestOther(level: Level | undefined, own: string): number {
  let best = -1;
  if (!level) return best;
  for (const l of level.letters) if (l !== own) best = Math.max(best, letterRank(l));
  return best;
}

function soleLetter(l: Level): string | null {
  return l.tpoCount === 1 && l.letters.length === 1 ? l.letters[0] : null;
}

export function findSinglePrintSets(levels: readonly Level[], poc: number): SinglePrintSet[] {
  const out: SinglePrintSet[] = [];
  const last = levels.length - 1;
  let i = 0;
  while (i <= last) {
    const letter = soleLetter(levels[i]);
    if (letter === null) {
      i++;
      continue;
    }
    let j = i;
    while (j + 1 <= last && soleLetter(levels[j + 1]) === letter) j++;
    if (letter !== '' && i > 0 && j < last) {
      const above = levels[j + 1];
      const below = levels[i - 1];
      const heavyAbove = above.tpoCount >= 2;
      const heavyBelow = below.tpoCount >= 2;
      let dir: Dir;
      if (heavyAbove && !heavyBelow) dir = 'down';
      else if (heavyBelow && !heavyAbove) dir = 'up';
      else {
        const a = latestOther(above, letter);
        const b = latestOther(below, letter);
        if (a > b) dir = 'up';
        else if (b > a) dir = 'down';
        else dir = (levels[i].price + levels[j].price) / 2 >= poc ? 'up' : 'down';
      }
      out.push({ anchor: dir === 'down' ? levels[j].price : levels[i].price, letter, dir });
    }
    i = j + 1;
  }
  return out;
}

export interface DaySets {
  date: string;
  sets: readonly {
    setId: string;
    generates: boolean;
    bases: readonly SinglePrintSet[];
    high: number;
    low: number;
  }[];
}

export interface SinglePrintBase extends SinglePrintSet {
  date: string;
  setId: string;
}

export interface BaseMatch {
  mode: 'any' | 'specific' | string;
  setIds?: readonly string[];
}

function baseKey(setId: string, dir: Dir, anchor: number): string {
  return `${setId}|${dir}|${anchor.toFixed(4)}`;
}

export function carrySinglePrintBases(days: readonly DaySets[], match: BaseMatch): SinglePrintBase[] {
  let open: SinglePrintBase[] = [];
  const keys = new Set<string>();
  const matches = (base: SinglePrintBase, setId: string) =>
    match.mode === 'any' ||
    (match.mode === 'specific' ? (match.setIds ?? []).includes(setId) : setId === base.setId);
  for (const day of days) {
    const kept: SinglePrintBase[] = [];
    for (let b = open.length - 1; b >= 0; b--) {
      const base = open[b];
      const filled = day.sets.some(
        (s) =>
          matches(base, s.setId) &&
          (base.dir === 'down' ? s.high >= base.anchor - EPS : s.low <= base.anchor + EPS),
      );
      if (filled) keys.delete(baseKey(base.setId, base.dir, base.anchor));
      else kept.push(base);
    }
    open = kept.reverse();
    for (const s of day.sets) {
      if (!s.generates) continue;
      for (const set of s.bases) {
        const key = baseKey(s.setId, set.dir, set.anchor);
        if (keys.has(key)) continue;
        keys.add(key);
        open.push({ date: day.date, setId: s.setId, anchor: set.anchor, letter: set.letter, dir: set.dir });
      }
    }
  }
  return open;
}

export interface PeriodSpan {
  letter: string;
  high: number;
  low: number;
}

export interface SinglesFreshness extends SinglePrintSet {
  printIndex: number;
  ageTpo: number;
  state: 'fresh' | 'momentum' | 'magnet-again';
  reconfirm: number;
  postLetter?: string;
  revertBy?: string;
}

export interface FreshnessKnobs {
  freshTpo?: number;
  revertLetters?: number;
}

export function singlesFreshness(
  levels: readonly Level[],
  poc: number,
  periods: readonly PeriodSpan[],
  rowPrice = 0.25,
  knobs: FreshnessKnobs = {},
): SinglesFreshness[] {
  return freshnessOfSets(findSinglePrintSets(levels, poc), periods, rowPrice, knobs);
}

/** Freshness of sets already found. */
export function freshnessOfSets(
  sets: readonly SinglePrintSet[],
  periods: readonly PeriodSpan[],
  rowPrice = 0.25,
  knobs: FreshnessKnobs = {},
): SinglesFreshness[] {
  const u = knobs.freshTpo ?? 2;
  const f = (knobs.revertLetters ?? 1) * rowPrice;
  const lastIndex = periods.length - 1;
  const out: SinglesFreshness[] = [];
  if (sets.length === 0) return out;
  const byLetter = new Map<string, number>();
  for (let k = lastIndex; k >= 0; k--) byLetter.set(periods[k].letter, k);
  for (const set of sets) {
    const g = byLetter.get(set.letter);
    if (g === undefined) continue;
    const age = lastIndex - g;
    const fresh = age <= u;
    const post = periods[g + 1];
    const rec: SinglesFreshness = {
      anchor: set.anchor,
      letter: set.letter,
      dir: set.dir,
      printIndex: g,
      ageTpo: age,
      state: fresh ? 'fresh' : 'momentum',
      reconfirm: fresh ? 0 : Math.max(0, age - u - 1),
      postLetter: post?.letter,
    };
    if (!fresh && post) {
      for (let k = g + 2; k <= lastIndex; k++) {
        const p = periods[k];
        const hit = set.dir === 'up' ? p.low <= post.low - f + EPS : p.high >= post.high + f - EPS;
        if (hit) {
          rec.state = 'magnet-again';
          rec.revertBy = p.letter;
          rec.reconfirm = 0;
          break;
        }
      }
    }
    out.push(rec);
  }
  return out;
}
