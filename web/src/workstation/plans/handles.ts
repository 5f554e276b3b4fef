// The values the plan handles freeze at arming, read from the chart's latest session.
import type { Bracket } from '../../structure';
import type { Zevirov } from '../../zevirov/types';
import type { OpenWhere, PlanHandle } from './model';

/** The latest session that has levels. */
export function latestLevels(profiles: readonly Zevirov[]): Zevirov | null {
  for (let i = profiles.length - 1; i >= 0; i--) if (profiles[i].levels.length > 0) return profiles[i];
  return null;
}

/** The overnight profile of the latest session, when it has levels; `overnights` runs beside
 *  `profiles`, one entry per session. Before the open the session itself has no levels yet while
 *  its overnight already has, and that overnight is the one a plan means. */
export function latestOvernight(
  profiles: readonly Zevirov[],
  overnights: readonly (Zevirov | null)[] | undefined,
): Zevirov | null {
  const on = overnights?.[profiles.length - 1];
  return on && on.levels.length > 0 ? on : null;
}

/** Where the latest session opened against the one before it; undefined when unknown. */
export function planOpenWhere(profiles: readonly Zevirov[]): OpenWhere | undefined {
  const cur = profiles[profiles.length - 1];
  const prev = profiles[profiles.length - 2];
  if (!cur || !prev || cur.levels.length === 0 || prev.levels.length === 0 || !Number.isFinite(cur.open))
    return undefined;
  if (cur.open > prev.rangeHigh) return 'above-range';
  if (cur.open < prev.rangeLow) return 'below-range';
  if (cur.open > prev.vah) return 'above-value';
  if (cur.open < prev.val) return 'below-value';
  return 'inside-value';
}

/** The handle reader over the chart now; the overnight handles read `overnights`, the overnight
 *  profiles beside `profiles`. */
export function planHandleValues(
  profiles: readonly Zevirov[],
  price: number,
  candidates: readonly { kind: string; price: number }[],
  bracket: Bracket | null,
  overnights?: readonly (Zevirov | null)[],
): (h: PlanHandle) => number | undefined {
  const z = latestLevels(profiles);
  const cur = Number.isFinite(price) ? price : z?.close;
  const weak = (above: boolean) => {
    let best: number | undefined;
    for (const c of candidates) {
      if (c.kind !== 'weak' || cur === undefined) continue;
      if (
        above
          ? c.price > cur && (best === undefined || c.price < best)
          : c.price < cur && (best === undefined || c.price > best)
      )
        best = c.price;
    }
    return best;
  };
  const ibOk = !!z && z.ibHigh > z.ibLow && z.periods.length > (z.config.initialBalancePeriods || 2);
  const on = latestOvernight(profiles, overnights);
  return (h) => {
    switch (h) {
      case 'on-high':
        return on?.rangeHigh;
      case 'on-low':
        return on?.rangeLow;
      case 'on-vah':
        return on?.vah;
      case 'on-val':
        return on?.val;
      case 'vah':
        return z?.vah;
      case 'val':
        return z?.val;
      case 'session-high':
        return z?.rangeHigh;
      case 'session-low':
        return z?.rangeLow;
      case 'weak-above':
        return weak(true);
      case 'weak-below':
        return weak(false);
      case 'tpoc':
        return z?.poc;
      case 'vpoc':
        return z?.vpoc;
      case 'ib-high':
        return ibOk ? z.ibHigh : undefined;
      case 'ib-low':
        return ibOk ? z.ibLow : undefined;
      case 'bracket-top':
        return bracket?.valueHigh;
      case 'bracket-bottom':
        return bracket?.valueLow;
      case 'vwap':
        return undefined;
    }
  };
}
