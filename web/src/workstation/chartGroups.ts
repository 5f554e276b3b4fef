// The day groups the profile chart draws: one column per enabled profile set and session, each
// set limited to the age buckets it shows.
import { catalogRootOf } from '../data/symbols';
import { FUTURES_CATALOG, pricePrecisionOf } from '../data/catalog';
import { cachedZevirov } from '../zevirov/builder';
import { sessionBars } from '../zevirov/session';
import type { TradingDay } from '../zevirov/types';
import type { DayGroup, DayGroupColumn } from '../zevirov-chart/layout';
import { ageBucketOf, shortDateText, type ZevirovSet } from './constants';

const NEW_YORK = 'America/New_York';

export interface GroupInputs {
  sessions: readonly TradingDay[];
  instrument: string;
  sets: readonly ZevirovSet[];
  vaPercent: number;
  metric: string;
  ibPeriods: number;
}

export function chartGroups(g: GroupInputs): DayGroup[] {
  const root = catalogRootOf(g.instrument) ?? 'ES';
  const tickSize = FUTURES_CATALOG[root]?.tickSize ?? 0.25;
  const pricePrecision = pricePrecisionOf(tickSize);
  const newest = g.sessions.length - 1;
  const out: DayGroup[] = [];
  for (let i = 0; i < g.sessions.length; i++) {
    const day = g.sessions[i];
    const bucket = ageBucketOf(newest - i);
    const cols: DayGroupColumn[] = [];
    for (const set of g.sets) {
      if (!set.enabled || set.display?.[bucket] === false) continue;
      const bars = sessionBars(g.sessions, i, set.sessionStart, set.sessionEnd, NEW_YORK, true);
      if (bars.length === 0) continue;
      const zevirov = cachedZevirov(
        bars,
        {
          tickSize,
          pricePrecision,
          periodMinutes: set.periodMinutes,
          ticksPerLevel: set.ticksPerLevel,
          valueAreaPercent: g.vaPercent / 100,
          valueAreaMetric: g.metric,
          initialBalancePeriods: g.ibPeriods,
          sessionStartMinuteUtc: set.sessionStart,
          sessionEndMinuteUtc: set.sessionEnd,
          sessionZone: NEW_YORK,
        },
        set.name,
      );
      cols.push({ zevirov, color: set.color, style: set.style, setId: set.id });
    }
    if (cols.length > 0) out.push({ label: day.label, date: shortDateText(day.key), cols });
  }
  return out;
}
