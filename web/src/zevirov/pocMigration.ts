// The developing POC, period by period.

import type { Zevirov } from './types';

export interface PocMigration {
  current: number;
  trail: { letter: string; price: number }[];
}

/**
 * The developing POC after each period (TPO count, ties to the middle of the range
 * seen so far, then the lower row), as the trail of periods whose POC differed
 * from where it ended.
 */
export function pocMigration(profile: Pick<Zevirov, 'levels' | 'periods' | 'tpoc'>): PocMigration {
  const { levels, periods } = profile;
  if (levels.length === 0 || periods.length === 0) return { current: profile.tpoc, trail: [] };
  const positionOf = new Map<string, number>();
  for (let i = 0; i < periods.length; i++) {
    if (!positionOf.has(periods[i].letter)) positionOf.set(periods[i].letter, i);
  }
  // Rows of each period, as flat lists of level positions.
  const rowsOf: number[][] = periods.map(() => []);
  for (let li = 0; li < levels.length; li++) {
    for (const letter of levels[li].letters) {
      const pi = positionOf.get(letter);
      if (pi !== undefined) rowsOf[pi].push(li);
    }
  }
  const counts = new Float64Array(levels.length);
  let lowTick = Infinity;
  let highTick = -Infinity;
  const developing: number[] = [];
  for (let pi = 0; pi < periods.length; pi++) {
    for (const li of rowsOf[pi]) {
      counts[li]++;
      const t = levels[li].tickIndex;
      if (t < lowTick) lowTick = t;
      if (t > highTick) highTick = t;
    }
    const middle = (lowTick + highTick) / 2;
    let best = -1;
    let bestCount = 0;
    let bestDist = Infinity;
    for (let li = 0; li < levels.length; li++) {
      const c = counts[li];
      if (c === 0) continue;
      const dist = Math.abs(levels[li].tickIndex - middle);
      if (c > bestCount || (c === bestCount && dist < bestDist)) {
        best = li;
        bestCount = c;
        bestDist = dist;
      }
    }
    developing.push(best >= 0 ? levels[best].price : NaN);
  }
  const last = developing[developing.length - 1];
  const current = Number.isFinite(profile.tpoc) ? profile.tpoc : last;
  const trail: { letter: string; price: number }[] = [];
  for (let pi = 0; pi < periods.length - 1; pi++) {
    const price = developing[pi];
    if (Math.abs(price - current) >= 1e-9) trail.push({ letter: periods[pi].letter, price });
  }
  return { current, trail };
}
