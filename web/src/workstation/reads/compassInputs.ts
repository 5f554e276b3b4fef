// What the location read takes from the newest day beyond its ranges: the one-timeframing and
// elongation directions of a trending newest day, the IB extension history of the days, the New
// York minute and the overnight flag.
import type { EdgeInput } from '../../structure/edge';
import type { DayRead } from '../../structure/dayRead';
import { ibExtensionQuantiles, type IbExtensionQuantiles } from '../../structure/ibCone';
import type { Dir } from '../../structure/singles';
import { trendRotationState } from '../../structure/trendState';
import { minuteOfDay } from '../../zevirov/clock';
import type { Zevirov } from '../../zevirov/types';
import { SESSION_ZONE } from '../viewProfiles';

export type CompassExtras = Pick<EdgeInput, 'otfDir' | 'elongationDir' | 'minuteEt' | 'overnight' | 'cone'>;

const otfMemo = new WeakMap<Zevirov, Dir | null>();
const coneMemo = new WeakMap<readonly Zevirov[], IbExtensionQuantiles | null>();

/** How far past the IB the earlier days extended, the newest day being the one measured against. */
function coneOf(profiles: readonly Zevirov[]): IbExtensionQuantiles | null {
  let q = coneMemo.get(profiles);
  if (q === undefined) {
    q = ibExtensionQuantiles(profiles);
    coneMemo.set(profiles, q);
  }
  return q;
}

/** The trend direction of a profile whose state reads "trend". */
function otfDirOf(p: Zevirov): Dir | null {
  if (otfMemo.has(p)) return otfMemo.get(p) ?? null;
  const tick = p.config?.tickSize ?? 0.25;
  const state = trendRotationState(p.periods, {
    ibHigh: p.ibHigh,
    ibLow: p.ibLow,
    ibPeriods: p.config?.initialBalancePeriods || 2,
    rowHeight: tick * Math.max(1, p.config?.ticksPerLevel ?? 1),
    tickSize: tick,
  });
  const dir = state.phase === 'trend' ? state.dir : null;
  otfMemo.set(p, dir);
  return dir;
}

/** Where the newest day with levels travels: its trend direction while its state reads "trend". */
export function travelDirOf(profiles: readonly Zevirov[]): Dir | null {
  for (let k = profiles.length - 1; k >= 0; k--)
    if (profiles[k].levels.length > 0) return otfDirOf(profiles[k]);
  return null;
}

export interface CompassExtrasInput {
  profiles: readonly Zevirov[];
  /** The day read of the selected day, and whether that day is the newest. */
  read: DayRead | null;
  readIsNewest: boolean;
  /** Replay, debrief or a live feed on the newest day. */
  developing: boolean;
  now: number;
}

export function compassExtras(o: CompassExtrasInput): CompassExtras {
  const last = o.profiles.length - 1;
  let newest = last;
  while (newest >= 0 && o.profiles[newest].levels.length === 0) newest--;
  const out: CompassExtras = { minuteEt: minuteOfDay(o.now, SESSION_ZONE) };
  if (newest < 0) return out;
  const cone = coneOf(o.profiles);
  if (cone) out.cone = cone;
  out.overnight = newest !== last;
  if (newest !== last) return out;
  out.otfDir = otfDirOf(o.profiles[last]);
  const r = o.read;
  out.elongationDir = o.developing && o.readIsNewest && r?.dayTypeTag === 'trend' ? r.dayTypeDir : null;
  return out;
}
