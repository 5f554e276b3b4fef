// Chips that flag the newest session as unusually wide, narrow, busy or quiet against the
// trailing completed sessions.
import { ibPeriodsOf } from './ibCone';

const BASELINE_MAX = 20;
const BASELINE_MIN = 8;

export interface AnomalyProfile {
  levels: readonly unknown[];
  periods: readonly unknown[];
  rangeHigh: number;
  rangeLow: number;
  totalVolume: number;
  vah: number;
  val: number;
  ibHigh: number;
  ibLow: number;
  config: { initialBalancePeriods?: number };
}

export type AnomalyId = 'anom-range' | 'anom-volume' | 'anom-vaw' | 'anom-ibw';

export interface AnomalyChip {
  id: AnomalyId;
  text: string;
  tone: 'warn';
  tip: string;
  severity: number;
}

const RATIO_TIP = 'Versus the mean of the trailing completed sessions. Descriptive, not a signal.';
const Z_TIP =
  'Z-score against the trailing completed sessions (mean and standard deviation). Descriptive, not a signal.';

type Metric = (p: AnomalyProfile) => number | null;

const range: Metric = (p) => p.rangeHigh - p.rangeLow;
const volume: Metric = (p) => p.totalVolume;
const valueWidth: Metric = (p) => p.vah - p.val;
const ibWidth: Metric = (p) => (p.periods.length > ibPeriodsOf(p) ? p.ibHigh - p.ibLow : null);

function values(baseline: readonly AnomalyProfile[], m: Metric): number[] {
  return baseline.map(m).filter((x): x is number => x !== null && Number.isFinite(x));
}

const mean = (xs: readonly number[]): number => xs.reduce((s, x) => s + x, 0) / xs.length;

function ratioChip(
  id: AnomalyId,
  label: string,
  today: number | null,
  base: readonly number[],
  developing: boolean,
): AnomalyChip | null {
  if (today === null || !Number.isFinite(today) || today < 0 || base.length === 0) return null;
  const avg = mean(base);
  if (!(avg > 0)) return null;
  const ratio = today / avg;
  let severity: number;
  if (ratio >= 2.5) severity = ratio / 2.5;
  else if (ratio <= 0.4 && !developing) severity = ratio > 0 ? 0.4 / ratio : Infinity;
  else return null;
  const text = `${label} ${Math.round(ratio * 100)}% of the ${base.length}-session average`;
  return { id, text, tone: 'warn', tip: RATIO_TIP, severity };
}

function zChip(
  id: AnomalyId,
  label: string,
  today: number | null,
  base: readonly number[],
): AnomalyChip | null {
  if (today === null || !Number.isFinite(today) || base.length < BASELINE_MIN) return null;
  const avg = mean(base);
  const sd = Math.sqrt(base.reduce((s, x) => s + (x - avg) ** 2, 0) / (base.length - 1));
  if (!(sd > 0)) return null;
  const z = (today - avg) / sd;
  if (Math.abs(z) < 2) return null;
  const way = z > 0 ? 'wider' : 'narrower';
  const text = `${label} ${Math.abs(z).toFixed(1)}σ ${way} than the ${base.length}-session norm`;
  return { id, text, tone: 'warn', tip: Z_TIP, severity: Math.abs(z) / 2 };
}

/** At most two chips for the newest session, the most unusual first. */
export function anomalyChips(
  profiles: readonly AnomalyProfile[],
  o: { lastIsDeveloping?: boolean } = {},
): AnomalyChip[] {
  const last = profiles[profiles.length - 1];
  if (!last || last.levels.length === 0) return [];
  const developing = o.lastIsDeveloping === true;
  const earlier = profiles.slice(0, -1).filter((p) => p.levels.length > 0);
  const baseline = earlier.slice(Math.max(0, earlier.length - BASELINE_MAX));
  if (baseline.length < BASELINE_MIN) return [];
  const chips = [
    ratioChip('anom-range', 'Range', range(last), values(baseline, range), developing),
    ratioChip('anom-volume', 'Volume', volume(last), values(baseline, volume), developing),
    developing ? null : zChip('anom-vaw', 'Value area', valueWidth(last), values(baseline, valueWidth)),
    zChip('anom-ibw', 'IB', ibWidth(last), values(baseline, ibWidth)),
  ].filter((c): c is AnomalyChip => c !== null);
  return chips.sort((a, b) => b.severity - a.severity).slice(0, 2);
}
