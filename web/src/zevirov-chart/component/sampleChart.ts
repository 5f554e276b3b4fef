// The built-in sample session as the chart's day groups, for the demo page
// and the browser benchmark.

import { sampleSessions } from '../../data/sample';
import { cachedZevirov } from '../../zevirov/builder';
import { groupSessions } from '../../zevirov/session';
import type { Bar, Zevirov } from '../../zevirov/types';
import type { SetStyle } from '../display';
import type { DayGroup } from '../layout';
import type { VwapSeries } from '../painter';

const RTH = { sessionStartMinuteUtc: 570, sessionEndMinuteUtc: 960, sessionZone: 'America/New_York' };
const STYLE: SetStyle = Object.freeze({
  showTpo: true,
  tpoColorScheme: 'classic',
  showVolume: true,
  showValueArea: true,
  vaFillColor: '#2f6fdf',
  vaFillOpacity: 0.1,
  vaEdgeColor: '#2f6fdf',
  vaEdgeWidth: 0.75,
  showIb: true,
  showPoc: true,
  objectOrder: ['volume', 'tpo'],
  objectGap: 3,
});

function chartDate(key: string): string {
  return `${Number(key.slice(5, 7))}/${Number(key.slice(8, 10))}/${key.slice(2, 4)}`;
}

/** Period-end VWAPs of a profile from its per-period row volumes. */
export function vwapSeries(z: Zevirov): VwapSeries {
  let pv = 0;
  let v = 0;
  const steps: { endTime: number; vwap: number }[] = [];
  const row = z.config.tickSize * Math.max(1, z.config.ticksPerLevel);
  z.periodVolumes.forEach((p, i) => {
    for (const [r, vol] of p.byTick) {
      pv += r * row * vol;
      v += vol;
    }
    if (v > 0) steps.push({ endTime: z.periods[i].endTime, vwap: pv / v });
  });
  return { steps, current: v > 0 ? pv / v : NaN, sd: 0 };
}

export function sampleGroups(days: number): { groups: DayGroup[]; profiles: Zevirov[] } {
  const bars: Bar[] = [];
  for (const s of sampleSessions(42, Date.UTC(2026, 5, 18, 21))) bars.push(...s.bars);
  const sessions = groupSessions(bars, RTH)
    .filter((d) => d.bars.length > 0)
    .slice(-days);
  const profiles: Zevirov[] = [];
  const groups: DayGroup[] = sessions.map((d) => {
    const z = cachedZevirov(d.bars, { ...RTH, tickSize: 0.25, ticksPerLevel: 2 }, 'ES RTH');
    profiles.push(z);
    return {
      label: d.label,
      date: chartDate(d.key),
      cols: [{ zevirov: z, color: '#e8b04b', style: STYLE, setId: 'rth' }],
    };
  });
  return { groups, profiles };
}
