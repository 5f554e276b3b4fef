// Several profiles merged into one: rows add up by row index, so members must share
// tick size and ticks per row.

import { computeValueArea, findPoc, markVolumeNodes, resolveZevirovConfig } from './builder';
import type { Composite, CompositeLevel, ZevirovConfig } from './types';

/** What a composite needs of each member; a profile or another composite will do. */
export type CompositeMember = Pick<
  Composite,
  'config' | 'open' | 'close' | 'rangeHigh' | 'rangeLow' | 'vwapSums' | 'droppedBars' | 'ibHigh' | 'ibLow'
> & { levels: readonly CompositeLevel[] };

/** Merges `profiles` (in the order given) into one composite labelled "<name> (<n>d)". */
export function buildComposite(
  profiles: readonly CompositeMember[],
  overrides?: Partial<ZevirovConfig>,
  name = 'Composite',
): Composite {
  const config = resolveZevirovConfig({ ...profiles[0]?.config, ...dropUndefined(overrides) });
  if (profiles.length === 0) {
    return {
      levels: [],
      periods: [],
      poc: NaN,
      vah: NaN,
      val: NaN,
      tpoc: NaN,
      vpoc: NaN,
      rangeHigh: NaN,
      rangeLow: NaN,
      open: NaN,
      close: NaN,
      vwap: NaN,
      vwapSums: { pv: 0, v: 0 },
      droppedBars: 0,
      ibHigh: NaN,
      ibLow: NaN,
      totalTpo: 0,
      totalVolume: 0,
      valueAreaTpo: 0,
      valueAreaVolume: 0,
      config,
      label: name,
    };
  }

  // Rows by row index: a dense block over the members' span when it is not much wider than
  // the rows themselves (no hashing, already in order), else a map.
  let lowRow = Infinity;
  let highRow = -Infinity;
  let rowCount = 0;
  for (const member of profiles) {
    for (const level of member.levels) {
      if (level.tickIndex < lowRow) lowRow = level.tickIndex;
      if (level.tickIndex > highRow) highRow = level.tickIndex;
    }
    rowCount += member.levels.length;
  }
  const span = highRow - lowRow + 1;
  const dense: (CompositeLevel | undefined)[] | null =
    Number.isInteger(lowRow) && Number.isInteger(highRow) && span <= 4 * rowCount + 1024
      ? new Array(span)
      : null;
  const map = dense ? null : new Map<number, CompositeLevel>();
  const byRow = {
    get: (k: number) => (dense ? dense[k - lowRow] : map!.get(k)),
    set: (k: number, row: CompositeLevel) => {
      if (dense) dense[k - lowRow] = row;
      else map!.set(k, row);
    },
  };
  // A row takes its first member's letters as they are and copies them only when a second
  // member adds to it: merging a long composite with one more day copies only the shared rows.
  const owned = new Set<CompositeLevel>();
  let rangeHigh = -Infinity;
  let rangeLow = Infinity;
  let pv = 0;
  let v = 0;
  let droppedBars = 0;
  for (const member of profiles) {
    for (const level of member.levels) {
      const row = byRow.get(level.tickIndex);
      if (row === undefined) {
        byRow.set(level.tickIndex, {
          price: level.price,
          tickIndex: level.tickIndex,
          tpoCount: level.tpoCount,
          letters: level.letters,
          volume: level.volume,
          inValueArea: false,
          node: 'normal',
        });
      } else {
        row.tpoCount += level.tpoCount;
        row.volume += level.volume;
        if (!owned.has(row)) {
          row.letters = row.letters.slice();
          owned.add(row);
        }
        for (const letter of level.letters) row.letters.push(letter);
      }
    }
    // A member without bars has no range; it must not blank the composite's.
    if (member.rangeHigh > rangeHigh) rangeHigh = member.rangeHigh;
    if (member.rangeLow < rangeLow) rangeLow = member.rangeLow;
    pv += member.vwapSums.pv;
    v += member.vwapSums.v;
    droppedBars += member.droppedBars;
  }

  const levels: CompositeLevel[] = [];
  if (dense) {
    for (const row of dense) if (row !== undefined) levels.push(row);
  } else {
    for (const row of map!.values()) levels.push(row);
    levels.sort((a, b) => a.tickIndex - b.tickIndex);
  }
  markVolumeNodes(levels);
  const va = computeValueArea(
    levels,
    config.valueAreaPercent,
    config.valueAreaMetric,
    config.valueAreaExpansion,
  );
  let valueAreaTpo = 0;
  let valueAreaVolume = 0;
  for (let i = va.valPos; i >= 0 && i <= va.vahPos; i++) {
    levels[i].inValueArea = true;
    valueAreaTpo += levels[i].tpoCount;
    valueAreaVolume += levels[i].volume;
  }
  let totalTpo = 0;
  let totalVolume = 0;
  for (const level of levels) {
    totalTpo += level.tpoCount;
    totalVolume += level.volume;
  }
  const tpocPos = findPoc(levels, 'tpo');
  const vpocPos = findPoc(levels, 'volume');
  const first = profiles[0];
  return {
    levels,
    periods: [],
    poc: va.poc,
    vah: va.vah,
    val: va.val,
    tpoc: tpocPos < 0 ? NaN : levels[tpocPos].price,
    vpoc: vpocPos < 0 ? NaN : levels[vpocPos].price,
    rangeHigh: rangeHigh === -Infinity ? NaN : rangeHigh,
    rangeLow: rangeLow === Infinity ? NaN : rangeLow,
    open: first.open,
    close: profiles[profiles.length - 1].close,
    vwap: v === 0 ? NaN : pv / v,
    vwapSums: { pv, v },
    droppedBars,
    ibHigh: first.ibHigh,
    ibLow: first.ibLow,
    totalTpo,
    totalVolume,
    valueAreaTpo,
    valueAreaVolume,
    config,
    label: `${name} (${profiles.length}d)`,
  };
}

function dropUndefined(overrides: Partial<ZevirovConfig> | undefined): Partial<ZevirovConfig> {
  const out: Record<string, unknown> = {};
  if (overrides) {
    for (const k in overrides) {
      const value = (overrides as Record<string, unknown>)[k];
      if (value !== undefined) out[k] = value;
    }
  }
  return out as Partial<ZevirovConfig>;
}
