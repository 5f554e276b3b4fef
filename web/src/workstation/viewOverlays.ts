// Lines, areas and side profiles the chart draws over the view profiles: the prior day's, week's
// and month's levels, the balance areas, the IB extension cone and the cumulative volume profiles
// docked at the plot's edges.
import { useMemo } from 'react';
import {
  balanceSentence,
  balanceShortText,
  balanceState,
  bracketOverlays,
  bracketStats,
  buildBrackets,
  coneSample,
  coneWindow,
  ibCone,
  ibExtensionQuantiles,
  ibStatsRows,
  type BalanceSession,
  type BalanceState,
  type BracketBuild,
  type BracketStats,
  type ConeGroup,
  type IbExtensionCone,
} from '../structure';
import { cumulativeZevirov, toSideZevirov } from '../zevirov/cumulative';
import { priorPeriodLevels, type PriorKind, type PriorLevel } from '../zevirov/priorLevels';
import type { TradingDay, Zevirov, ZevirovConfig } from '../zevirov/types';
import { modeColor, parseColor } from '../zevirov-chart/colors';
import type { SideProfile } from '../zevirov-chart/painter';
import type { BalanceArea, BalanceStyle } from '../zevirov-chart/painter/types';
import type { ChartTheme } from '../zevirov-chart/themes';
import { shortDateText } from './constants';
import type { ChartReference } from '../zevirov-chart/component/hover';
import type { ZevirovSet } from './constants';
import type { ViewDayGroup, ViewProfiles } from './viewProfiles';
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

const PRIOR_LINE_FIELDS = [
  'priorLevelsOn',
  'priorLevelSet',
  'priorCrossed',
  'priorLineWidth',
  'priorSetId',
  'priorSetKinds',
  'refLineColors',
  'zevirovSets',
] as const satisfies readonly (keyof WorkstationSettings)[];

export type PriorLineSettings = Pick<
  WorkstationSettings,
  Exclude<(typeof PRIOR_LINE_FIELDS)[number], 'zevirovSets'>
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
const lastPriorLines = new WeakMap<
  readonly ViewDayGroup[],
  { priorProfiles: LevelSource; s: PriorLineSettings; out: PriorLine[] }
>();

/**
 * The prior-period lines. Asked again with the same profiles and day groups and the same values
 * in the settings it reads, it answers the same list.
 */
export function priorLevelLines(
  priorProfiles: LevelSource,
  groups: readonly ViewDayGroup[],
  s: PriorLineSettings,
): PriorLine[] {
  const last = lastPriorLines.get(groups);
  if (last && last.priorProfiles === priorProfiles && PRIOR_LINE_FIELDS.every((k) => last.s[k] === s[k]))
    return last.out;
  const out = priorLinesOf(priorProfiles, groups, s);
  lastPriorLines.set(groups, { priorProfiles, s, out });
  return out;
}

function priorLinesOf(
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

/** The active or the newest closed balance area, as the drawer shows it. */
export interface DrawerBalanceArea {
  areaLow: number;
  areaHigh: number;
  rangeLow: number;
  rangeHigh: number;
}

export interface BalanceRead {
  build: BracketBuild;
  state: BalanceState;
  /** The balance strip's text; empty without a balance area or an initiative off one. */
  text: string;
  sentence: string;
  stats: BracketStats;
  /** What the chart's balance overlay draws (dates M/D/YY, closed areas ranked from the newest). */
  areas: BalanceArea[];
  drawer: { current: DrawerBalanceArea | null; previous: DrawerBalanceArea | null };
}

export interface BalanceInputs {
  /** The view's day profiles, oldest first, beside the sessions they were built from. */
  profiles: readonly Zevirov[];
  sessions: readonly { key: string }[];
  /** The newest session is still trading: it is left out of the areas. */
  developing: boolean;
  price: number | null;
  tickSize: number;
  ticksPerRow: number;
  precision: number;
  bmShow: string;
}

function drawerArea(b: BracketBuild['brackets'][number] | undefined | null): DrawerBalanceArea | null {
  return b
    ? { areaLow: b.valueLow, areaHigh: b.valueHigh, rangeLow: b.priceLow, rangeHigh: b.priceHigh }
    : null;
}

/** The balance areas of the completed sessions and where the price stands against them. */
export function balanceRead(inp: BalanceInputs): BalanceRead {
  const upTo = inp.developing ? inp.profiles.length - 1 : inp.profiles.length;
  const sessions: BalanceSession[] = [];
  for (let i = 0; i < upTo; i++) {
    const p = inp.profiles[i];
    if (p.levels.length === 0) continue;
    const key = inp.sessions[i]?.key ?? '';
    sessions.push({
      day: shortDateText(key),
      vah: p.vah,
      val: p.val,
      high: p.rangeHigh,
      low: p.rangeLow,
      close: p.close,
    });
  }
  const settings = { letterSize: inp.tickSize * Math.max(1, inp.ticksPerRow) };
  const build = buildBrackets(sessions, settings);
  let price = inp.price ?? NaN;
  if (!Number.isFinite(price)) {
    for (let i = inp.profiles.length - 1; i >= 0; i--) {
      if (inp.profiles[i].levels.length > 0) {
        price = inp.profiles[i].close;
        break;
      }
    }
  }
  const state = balanceState(build, inp.developing, price);
  const fmt = (x: number) => x.toFixed(inp.precision);
  const closed = build.brackets.filter((b) => b !== build.active);
  return {
    build,
    state,
    text: balanceShortText(state, fmt),
    sentence: balanceSentence(state, fmt),
    stats: bracketStats(sessions, settings),
    areas: bracketOverlays(build, inp.bmShow).map((o) => ({
      id: o.id,
      dates: o.days,
      valueLow: o.valueLow,
      valueHigh: o.valueHigh,
      priceLow: o.priceLow,
      priceHigh: o.priceHigh,
      active: o.active,
      closedRank: o.closedRank ?? undefined,
      topTestDates: o.topTests,
      bottomTestDates: o.bottomTests,
    })),
    drawer: { current: drawerArea(build.active), previous: drawerArea(closed[closed.length - 1]) },
  };
}

type BalanceStyleSettings = Pick<
  WorkstationSettings,
  | 'chartMode'
  | 'bmFillColor'
  | 'bmEdgeColor'
  | 'bmRangeColor'
  | 'bmFillOpacity'
  | 'bmEdgeWidth'
  | 'bmRangeWidth'
  | 'bmFade'
>;

/** The overlay's colours for the chart mode (empty = the theme's muted text), widths and fade. */
export function balanceStyleOf(s: BalanceStyleSettings, theme: Pick<ChartTheme, 'textMuted'>): BalanceStyle {
  const color = (c: string) => (c && parseColor(c) ? modeColor(c, s.chartMode) : theme.textMuted);
  return {
    fillColor: color(s.bmFillColor),
    fillOpacity: s.bmFillOpacity,
    edgeColor: color(s.bmEdgeColor),
    edgeWidth: s.bmEdgeWidth,
    rangeColor: color(s.bmRangeColor),
    rangeWidth: s.bmRangeWidth,
    fade: s.bmFade,
  };
}

type ConeSettings = Pick<
  WorkstationSettings,
  | 'chartMode'
  | 'ibConeMode'
  | 'ibConeDays'
  | 'ibZoneUpColor'
  | 'ibZoneDownColor'
  | 'ibZoneFillOpacity'
  | 'ibZoneLineWidth'
>;

/**
 * The IB extension cone on the newest session of the day groups, with the IB-day counts of its
 * sample; null until 8 earlier sessions with a completed IB and the newest one's IB exist.
 */
export function ibConeOverlay(
  groups: readonly ConeGroup<Zevirov>[],
  s: ConeSettings,
): IbExtensionCone<Zevirov> | null {
  const found = coneSample(groups);
  if (!found) return null;
  const sample = coneWindow(found.sample, s);
  const color = (c: string | null) => (c && parseColor(c) ? modeColor(c, s.chartMode) : null);
  const cone = ibCone(found.target, ibExtensionQuantiles([...sample, found.target]), {
    fillColorUp: color(s.ibZoneUpColor),
    fillColorDown: color(s.ibZoneDownColor),
    fillOpacity: s.ibZoneFillOpacity,
    lineWidth: s.ibZoneLineWidth,
    rows: ibStatsRows(sample),
  });
  return cone.available ? cone : null;
}

export interface ChartOverlays {
  balance: BalanceRead;
  balanceStyle: BalanceStyle;
  /** The balance areas the chart draws, when its overlay is on in the multi view. */
  balanceAreas: BalanceArea[] | undefined;
  /** The strip's text when the strip is on outside the composite view. */
  balanceText: string | null;
  cone: IbExtensionCone<Zevirov> | null;
}

/** The balance read and the IB extension cone of one chart, and what of them the chart draws. */
export function useChartOverlays(
  view: Pick<ViewProfiles, 'profiles' | 'chartSessions' | 'dayGroups'>,
  settings: WorkstationSettings,
  theme: Pick<ChartTheme, 'textMuted'>,
  livePrice: number | null,
): ChartOverlays {
  const composite = settings.view === 'composite';
  const developing = livePrice !== null;
  const newest = view.profiles[view.profiles.length - 1];
  const tickSize = newest?.config.tickSize ?? 0.25;
  const ticksPerRow = newest?.config.ticksPerLevel ?? 1;
  const precision = newest?.config.pricePrecision ?? 2;
  const balance = useMemo(
    () =>
      balanceRead({
        profiles: view.profiles,
        sessions: view.chartSessions,
        developing,
        price: livePrice,
        tickSize,
        ticksPerRow,
        precision,
        bmShow: settings.bmShow,
      }),
    [
      view.profiles,
      view.chartSessions,
      developing,
      livePrice,
      tickSize,
      ticksPerRow,
      precision,
      settings.bmShow,
    ],
  );
  const balanceStyle = useMemo(
    () => balanceStyleOf(settings, theme),
    [
      settings.chartMode,
      settings.bmFillColor,
      settings.bmEdgeColor,
      settings.bmRangeColor,
      settings.bmFillOpacity,
      settings.bmEdgeWidth,
      settings.bmRangeWidth,
      settings.bmFade,
      theme.textMuted,
    ],
  );
  const coneOn = settings.ibConeOn && !composite;
  const cone = useMemo(
    () => (coneOn ? ibConeOverlay(view.dayGroups, settings) : null),
    [
      coneOn,
      view.dayGroups,
      settings.chartMode,
      settings.ibConeMode,
      settings.ibConeDays,
      settings.ibZoneUpColor,
      settings.ibZoneDownColor,
      settings.ibZoneFillOpacity,
      settings.ibZoneLineWidth,
    ],
  );
  return {
    balance,
    balanceStyle,
    balanceAreas:
      !composite && settings.balanceOverlayOn && balance.areas.length > 0 ? balance.areas : undefined,
    balanceText: !composite && settings.balanceStripOn && balance.text ? balance.text : null,
    cone,
  };
}
