// Initial balance statistics over the loaded history: how far days travelled beyond their IB,
// the translucent extension cone on the latest session, and the IB-day counts behind it.
import type { Period, ZevirovConfig } from '../zevirov/types';
import { quantile } from './tempo';

const IB_EPS = 1e-9;
const MIN_CONE_SAMPLE = 8;

export interface IbProfile {
  levels: readonly unknown[];
  periods: readonly Pick<Period, 'high' | 'low'>[];
  ibHigh: number;
  ibLow: number;
  rangeHigh: number;
  rangeLow: number;
  config: Partial<
    Pick<
      ZevirovConfig,
      'initialBalancePeriods' | 'periodMinutes' | 'sessionStartMinuteUtc' | 'sessionEndMinuteUtc'
    >
  >;
}

export function ibPeriodsOf(p: Pick<IbProfile, 'config'>): number {
  return p.config.initialBalancePeriods ?? 2;
}

/** True when the profile has levels, a finite IB of positive width and trade after the IB. */
export function ibCounts(p: IbProfile): boolean {
  return (
    p.levels.length > 0 &&
    Number.isFinite(p.ibHigh) &&
    Number.isFinite(p.ibLow) &&
    p.ibHigh - p.ibLow > 0 &&
    p.periods.length > ibPeriodsOf(p)
  );
}

export interface ConeColumn<P extends IbProfile> {
  zevirov: P;
}

export interface ConeGroup<P extends IbProfile> {
  composite?: boolean;
  cols: readonly ConeColumn<P>[];
}

export interface ConeSample<P extends IbProfile> {
  target: P;
  /** One matching profile per earlier day group, oldest first. */
  sample: P[];
}

function sameStrict(a: IbProfile, b: IbProfile): boolean {
  return sameLoose(a, b) && a.config.sessionEndMinuteUtc === b.config.sessionEndMinuteUtc;
}

function sameLoose(a: IbProfile, b: IbProfile): boolean {
  return (
    a.config.sessionStartMinuteUtc === b.config.sessionStartMinuteUtc &&
    a.config.periodMinutes === b.config.periodMinutes &&
    ibPeriodsOf(a) === ibPeriodsOf(b)
  );
}

/** The latest of `cols` whose IB counts and whose configuration matches `ref`, strictly first. */
function matchingColumn<P extends IbProfile>(cols: readonly ConeColumn<P>[], ref: IbProfile): P | null {
  for (const same of [sameStrict, sameLoose]) {
    for (let i = cols.length - 1; i >= 0; i--) {
      const p = cols[i].zevirov;
      if (ibCounts(p) && same(p, ref)) return p;
    }
  }
  return null;
}

/** The cone's target on the newest day group and the matching column of every earlier group. */
export function coneSample<P extends IbProfile>(groups: readonly ConeGroup<P>[]): ConeSample<P> | null {
  const days = groups.filter((g) => !g.composite && g.cols.length > 0);
  if (days.length === 0) return null;
  const newest = days[days.length - 1].cols;
  const last = newest[newest.length - 1].zevirov;
  const target = ibCounts(last) ? last : matchingColumn(newest.slice(0, -1), last);
  if (!target) return null;
  const sample: P[] = [];
  for (const g of days.slice(0, -1)) {
    const p = matchingColumn(g.cols, target);
    if (p) sample.push(p);
  }
  return { target, sample };
}

export interface ConeWindow {
  ibConeMode?: string;
  ibConeDays?: number | null;
}

/** In program mode with a day count, the newest max(8, min(days, available)) entries; else all. */
export function coneWindow<T>(sample: readonly T[], o: ConeWindow): T[] {
  const days = o.ibConeDays;
  if (o.ibConeMode !== 'program' || typeof days !== 'number' || !Number.isFinite(days)) return [...sample];
  const keep = Math.max(MIN_CONE_SAMPLE, Math.min(Math.floor(days), sample.length));
  return sample.slice(Math.max(0, sample.length - keep));
}

export interface IbExtensionQuantiles {
  upMid: number;
  upStretch: number;
  downMid: number;
  downStretch: number;
  n: number;
}

/** Extension quantiles in IB widths; the last profile is the target and is not measured. */
export function ibExtensionQuantiles(profiles: readonly IbProfile[]): IbExtensionQuantiles | null {
  const up: number[] = [];
  const down: number[] = [];
  for (const p of profiles.slice(0, -1)) {
    if (!ibCounts(p)) continue;
    const w = p.ibHigh - p.ibLow;
    up.push(Math.max(0, p.rangeHigh - p.ibHigh) / w);
    down.push(Math.max(0, p.ibLow - p.rangeLow) / w);
  }
  if (up.length < MIN_CONE_SAMPLE) return null;
  up.sort((a, b) => a - b);
  down.sort((a, b) => a - b);
  return {
    upMid: quantile(up, 0.5),
    upStretch: quantile(up, 0.8),
    downMid: quantile(down, 0.5),
    downStretch: quantile(down, 0.8),
    n: up.length,
  };
}

export const IB_CONE_HELP =
  'Where days in the loaded history typically traveled beyond their IB, as translucent zones on the latest session. History, not a target.';
export const IB_CONE_CAVEAT =
  'Computed over the loaded history. These shares drift across eras; art, not science.';

export function coneLabel(n: number): string {
  return `IB ext · ${n}d`;
}

export interface IbConeZone {
  mid: number;
  stretch: number;
}

export interface IbConeStyle {
  fillColorUp?: string | null;
  fillColorDown?: string | null;
  fillOpacity?: number;
  lineWidth?: number;
  rows?: IbStatRow[];
}

export interface IbExtensionCone<P> {
  zevirov: P;
  up: IbConeZone | null;
  down: IbConeZone | null;
  label: string;
  n: number;
  rows: IbStatRow[];
  available: boolean;
  fillColorUp: string | null;
  fillColorDown: string | null;
  fillOpacity: number;
  lineWidth: number;
}

/** The cone's zones above and below the target's IB; unavailable without quantiles. */
export function ibCone<P extends Pick<IbProfile, 'ibHigh' | 'ibLow'>>(
  target: P,
  q: IbExtensionQuantiles | null,
  style: IbConeStyle = {},
): IbExtensionCone<P> {
  const w = target.ibHigh - target.ibLow;
  const ok = q !== null && Number.isFinite(w) && w > 0;
  return {
    zevirov: target,
    up: ok ? { mid: target.ibHigh + q.upMid * w, stretch: target.ibHigh + q.upStretch * w } : null,
    down: ok ? { mid: target.ibLow - q.downMid * w, stretch: target.ibLow - q.downStretch * w } : null,
    label: ok ? coneLabel(q.n) : '',
    n: ok ? q.n : 0,
    rows: style.rows ?? [],
    available: ok,
    fillColorUp: style.fillColorUp ?? null,
    fillColorDown: style.fillColorDown ?? null,
    fillOpacity: style.fillOpacity ?? 0.09,
    lineWidth: style.lineWidth ?? 1,
  };
}

export interface IbDayRow {
  id: string;
  group: string;
  label: string;
  hits: number;
  n: number;
  pct: number;
}

export interface IbStatRow {
  id: string;
  hits: number;
  n: number;
}

const EXT_GROUP = 'Initial balance days';
const RETRACE_GROUP = 'After a one-end IB break';
const SIZE_GROUP = 'Initial balance size';

const IB_ROWS: readonly (readonly [string, string, string])[] = [
  ['ib-ext-one', EXT_GROUP, 'extended beyond exactly one end'],
  ['ib-ext-both', EXT_GROUP, 'extended beyond both ends'],
  ['ib-ext-inside', EXT_GROUP, 'stayed inside the completed balance'],
  ['ib-retrace-25', RETRACE_GROUP, 'retraced at least a quarter of the balance'],
  ['ib-retrace-50', RETRACE_GROUP, 'retraced at least half of the balance'],
  ['ib-retrace-75', RETRACE_GROUP, 'retraced at least three quarters of the balance'],
  ['ib-small-bigbreak', SIZE_GROUP, 'small IB days (below the median width) broke by more than their own IB'],
  ['ib-small-inside', SIZE_GROUP, 'small IB days stayed inside all day'],
  ['ib-large-bigbreak', SIZE_GROUP, 'large IB days (above the median width) broke by more than their own IB'],
  ['ib-large-inside', SIZE_GROUP, 'large IB days stayed inside all day'],
];

/** The wording of an IB-day row, by its id. */
export function ibRowLabel(id: string): string {
  return IB_ROWS.find((r) => r[0] === id)?.[2] ?? id;
}

interface IbDay {
  width: number;
  up: boolean;
  down: boolean;
  /** The largest move back through the broken edge, in IB widths; null without a one-end break. */
  retrace: number | null;
  biggest: number;
}

function ibDay(p: IbProfile): IbDay {
  const width = p.ibHigh - p.ibLow;
  const up = p.rangeHigh > p.ibHigh + IB_EPS;
  const down = p.rangeLow < p.ibLow - IB_EPS;
  let retrace: number | null = null;
  if (up !== down) {
    const first = p.periods.findIndex((q) => (up ? q.high > p.ibHigh + IB_EPS : q.low < p.ibLow - IB_EPS));
    if (first >= 0 && first < p.periods.length - 1) {
      let back = -Infinity;
      for (const q of p.periods.slice(first + 1))
        back = Math.max(back, up ? p.ibHigh - q.low : q.high - p.ibLow);
      retrace = back / width;
    }
  }
  const biggest = Math.max(p.rangeHigh - p.ibHigh, p.ibLow - p.rangeLow);
  return { width, up, down, retrace, biggest };
}

function medianOf(values: readonly number[]): number {
  const s = [...values].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

/** The IB-day rows over `profiles` (every one whose IB counts), in table order, empty ones included. */
export function ibDayRows(profiles: readonly IbProfile[]): IbDayRow[] {
  const rows = new Map<string, IbDayRow>(
    IB_ROWS.map(([id, group, label]) => [id, { id, group, label, hits: 0, n: 0, pct: NaN }]),
  );
  const add = (id: string, hit: boolean): void => {
    const r = rows.get(id)!;
    r.n++;
    if (hit) r.hits++;
  };
  const days = profiles.filter(ibCounts).map(ibDay);
  for (const d of days) {
    add('ib-ext-one', d.up !== d.down);
    add('ib-ext-both', d.up && d.down);
    add('ib-ext-inside', !d.up && !d.down);
    if (d.retrace !== null) {
      add('ib-retrace-25', d.retrace >= 0.25);
      add('ib-retrace-50', d.retrace >= 0.5);
      add('ib-retrace-75', d.retrace >= 0.75);
    }
  }
  if (days.length >= 2) {
    const median = medianOf(days.map((d) => d.width));
    for (const d of days) {
      const size = d.width < median ? 'small' : d.width > median ? 'large' : null;
      if (!size) continue;
      add(`ib-${size}-bigbreak`, d.biggest > d.width);
      add(`ib-${size}-inside`, !d.up && !d.down);
    }
  }
  const out = [...rows.values()];
  for (const r of out) r.pct = r.n > 0 ? r.hits / r.n : NaN;
  return out;
}

/** The IB-day counts over the cone's sample, only rows with samples. */
export function ibStatsRows(profiles: readonly IbProfile[]): IbStatRow[] {
  return ibDayRows(profiles)
    .filter((r) => r.n > 0)
    .map(({ id, hits, n }) => ({ id, hits, n }));
}

const STAT_LINES: readonly (readonly [string, readonly (readonly [string, string])[]])[] = [
  [
    'Extended beyond',
    [
      ['ib-ext-one', 'one end'],
      ['ib-ext-both', 'both ends'],
      ['ib-ext-inside', 'inside'],
    ],
  ],
  [
    'Retraced after a one-end break',
    [
      ['ib-retrace-25', 'a quarter'],
      ['ib-retrace-50', 'half'],
      ['ib-retrace-75', 'three quarters'],
    ],
  ],
  [
    'Small IB days',
    [
      ['ib-small-bigbreak', 'broke by more than their IB'],
      ['ib-small-inside', 'stayed inside'],
    ],
  ],
  [
    'Large IB days',
    [
      ['ib-large-bigbreak', 'broke by more than their IB'],
      ['ib-large-inside', 'stayed inside'],
    ],
  ],
];

/** Up to four lines of counts; parts and lines without samples are left out. */
export function ibStatsLines(rows: readonly IbStatRow[]): string[] {
  const byId = new Map(rows.map((r) => [r.id, r]));
  const lines: string[] = [];
  for (const [head, parts] of STAT_LINES) {
    const shown = parts.flatMap(([id, name]) => {
      const r = byId.get(id);
      return r && r.n > 0 ? [`${name} ${r.hits}/${r.n}`] : [];
    });
    if (shown.length > 0) lines.push(`${head}: ${shown.join(' · ')}`);
  }
  return lines;
}
