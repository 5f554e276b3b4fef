// The user's lines and zones as the profile chart draws them, each line with its hover card.
import type { ChartReference } from '../../zevirov-chart/component/hover';
import type { ZoneBand } from '../../zevirov-chart/painter';
import { refLineCardLines } from './refLineCard';
import type { UserLine, UserZone } from './types';

export function userChartLines(lines: readonly UserLine[], now: number): ChartReference[] {
  return lines
    .filter((l) => Number.isFinite(l.price))
    .map((l) => ({
      id: l.id,
      price: l.price,
      color: l.color,
      style: l.style,
      label: l.label,
      cardLines: refLineCardLines(l, now, false),
    }));
}

export function userChartZones(zones: readonly UserZone[]): ZoneBand[] {
  return zones
    .filter((z) => Number.isFinite(z.top) && Number.isFinite(z.bottom))
    .map((z) => ({ top: Math.max(z.top, z.bottom), bottom: Math.min(z.top, z.bottom), color: z.color }));
}
