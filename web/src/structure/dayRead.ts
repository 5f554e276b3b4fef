// The day read: one session profile (and optionally the prior) turned into the day type, open
// and close reads, bias, structures, reference levels and the scenarios of the day's state.
import type { Zevirov } from '../zevirov/types';
import {
  chopZone,
  chopZoneState,
  classifyOpen,
  openDisplay,
  type ChopZoneState,
  type GapClock,
} from './opening';
import { EPS, goodExcessAbove, goodExcessBelow, isNum, pointsText } from './rows';
import { pbVoided, rowPriceOf, tailsAndPoorExtremes, valueMigration } from './shape';
import { findSinglePrintSets, freshnessOfSets, type SinglesFreshness } from './singles';
import { trendRotationState, type Phase, type StateOptions } from './trendState';

export type DayTag = 'pshape' | 'bshape' | 'balanced' | 'double' | 'neutral' | 'trend' | 'normal';
export type Tone = 'up' | 'down' | 'warn' | 'neutral' | 'live';

export interface DayReadOptions {
  precision?: number;
  prior?: Zevirov | null;
  nakedAbove?: readonly number[];
  nakedBelow?: readonly number[];
  onHigh?: number;
  onLow?: number;
  gap?: GapClock | null;
  openFramework?: 'tovrin' | 'traditional' | 'both' | string;
  developing?: boolean;
  singlesFreshTpo?: number;
  singlesRevertLetters?: number;
}

export interface Arm {
  direction: 'long' | 'short' | 'watch';
  crossAbove?: number;
  crossBelow?: number;
  target: number;
}

export interface Scenario {
  trigger: string;
  then: string;
  arm?: Arm;
}

export interface DayLevel {
  label: string;
  price: number;
  kind: string;
  note: string;
}

export interface DayFeatures {
  ibRatio: number;
  extUp: number;
  extDown: number;
  openFrac: number;
  closeFrac: number;
  pocFrac: number;
  vaFrac: number;
  bottomThirdShare: number;
  topThirdShare: number;
  poorHigh: boolean;
  poorLow: boolean;
  singleSets: number;
  pbVoided?: 'P' | 'b';
}

export interface DayRead {
  headline: string;
  summary: string;
  dayType: string;
  dayTypeTag: DayTag;
  dayTypeDir: 'up' | 'down';
  openType: string;
  closeLocation: string;
  developing: boolean;
  dayState: Phase;
  chopZone: { high: number; low: number; state: ChopZoneState; line: string } | null;
  gapClock: (GapClock & { line: string }) | null;
  openDisplay: string;
  valueMigration: string | null;
  bias: 'long' | 'short' | 'neutral';
  biasText: string;
  conviction: 'High' | 'Medium' | 'Low';
  features: DayFeatures;
  structures: { label: string; tone: Tone }[];
  levels: DayLevel[];
  scenarios: Scenario[];
  singlesFreshness: SinglesFreshness[];
}

/** The trend/rotation options of a profile. */
export function stateOptions(
  p: Pick<Zevirov, 'ibHigh' | 'ibLow'> & { config: Partial<Zevirov['config']> },
): StateOptions {
  const tickSize = p.config.tickSize ?? 0.25;
  return {
    rowHeight: tickSize * (p.config.ticksPerLevel ?? 1),
    ibHigh: p.ibHigh,
    ibLow: p.ibLow,
    ibPeriods: p.config.initialBalancePeriods || 2,
    tickSize,
  };
}

function dayTypeOf(
  f: DayFeatures,
  c: {
    p: boolean;
    pVoid: boolean;
    b: boolean;
    bVoid: boolean;
    dist: boolean;
    ibWidth: number;
    middle: number;
  },
): { text: string; tag: DayTag; dir: 'up' | 'down' } {
  const dir = f.extUp >= f.extDown ? 'up' : 'down';
  if (c.p && !c.pVoid) return { text: 'P-shape (short-covering)', tag: 'pshape', dir };
  if (c.b && !c.bVoid) return { text: 'b-shape (liquidation)', tag: 'bshape', dir };
  if (((c.p && c.pVoid) || (c.b && c.bVoid)) && !c.dist) return { text: 'Balance Day', tag: 'balanced', dir };
  if (c.dist) {
    const n = f.singleSets;
    const elongated = f.ibRatio < 0.5;
    let text: string;
    if (n <= 2) text = `${n === 1 ? 'Double' : 'Triple'}-distribution day${elongated ? ' (elongated)' : ''}`;
    else text = `Multi-distribution day (${n} single-print sets${elongated ? ', elongated' : ''})`;
    return { text, tag: 'double', dir };
  }
  const q = 0.25 * c.ibWidth;
  if (f.extUp <= q && f.extDown <= q) return { text: 'Neutral day (held the IB)', tag: 'neutral', dir };
  if (
    (f.extUp > q && f.extDown > q) ||
    Math.abs(f.closeFrac - f.openFrac) <= 0.15 ||
    (f.pocFrac >= 0.4 && f.pocFrac <= 0.6 && c.middle >= 0.45)
  )
    return { text: 'Balance Day', tag: 'balanced', dir };
  if (f.ibRatio < 0.5) return { text: `Range-Extension (${dir})`, tag: 'trend', dir };
  return { text: `Normal-variation (${dir === 'up' ? 'upward' : 'downward'} lean)`, tag: 'normal', dir };
}

const FIXED: ((x: number) => string)[] = [];

/** A price printer for `d` decimals, made once per precision. */
function fixedOf(d: number): (x: number) => string {
  return (FIXED[d] ??= (x: number) => x.toFixed(d));
}

function closeLocationOf(p: Zevirov, closeFrac: number, developing: boolean): string {
  const words = developing
    ? [
        'Trading near the high',
        'Trading in the upper third',
        'Trading near the low',
        'Trading in the lower third',
        'Trading mid-range',
      ]
    : [
        'Closed on the high',
        'Closed in the upper third',
        'Closed on the low',
        'Closed in the lower third',
        'Closed mid-range',
      ];
  const i = closeFrac >= 0.85 ? 0 : closeFrac >= 0.66 ? 1 : closeFrac <= 0.15 ? 2 : closeFrac <= 0.33 ? 3 : 4;
  const value = p.close > p.vah ? ' (above value)' : p.close < p.val ? ' (below value)' : ' (inside value)';
  return `${words[i]}${value}${developing ? ', so far' : ''}`;
}

const LEVEL_NOTES: Record<'poc' | 'vah' | 'val', Record<Phase, string>> = {
  poc: {
    rotational: 'Fair-value magnet',
    trend: 'Matters after cessation, not a reference while trending',
    ib: 'Matters after cessation; momentum first',
  },
  vah: {
    rotational: 'Value high: rejection vs breakout',
    trend: 'Value high; a reference in the path, not a reversal, while trending',
    ib: 'Value high; waits on the IB break',
  },
  val: {
    rotational: 'Value low: rejection vs breakdown',
    trend: 'Value low; a reference in the path, not a reversal, while trending',
    ib: 'Value low; waits on the IB break',
  },
};

function times(n: number): string {
  return n > 1 ? ` ×${n}` : '';
}

function ascending(a: number, b: number): number {
  return a - b;
}

function descending(a: number, b: number): number {
  return b - a;
}

function gapLine(g: GapClock, d: number): string {
  const fx = (x: number) => x.toFixed(d);
  switch (g.phase) {
    case 'unfilled':
      return `Gap ${g.dir} ${fx(g.gapPts)} pts, unfilled (fill level ${fx(g.fillLevel)}): gap-and-go if it survives the IB.`;
    case 'go':
      return `Gap-and-go: the gap ${g.dir} survived the IB unfilled.`;
    case 'filling':
      return `Gap ${g.dir} filled: ${g.insideMinutes} ${g.insideMinutes === 1 ? 'minute' : 'minutes'} inside yesterday's range; back through the open inside 30 reads gap-fill-and-go.`;
    case 'fill-and-go':
      return `Gap-fill-and-go: filled, under 30 minutes inside, and back through the open ${g.dir === 'up' ? 'upward' : 'downward'}.`;
    default:
      return 'Gap-and-chop: filled and stayed inside; the open reads as chop.';
  }
}

export function classifyDay(p: Zevirov, o: DayReadOptions = {}): DayRead {
  const precision = o.precision ?? 2;
  // Prices print through one helper; kept to a plain function of this call's precision.
  const fx = fixedOf(precision);
  const developing = !!o.developing;
  const prior = o.prior && o.prior.levels.length > 0 ? o.prior : null;
  const range = p.rangeHigh - p.rangeLow || 1;
  const ibWidth = Math.max(0, p.ibHigh - p.ibLow);
  const tickSize = p.config.tickSize ?? 0.25;
  const row = rowPriceOf(p.config);

  let bottom = 0;
  let top = 0;
  let total = 0;
  for (const l of p.levels) {
    const pos = (l.price - p.rangeLow) / range;
    total += l.tpoCount;
    // With slack: on a 0.1 tick, (60.2 − 60.1) ÷ 0.3 comes out just over a third in floats.
    if (pos <= 1 / 3 + EPS) bottom += l.tpoCount;
    if (pos >= 2 / 3 - EPS) top += l.tpoCount;
  }
  const bottomThirdShare = total > 0 ? bottom / total : 0;
  const topThirdShare = total > 0 ? top / total : 0;
  const middle = Math.max(0, 1 - bottomThirdShare - topThirdShare);

  const tails = tailsAndPoorExtremes(p);
  const sets = findSinglePrintSets(p.levels, p.poc);
  const freshness = freshnessOfSets(sets, p.periods, tickSize * Math.max(1, p.config.ticksPerLevel ?? 1), {
    freshTpo: o.singlesFreshTpo,
    revertLetters: o.singlesRevertLetters,
  });
  const features: DayFeatures = {
    ibRatio: ibWidth / range,
    extUp: p.rangeHigh - p.ibHigh,
    extDown: p.ibLow - p.rangeLow,
    openFrac: (p.open - p.rangeLow) / range,
    closeFrac: (p.close - p.rangeLow) / range,
    pocFrac: (p.poc - p.rangeLow) / range,
    vaFrac: Math.max(0, p.vah - p.val) / range,
    bottomThirdShare,
    topThirdShare,
    poorHigh: tails.poorHigh,
    poorLow: tails.poorLow,
    singleSets: sets.length,
  };

  let earlyLow = false;
  let earlyHigh = false;
  for (let k = 0; k < Math.min(3, p.periods.length); k++) {
    const q = p.periods[k];
    if (q.low <= p.rangeLow + row + EPS) earlyLow = true;
    if (q.high >= p.rangeHigh - row - EPS) earlyHigh = true;
  }
  const f = features;
  const pCand =
    sets.length < 2 &&
    f.openFrac <= 0.4 &&
    earlyLow &&
    bottomThirdShare <= 0.25 &&
    f.pocFrac >= 0.55 &&
    topThirdShare >= 0.45;
  const bCand =
    sets.length < 2 &&
    f.openFrac >= 0.6 &&
    earlyHigh &&
    topThirdShare <= 0.25 &&
    f.pocFrac <= 0.45 &&
    bottomThirdShare >= 0.45;
  const pVoid = pCand && pbVoided(p.periods, p.rangeHigh, p.rangeLow, range, row, 'P');
  const bVoid = bCand && pbVoided(p.periods, p.rangeHigh, p.rangeLow, range, row, 'b');
  if (pVoid) f.pbVoided = 'P';
  else if (bVoid) f.pbVoided = 'b';
  const dist = sets.length >= 1 && !developing;
  const day = dayTypeOf(f, { p: pCand, pVoid, b: bCand, bVoid, dist, ibWidth, middle });

  const openType = classifyOpen(p, f.openFrac, f.closeFrac);
  const closeLocation = closeLocationOf(p, f.closeFrac, developing);
  const migration = prior ? valueMigration(p, prior) : null;

  let score = 0;
  const sign = day.dir === 'up' ? 1 : -1;
  if (day.tag === 'trend') score += 2 * sign;
  if (day.tag === 'normal') score += 0.8 * sign;
  if (day.tag === 'pshape') score += 0.5;
  if (day.tag === 'bshape') score -= 0.5;
  score += (f.closeFrac - 0.5) * 2;
  if (p.close > p.poc) score += 0.5;
  else if (p.close < p.poc) score -= 0.5;
  if (openType.includes('up')) score += 0.8;
  else if (openType.includes('down')) score -= 0.8;
  if (migration?.id === 'higher' || migration?.id === 'overlap-higher') score += 1;
  if (migration?.id === 'lower' || migration?.id === 'overlap-lower') score -= 1;
  const bias = score > 1.2 ? 'long' : score < -1.2 ? 'short' : 'neutral';
  const abs = Math.abs(score);
  let conviction: DayRead['conviction'] = abs > 2.5 ? 'High' : abs > 1.2 ? 'Medium' : 'Low';
  if (day.tag === 'balanced' || day.tag === 'neutral') conviction = conviction === 'High' ? 'Medium' : 'Low';
  const biasText =
    bias === 'long'
      ? `Lean long while price holds above ${fx(p.val)} (VAL).`
      : bias === 'short'
        ? `Lean short while price stays below ${fx(p.vah)} (VAH).`
        : `Two-sided: rejection at the value-area edges, rotating back toward POC ${fx(p.poc)}.`;

  const opts = stateOptions(p);
  const state = trendRotationState(p.periods, opts);
  const phase = state.phase;

  const structures: DayRead['structures'] = [];
  if (tails.lowSingles >= 2) structures.push({ label: 'Buying tail', tone: 'up' });
  else if (tails.poorLow) structures.push({ label: 'Poor low', tone: 'warn' });
  if (tails.highSingles >= 2) structures.push({ label: 'Selling tail', tone: 'down' });
  else if (tails.poorHigh) structures.push({ label: 'Poor high', tone: 'warn' });
  // Each set counts on one side only: by its anchor, or at the close by its direction.
  let above = 0;
  let below = 0;
  for (const s of sets) {
    if (s.anchor > p.close + EPS || (s.anchor >= p.close - EPS && s.dir === 'up')) above++;
    else below++;
  }
  if (above > 0) structures.push({ label: `Unfilled single prints above${times(above)}`, tone: 'warn' });
  if (below > 0) structures.push({ label: `Unfilled single prints below${times(below)}`, tone: 'warn' });
  const nakedUp = (o.nakedAbove ?? []).filter(isNum).sort(ascending);
  const nakedDown = (o.nakedBelow ?? []).filter(isNum).sort(descending);
  if (phase === 'trend' && state.dir === 'up' && nakedUp.length > 0)
    structures.push({
      label: `Naked POC ${pointsText(nakedUp[0] - p.close)} above (${fx(nakedUp[0])})`,
      tone: 'up',
    });
  if (phase === 'trend' && state.dir === 'down' && nakedDown.length > 0)
    structures.push({
      label: `Naked POC ${pointsText(nakedDown[0] - p.close)} below (${fx(nakedDown[0])})`,
      tone: 'down',
    });
  if (p.close > p.vah) structures.push({ label: 'Closed above value', tone: 'up' });
  else if (p.close < p.val) structures.push({ label: 'Closed below value', tone: 'down' });

  let zone: DayRead['chopZone'] = null;
  if (prior) {
    const z = chopZone({
      open: p.open,
      prevHigh: prior.rangeHigh,
      prevLow: prior.rangeLow,
      onHigh: o.onHigh,
      onLow: o.onLow,
    });
    if (z) {
      const st = chopZoneState(z, p.close, p.periods.length > (opts.ibPeriods ?? 2));
      const span = `${fx(z.low)}–${fx(z.high)}`;
      const line =
        st === 'active'
          ? `Chop zone ${span}: opened inside yesterday's range.`
          : st === 'outside'
            ? `Outside the chop zone ${span}: back inside resumes it; the zone is over once the IB completes.`
            : '';
      zone = { ...z, state: st, line };
    }
  }
  const gap = o.gap ? { ...o.gap, line: gapLine(o.gap, precision) } : null;

  const defaultText =
    prior && isNum(p.open)
      ? openDisplay({
          gap,
          open: p.open,
          prevHigh: prior.rangeHigh,
          prevLow: prior.rangeLow,
          tick: tickSize,
          insideZone: zone !== null,
        })
      : null;
  const framework = o.openFramework ?? 'tovrin';
  const shownOpen =
    framework === 'traditional'
      ? openType
      : framework === 'both'
        ? defaultText
          ? `${defaultText} · Traditional: ${openType}`
          : openType
        : (defaultText ?? openType);

  const levels: DayLevel[] = [
    { label: 'POC', price: p.poc, kind: 'poc', note: LEVEL_NOTES.poc[phase] },
    { label: 'VAH', price: p.vah, kind: 'vah', note: LEVEL_NOTES.vah[phase] },
    { label: 'VAL', price: p.val, kind: 'val', note: LEVEL_NOTES.val[phase] },
  ];
  if (isNum(p.vwap))
    levels.push({ label: 'VWAP', price: p.vwap, kind: 'vwap', note: 'Mean / institutional ref' });
  if (isNum(p.ibHigh))
    levels.push({ label: 'IB high', price: p.ibHigh, kind: 'ibh', note: 'Initial-balance high' });
  if (isNum(p.ibLow))
    levels.push({ label: 'IB low', price: p.ibLow, kind: 'ibl', note: 'Initial-balance low' });
  for (const x of nakedUp.slice(0, 2))
    levels.push({
      label: 'Naked POC',
      price: x,
      kind: 'naked',
      note: 'Untested POC above (unfilled magnet)',
    });
  for (const x of nakedDown.slice(0, 2))
    levels.push({
      label: 'Naked POC',
      price: x,
      kind: 'naked',
      note: 'Untested POC below (unfilled magnet)',
    });
  if (prior)
    levels.push({ label: 'Prior close', price: prior.close, kind: 'prior', note: 'Yesterday’s settlement' });

  const upRef = nakedUp.length > 0 ? nakedUp[0] : p.rangeHigh;
  const downRef = nakedDown.length > 0 ? nakedDown[0] : p.rangeLow;
  const upSuffix = nakedUp.length > 0 ? `; next reference ${fx(upRef)}` : '';
  const downSuffix = nakedDown.length > 0 ? `; next reference ${fx(downRef)}` : '';
  const scenarios: Scenario[] = [];
  if (phase === 'ib') {
    const hasHigh = isNum(p.ibHigh);
    const hasLow = isNum(p.ibLow);
    const exUp = hasHigh ? goodExcessAbove(p.ibHigh, opts) : NaN;
    const exDown = hasLow ? goodExcessBelow(p.ibLow, opts) : NaN;
    scenarios.push({
      trigger: hasHigh
        ? `Good excess above the IB high ${fx(p.ibHigh)} (${fx(exUp)})`
        : `Above the opening range high ${fx(p.rangeHigh)}`,
      then: `trend up begins (first iteration)${upSuffix}`,
      ...(hasHigh ? { arm: { direction: 'long', crossAbove: exUp, target: upRef } as Arm } : {}),
    });
    scenarios.push({
      trigger: hasLow
        ? `Good excess below the IB low ${fx(p.ibLow)} (${fx(exDown)})`
        : `Below the opening range low ${fx(p.rangeLow)}`,
      then: `trend down begins (first iteration)${downSuffix}`,
      ...(hasLow ? { arm: { direction: 'short', crossBelow: exDown, target: downRef } as Arm } : {}),
    });
    scenarios.push({
      trigger: 'Inside the IB',
      then: 'nothing official yet; the first hour sets the reference',
    });
  } else if (phase === 'trend') {
    const up = state.dir === 'up';
    const two = fx(2 * row);
    const ref = up ? upRef : downRef;
    const second = up ? (nakedUp[1] ?? p.rangeHigh) : (nakedDown[1] ?? p.rangeLow);
    scenarios.push({
      trigger: up
        ? 'Pullbacks stay inside two letters of the prior period low'
        : 'Bounces stay inside two letters of the prior period high',
      then: up
        ? `trend up intact${upSuffix.replace('; next reference', '; next reference above')}`
        : `trend down intact${downSuffix.replace('; next reference', '; next reference below')}`,
    });
    scenarios.push({
      trigger: `Two letters (${two}) through a prior period ${up ? 'low' : 'high'}`,
      then: 'cessation: the trend ends and the rotational range is set',
    });
    scenarios.push({
      trigger: `Through ${fx(ref)}`,
      then: `momentum extends; the next reference ${up ? 'above' : 'below'} takes over`,
      arm: up
        ? { direction: 'long', crossAbove: ref, target: second }
        : { direction: 'short', crossBelow: ref, target: second },
    });
  } else {
    scenarios.push({
      trigger: `Above VAH ${fx(p.vah)}`,
      then: `acceptance opens the ${fx(upRef)} area`,
      arm: { direction: 'long', crossAbove: p.vah, target: upRef },
    });
    scenarios.push({
      trigger: 'Back inside value',
      then: `rotation toward POC ${fx(p.poc)}`,
      arm: { direction: 'watch', crossBelow: p.vah, target: p.poc },
    });
    scenarios.push({
      trigger: `Below VAL ${fx(p.val)}`,
      then: `a failed auction opens ${fx(downRef)} below`,
      arm: { direction: 'short', crossBelow: p.val, target: downRef },
    });
  }

  const summaryOpen = framework === 'traditional' ? openType : (defaultText ?? openType);
  const summary =
    `${summaryOpen} into a ${day.text} session; ${closeLocation.toLowerCase()}. ` +
    (migration ? `${migration.text} vs prior. ` : '') +
    biasText;

  return {
    headline: day.text,
    summary,
    dayType: day.text,
    dayTypeTag: day.tag,
    dayTypeDir: day.dir,
    openType,
    closeLocation,
    developing,
    dayState: phase,
    chopZone: zone,
    gapClock: gap,
    openDisplay: shownOpen,
    valueMigration: migration?.text ?? null,
    bias,
    biasText,
    conviction,
    features: f,
    structures,
    levels,
    scenarios,
    singlesFreshness: freshness,
  };
}
