// The forming minute's trades handed to the newest day column that is still trading, so the chart
// can draw them between bar updates.
import { tapeSnapshot, type LiveTape } from '../../data/ib/tape';
import type { LiveTail } from '../../zevirov-chart/painter/types';
import type { ViewDayGroup } from '../viewProfiles';

const FRESH_MS = 90_000;

export interface LiveTailInput {
  on: boolean;
  groups: readonly ViewDayGroup[];
  now: number;
  tape: () => LiveTape | null;
}

/** The newest column of the last day (scanning from the right) whose last period ended at most 90 s ago. */
export function liveTailOf(o: LiveTailInput): LiveTail | null {
  if (!o.on) return null;
  const cols = o.groups.at(-1)?.cols ?? [];
  for (let i = cols.length - 1; i >= 0; i--) {
    const c = cols[i];
    const periods = c.zevirov.periods;
    if (c.span || periods.length === 0) continue;
    if (o.now - periods[periods.length - 1].endTime > FRESH_MS) continue;
    const tape = o.tape;
    return {
      zevirov: c.zevirov,
      get: () => {
        const t = tape();
        return t ? tapeSnapshot(t) : null;
      },
    };
  }
  return null;
}
