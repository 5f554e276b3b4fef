// Held levels: generated references kept on the chart after their session scrolls away, until a
// later session trades through them.
import type { HeldLevel } from './types';

const TOL = 1e-9;

export function heldKey(kind: string, setId: string, side: string, price: number): string {
  return `${kind}|${setId}|${side}|${price.toFixed(4)}`;
}

/** Existing entries keep their place; generated levels with new keys are appended. */
export function mergeHeldLevels(held: readonly HeldLevel[], generated: readonly HeldLevel[]): HeldLevel[] {
  const keys = new Set(held.map((h) => h.key));
  const out = [...held];
  for (const g of generated) {
    if (keys.has(g.key)) continue;
    keys.add(g.key);
    out.push(g);
  }
  return out;
}

export interface SessionRange {
  start: number;
  high: number;
  low: number;
}

function crossed(h: HeldLevel, s: SessionRange): boolean {
  const r = 2 * h.letter;
  switch (h.side) {
    case 'high':
      return s.high >= h.anchor + r - TOL;
    case 'low':
      return s.low <= h.anchor - r + TOL;
    case 'vpoc':
    case 'lvn':
      return s.low <= h.anchor + TOL && s.high >= h.anchor - TOL;
    case 'spDown':
    case 'gapDown':
      return s.high >= h.anchor - TOL;
    case 'spUp':
    case 'gapUp':
      return s.low <= h.anchor + TOL;
  }
}

/** Drops every held level a later session traded through; sessions sorted by start are fastest. */
export function dropCrossedHeldLevels(
  held: readonly HeldLevel[],
  sessions: readonly SessionRange[],
): HeldLevel[] {
  const sorted = [...sessions].sort((a, b) => a.start - b.start);
  // Suffix extremes: the highest high and lowest low of the sessions from index i on.
  const n = sorted.length;
  const hiFrom = new Array<number>(n + 1).fill(-Infinity);
  const loFrom = new Array<number>(n + 1).fill(Infinity);
  for (let i = n - 1; i >= 0; i--) {
    hiFrom[i] = Math.max(hiFrom[i + 1], sorted[i].high);
    loFrom[i] = Math.min(loFrom[i + 1], sorted[i].low);
  }
  const firstAfter = (t: number) => {
    let lo = 0;
    let hi = n;
    while (lo < hi) {
      const m = (lo + hi) >> 1;
      if (sorted[m].start > t) hi = m;
      else lo = m + 1;
    }
    return lo;
  };
  return held.filter((h) => {
    if (!Number.isFinite(h.originTs)) return true;
    const i = firstAfter(h.originTs);
    if (i >= n) return true;
    // The side rules other than "vpoc"/"lvn" need only the extremes; a range must hold the anchor.
    if (h.side !== 'vpoc' && h.side !== 'lvn')
      return !crossed(h, { start: 0, high: hiFrom[i], low: loFrom[i] });
    for (let k = i; k < n; k++) if (crossed(h, sorted[k])) return false;
    return true;
  });
}

/**
 * One update of the held list: keep what is still generated or whose session is no longer
 * loaded, add what is new, drop what later sessions crossed.
 */
export function updateHeldLevels(
  held: readonly HeldLevel[],
  generated: readonly HeldLevel[],
  sessions: readonly SessionRange[],
): HeldLevel[] {
  const gen = new Set(generated.map((g) => g.key));
  const starts = new Set(sessions.map((s) => s.start));
  const kept = held.filter((h) => gen.has(h.key) || !starts.has(h.originTs));
  return dropCrossedHeldLevels(mergeHeldLevels(kept, generated), sessions);
}

/** Labels stored under the old name read with the new one. */
export function renameVirgin(held: readonly HeldLevel[]): HeldLevel[] {
  return held.map((h) =>
    h.label.includes('Virgin VPOC') ? { ...h, label: h.label.replace('Virgin VPOC', 'Naked VPOC') } : h,
  );
}

/** The previous symbol's held levels carried into the new one's list (present keys keep theirs). */
export function carryLevels(into: readonly HeldLevel[], from: readonly HeldLevel[]): HeldLevel[] {
  return mergeHeldLevels(into, from);
}
