// Lines and side profiles the chart draws over the view profiles: the prior day's, week's and
// month's levels, and the cumulative volume profiles docked at the plot's edges.
import { cumulativeZevirov, toSideZevirov } from '../zevirov/cumulative';
import { priorPeriodLevels, type PriorKind, type PriorLevel } from '../zevirov/priorLevels';
import type { TradingDay, Zevirov, ZevirovConfig } from '../zevirov/types';
import { parseColor } from '../zevirov-chart/colors';
import type { SideProfile } from '../zevirov-chart/painter';
import type { ChartReference } from '../zevirov-chart/component/hover';
import type { ZevirovSet } from './constants';
import type { ViewDayGroup } from './viewProfiles';
import { SESSION_ZONE } from './viewProfiles';
import type { WorkstationSettings } from './settings';

const PRIOR_FALLBACK_COLOR = '#8fb3d9';
const DIMMED = 0.35;

const COLOR_KEYS: Readonly<Record<PriorKind, string>> = {
  high: 'priorHigh',
  low: 'priorLow',
  vah: 'priorVah',
  val: 'priorVal',
  poc: 'priorPoc',
  vpoc: 'priorVpoc',
};

export type PriorLineSettings = Pick<
  WorkstationSettings,
  | 'priorLevelsOn'
  | 'priorLevelSet'
  | 'priorCrossed'
  | 'priorLineWidth'
  | 'priorSetId'
  | 'priorSetKinds'
  | 'refLineColors'
> & { zevirovSets: readonly ZevirovSet[] };

export interface PriorLine extends ChartReference {
  id: string;
  label: string;
  /** Drawn across the whole plot. */
  full: true;
  width: number;
  opacity: number;
  crossed: boolean;
}

type LevelSource = Parameters<typeof priorPeriodLevels>[0];

function lineOf(
  level: PriorLevel,
  s: PriorLineSettings,
  color: string,
  id: string,
  label: string,
): PriorLine {
  return {
    id,
    price: level.price,
    color,
    style: level.period === 'week' ? 'dashed' : level.period === 'month' ? 'dotted' : 'solid',
    full: true,
    width: s.priorLineWidth,
    opacity: level.crossed && s.priorCrossed === 'dim' ? DIMMED : 0.85,
    label,
    crossed: level.crossed,
  };
}

/**
 * The prior-level lines: the levels of the prior-level profiles whose period and kind are
 * switched on, then the chosen set's own prior-day levels in the set's colour.
 */
export function priorLevelLines(
  priorProfiles: LevelSource,
  groups: readonly ViewDayGroup[],
  s: PriorLineSettings,
): PriorLine[] {
  if (!s.priorLevelsOn) return [];
  const on = new Set(s.priorLevelSet);
  const keep = (l: PriorLevel) => !(l.crossed && s.priorCrossed === 'remove');
  const out: PriorLine[] = [];
  for (const level of priorPeriodLevels(priorProfiles)) {
    if (!on.has(`${level.period}:${level.kind}`) || !keep(level)) continue;
    const entry = s.refLineColors[COLOR_KEYS[level.kind]];
    const color = entry && parseColor(entry) ? entry : PRIOR_FALLBACK_COLOR;
    out.push(lineOf(level, s, color, level.key, level.label));
  }
  const set = s.priorSetId ? s.zevirovSets.find((z) => z.id === s.priorSetId) : undefined;
  if (set) {
    const kinds = new Set(s.priorSetKinds);
    const own: Zevirov[] = [];
    for (const g of groups) for (const c of g.cols) if (c.setId === set.id && !c.span) own.push(c.zevirov);
    for (const level of priorPeriodLevels(own, own)) {
      if (level.period !== 'day' || !kinds.has(level.kind) || !keep(level)) continue;
      out.push(lineOf(level, s, set.color, `${set.id}:${level.key}`, `${set.name} ${level.label}`));
    }
  }
  return out;
}

/** The settings of one cumulative family, read by its prefix ("cum", "cum2", "ccum", "ccum2"). */
function family(s: Record<string, unknown>, prefix: string) {
  const get = (k: string) => s[`${prefix}${k}`];
  return {
    on: get('On') === true,
    days: Number(get('Days')) || 390,
    fromSets: Array.isArray(get('FromSets')) ? (get('FromSets') as string[]) : [],
    nearColor: String(get('NearColor') ?? '#e8b04b'),
    farColor: String(get('FarColor') ?? '#7c4a10'),
    widthPct: Number(get('WidthPct') ?? 0.13),
    opacity: Number(get('Opacity') ?? 1),
    vaShow: get('VaShow') === true,
    vaColor: String(get('VaColor') ?? '#8ab4ff'),
    vaPercent: Number(get('VaPercent') ?? 0.7),
    volFilterOn: get('VolFilterOn') === true,
    volThreshold: Number(get('VolThreshold') ?? 0),
    range: get('Range') === true,
    start: String(get('Start') ?? ''),
    end: String(get('End') ?? ''),
  };
}

export interface CumulativeInputs {
  settings: WorkstationSettings;
  sessions: readonly TradingDay[];
  base: Partial<ZevirovConfig>;
  tickSize: number;
  tickMult: number;
  composite: boolean;
}

function sideProfile(inp: CumulativeInputs, prefix: string, dock: string): SideProfile | null {
  const f = family(inp.settings as unknown as Record<string, unknown>, prefix);
  const cum = cumulativeZevirov({
    sets: inp.settings.zevirovSets,
    fromSetIds: f.fromSets,
    sessions: inp.sessions,
    range: f.range ? { start: f.start, end: f.end } : null,
    days: f.days,
    baseCfg: inp.base,
    tickMult: inp.tickMult,
    vaPercent: f.vaPercent,
    sessionZone: SESSION_ZONE,
    tickSize: inp.tickSize,
  });
  return toSideZevirov(cum, {
    priceStep: inp.tickSize * inp.tickMult,
    widthPct: f.widthPct,
    dock,
    nearColor: f.nearColor,
    farColor: f.farColor,
    opacity: f.opacity,
    vaShow: f.vaShow,
    vaColor: f.vaColor,
    volFilterOn: f.volFilterOn,
    volThreshold: f.volThreshold,
  });
}

/** The first and second cumulative side profiles of the view, or null when off. */
export function cumulativeSides(inp: CumulativeInputs): [SideProfile | null, SideProfile | null] {
  const first = inp.composite ? 'ccum' : 'cum';
  const s = inp.settings as unknown as Record<string, unknown>;
  if (s[`${first}On`] !== true) return [null, null];
  const dock = s[`${first}Dock`] === 'right' ? 'right' : 'left';
  const second = `${first}2`;
  return [
    sideProfile(inp, first, dock),
    s[`${second}On`] === true ? sideProfile(inp, second, dock === 'left' ? 'right' : 'left') : null,
  ];
}
