// Per-profile facts the painter needs every frame, derived once per profile.

import { pocMigration } from '../../zevirov/builder';
import { priceOfRow, rowOfPrice, ticksPerRow } from '../../zevirov/ticks';
import type { Zevirov } from '../../zevirov/types';

export interface Tails {
  /** Position of the lowest row with more than one TPO (the row count when none). */
  a: number;
  /** Position of the highest row with more than one TPO (−1 when none). */
  b: number;
}

/**
 * Tail boundaries. A tail is a run of single prints at an end of the profile
 * that stops at a row with more than one TPO; a profile of single prints only
 * has no such row, hence no tail at either end.
 */
export function tailBounds(levels: readonly { tpoCount: number }[]): Tails {
  const n = levels.length;
  let a = 0;
  while (a < n && levels[a].tpoCount <= 1) a++;
  let b = n - 1;
  while (b >= 0 && levels[b].tpoCount <= 1) b--;
  return { a, b };
}

export interface ProfileInfo {
  /** Row index of the POC migration's current price (NaN when none). */
  pocRow: number;
  /** Row index → letters whose developing POC sat on that row. */
  trailByRow: Map<number, string[]>;
  /** Period letter → position in the period list. */
  periodIndex: Map<string, number>;
  /** Per period, the middle price of its letters' rows. */
  periodMid: number[];
  tails: Tails;
  /** Per level, its letters as one text ('' when a label is longer than one character). */
  rowText: string[];
  /** Row height in price units. */
  rowPrice: number;
}

const memo = new WeakMap<object, ProfileInfo>();
const runMemo = new WeakMap<ProfileInfo, Map<number, string>[]>();

/** Letters start..end − 1 of a level as one text, remembered so repeated frames allocate nothing. */
export function runText(info: ProfileInfo, i: number, start: number, end: number): string {
  const whole = info.rowText[i];
  if (start === 0 && end === whole.length) return whole;
  let rows = runMemo.get(info);
  if (!rows) {
    rows = [];
    runMemo.set(info, rows);
  }
  let runs = rows[i];
  if (!runs) runs = rows[i] = new Map();
  const key = start * 4096 + end;
  let text = runs.get(key);
  if (text === undefined) {
    text = whole.slice(start, end);
    runs.set(key, text);
  }
  return text;
}

export function profileInfo(z: Zevirov): ProfileInfo {
  let info = memo.get(z);
  if (info) return info;
  const tick = z.config.tickSize;
  const tpl = ticksPerRow(z.config.ticksPerLevel);
  const periods = z.periods ?? [];
  const mig = pocMigration({ levels: z.levels, periods, tpoc: z.tpoc });
  const pocRow = Number.isFinite(mig.current) ? rowOfPrice(mig.current, tick, tpl) : NaN;
  const trailByRow = new Map<number, string[]>();
  for (const t of mig.trail) {
    if (!Number.isFinite(t.price)) continue;
    const r = rowOfPrice(t.price, tick, tpl);
    const list = trailByRow.get(r);
    if (list) list.push(t.letter);
    else trailByRow.set(r, [t.letter]);
  }
  const periodIndex = new Map<string, number>();
  const periodMid: number[] = [];
  periods.forEach((p, i) => {
    periodIndex.set(p.letter, i);
    const lo = priceOfRow(rowOfPrice(p.low, tick, tpl), tick, tpl);
    const hi = priceOfRow(rowOfPrice(p.high, tick, tpl), tick, tpl);
    periodMid.push((lo + hi) / 2);
  });
  info = Object.freeze({
    pocRow,
    trailByRow,
    periodIndex,
    periodMid,
    tails: tailBounds(z.levels),
    rowText: z.levels.map((l) => (l.letters.every((x) => x.length === 1) ? l.letters.join('') : '')),
    rowPrice: tick * tpl,
  });
  memo.set(z, info);
  return info;
}

/** Position of the first level whose price is at least `price` (levels ascending). */
export function firstLevelFrom(levels: readonly { price: number }[], price: number): number {
  let lo = 0;
  let hi = levels.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (levels[mid].price < price) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
