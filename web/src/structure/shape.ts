// Profile shape reads: tails and poor extremes, where value moved against the prior session,
// and whether a P or b shape was voided by trade returning into its thin end.
import type { Level, Period } from '../zevirov/types';
import { EPS } from './rows';

export interface TailsAndPoor {
  lowSingles: number;
  highSingles: number;
  poorHigh: boolean;
  poorLow: boolean;
}

interface ShapeProfile {
  levels: readonly Pick<Level, 'tpoCount'>[];
  periods: readonly Pick<Period, 'high' | 'low'>[];
  rangeHigh: number;
  rangeLow: number;
  config: { tickSize?: number; ticksPerLevel?: number };
}

export function rowPriceOf(config: { tickSize?: number; ticksPerLevel?: number }): number {
  return (config.tickSize ?? 0.25) * (config.ticksPerLevel ?? 1);
}

export function tailsAndPoorExtremes(p: ShapeProfile): TailsAndPoor {
  const lv = p.levels;
  let lowSingles = 0;
  while (lowSingles < lv.length && lv[lowSingles].tpoCount <= 1) lowSingles++;
  let highSingles = 0;
  while (highSingles < lv.length && lv[lv.length - 1 - highSingles].tpoCount <= 1) highSingles++;
  const row = rowPriceOf(p.config);
  let nearHigh = 0;
  let nearLow = 0;
  for (const q of p.periods) {
    if (q.high >= p.rangeHigh - row - EPS) nearHigh++;
    if (q.low <= p.rangeLow + row + EPS) nearLow++;
  }
  const has = lv.length > 0;
  return { lowSingles, highSingles, poorHigh: has && nearHigh >= 2, poorLow: has && nearLow >= 2 };
}

export type MigrationId =
  'higher' | 'lower' | 'overlap-higher' | 'engulfing' | 'inside' | 'overlap-lower' | 'unchanged';

export interface ValueMigration {
  id: MigrationId;
  text: string;
}

export function valueMigration(
  today: { vah: number; val: number },
  prior: { vah: number; val: number },
): ValueMigration {
  if (today.val > prior.vah) return { id: 'higher', text: 'Value higher' };
  if (today.vah < prior.val) return { id: 'lower', text: 'Value lower' };
  const hiUp = today.vah > prior.vah;
  const hiDown = today.vah < prior.vah;
  const loUp = today.val > prior.val;
  const loDown = today.val < prior.val;
  if (hiUp && loUp) return { id: 'overlap-higher', text: 'Overlapping to higher value' };
  if (hiUp && loDown) return { id: 'engulfing', text: 'Engulfing value' };
  if (hiDown && loUp) return { id: 'inside', text: 'Inside value' };
  if (hiDown && loDown) return { id: 'overlap-lower', text: 'Overlapping to lower value' };
  return { id: 'unchanged', text: 'Unchanged value' };
}

/** True when trade came back into the thin end of a P (or b) after leaving it. */
export function pbVoided(
  periods: readonly Pick<Period, 'high' | 'low'>[],
  rangeHigh: number,
  rangeLow: number,
  rangeSize: number,
  row: number,
  kind: 'P' | 'b',
): boolean {
  const band = 0.3 * rangeSize;
  const P = kind === 'P';
  const first = periods.findIndex((q) =>
    P ? q.low <= rangeLow + row + EPS : q.high >= rangeHigh - row - EPS,
  );
  if (first < 0) return false;
  let left = false;
  for (let i = first + 1; i < periods.length; i++) {
    const q = periods[i];
    const away = P ? q.low > rangeLow + band : q.high < rangeHigh - band;
    if (!left) {
      if (away) left = true;
      continue;
    }
    if (!away) return true;
  }
  return false;
}
