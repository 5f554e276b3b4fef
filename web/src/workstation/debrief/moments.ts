// The moments of a closed session worth a read (the open resolving, the initial balance, trades
// through prior references, cessations, breakouts, spikes, liquidation halts), how they rank,
// what the market did after each, and how a read grades against it.
import {
  chopZone,
  classifyDay,
  closingSpike,
  gapClock,
  liquidationLegs,
  openDisplay,
  trendRotationState,
  type DayRead,
  type LiqKnobs,
} from '../../structure';
import { gridOf, rowOf } from '../../structure/rows';
import { buildZevirov } from '../../zevirov/cellPass';
import type { Bar, Zevirov, ZevirovConfig } from '../../zevirov/types';

const MINUTE = 60_000;

export type MomentKind =
  | 'open-resolved'
  | 'ib-complete'
  | 'prior-va-breach-up'
  | 'prior-va-breach-down'
  | 'poor-repair-high'
  | 'poor-repair-low'
  | 'otf-break'
  | 'poor-formed-high'
  | 'poor-formed-low'
  | 'open-recovery-up'
  | 'open-recovery-down'
  | 'ib-breakout-up'
  | 'ib-breakout-down'
  | 'late-spike-up'
  | 'late-spike-down'
  | 'liquidation-break'
  | 'short-covering-rally';

export interface DebriefMoment {
  at: number;
  kind: MomentKind;
  title: string;
  price: number;
}

export type Call = 'up' | 'down' | 'flat';
export type Answer = Call | 'pass';
export type Score = 'right' | 'wrong' | 'pass';

export interface GradedMoment {
  at: number;
  kind: MomentKind;
  title: string;
  call: Answer;
  actual: Call;
  score: Score;
}

export type OpenFramework = 'tovrin' | 'traditional' | 'both';

export const momentSettings = {
  momentsN: 3,
  minSpacingMin: 45,
  followMin: 60,
  excursionWeight: 3,
  kindWeight: {
    'open-resolved': 2,
    'ib-complete': 1,
    'prior-va-breach-up': 1,
    'prior-va-breach-down': 1,
    'poor-repair-high': 2,
    'poor-repair-low': 2,
    'otf-break': 3,
    'poor-formed-high': 2,
    'poor-formed-low': 2,
    'open-recovery-up': 2,
    'open-recovery-down': 2,
    'ib-breakout-up': 3,
    'ib-breakout-down': 3,
    'late-spike-up': 2,
    'late-spike-down': 2,
    'liquidation-break': 3,
    'short-covering-rally': 3,
  } satisfies Record<MomentKind, number>,
};

const FROM_HERE = 'Your read from here?';
export const MOMENT_PROMPTS: Record<MomentKind, string> = {
  'open-resolved': `The open just resolved. ${FROM_HERE}`,
  'ib-complete': `The initial balance is set. ${FROM_HERE}`,
  'prior-va-breach-up': `First trade through the prior value high. ${FROM_HERE}`,
  'prior-va-breach-down': `First trade through the prior value low. ${FROM_HERE}`,
  'poor-repair-high': `The prior poor high just repaired. ${FROM_HERE}`,
  'poor-repair-low': `The prior poor low just repaired. ${FROM_HERE}`,
  'otf-break': `Trend cessation just printed. ${FROM_HERE}`,
  'poor-formed-high': `A poor high just formed. ${FROM_HERE}`,
  'poor-formed-low': `A poor low just formed. ${FROM_HERE}`,
  'open-recovery-up': `Recovery through the open just printed. ${FROM_HERE}`,
  'open-recovery-down': `Recovery through the open just printed. ${FROM_HERE}`,
  'ib-breakout-up': `The initial balance just broke. ${FROM_HERE}`,
  'ib-breakout-down': `The initial balance just broke. ${FROM_HERE}`,
  'late-spike-up': 'The market just started a spike. Your read into the close?',
  'late-spike-down': 'The market just started a spike. Your read into the close?',
  'liquidation-break': `The liquidation break just halted. ${FROM_HERE}`,
  'short-covering-rally': `The short-covering rally just halted. ${FROM_HERE}`,
};

const TWO_SIDED_REPAIR = 'Two sided after the repair';
const SPIKE_STALL = 'It stalls here: two sided into the close';
const STALL = 'It stalls here: two sided';
const OPEN_CROSS = 'It keeps crossing the open: two sided';
const EDGE_STALL = 'It stalls at the edge: two sided';
/** The answer texts of a kind, in the order up, down, flat. */
export const MOMENT_CHOICES: Record<MomentKind, readonly [string, string, string]> = {
  'open-resolved': [
    'Higher: the opening direction holds',
    'Lower: the open fades',
    'Two sided: rotation from here',
  ],
  'ib-complete': ['Range extends higher', 'Range extends lower', 'It stays inside the balance'],
  'prior-va-breach-up': [
    'Acceptance: it holds above',
    'Rejection: back inside value',
    "Chop around the previous day's value area high",
  ],
  'prior-va-breach-down': [
    'Rejection: back inside value',
    'Acceptance: it holds below',
    "Chop around the previous day's value area low",
  ],
  'poor-repair-high': ['Continuation higher', 'The repair finishes it: lower', TWO_SIDED_REPAIR],
  'poor-repair-low': ['The repair finishes it: higher', 'Continuation lower', TWO_SIDED_REPAIR],
  'otf-break': ['Higher from here', 'Lower from here', 'Balance: the break starts rotation'],
  'poor-formed-high': [
    'Continuation: it trades on through',
    'The poor high holds: lower from here',
    'Two sided under the poor high',
  ],
  'poor-formed-low': [
    'The poor low holds: higher from here',
    'Continuation: it trades on through',
    'Two sided above the poor low',
  ],
  'open-recovery-up': [
    'Gap-fill-and-go holds: higher from here',
    'The recovery fails: back down through the open',
    OPEN_CROSS,
  ],
  'open-recovery-down': [
    'The recovery fails: back up through the open',
    'Gap-fill-and-go holds: lower from here',
    OPEN_CROSS,
  ],
  'ib-breakout-up': [
    'The break holds: higher from here',
    'Failed break: back inside the balance',
    EDGE_STALL,
  ],
  'ib-breakout-down': [
    'Failed break: back inside the balance',
    'The break holds: lower from here',
    EDGE_STALL,
  ],
  'late-spike-up': [
    'Spike: it closes in the new territory',
    'The poke fails: back inside into the close',
    SPIKE_STALL,
  ],
  'late-spike-down': [
    'The poke fails: back inside into the close',
    'Spike: it closes in the new territory',
    SPIKE_STALL,
  ],
  'liquidation-break': ['The turn: back toward the origin', 'New money selling: it keeps going', STALL],
  'short-covering-rally': ['The squeeze keeps going', 'The turn: back toward the origin', STALL],
};
export const PASS_TEXT = 'No opinion';

export interface MomentContext {
  priorVah?: number;
  priorVal?: number;
  priorHigh?: number;
  priorLow?: number;
  /** Only when the prior session had that poor reference. */
  priorPoorHigh?: number;
  priorPoorLow?: number;
  overnightHigh?: number;
  overnightLow?: number;
  openFramework?: OpenFramework | string;
  overnightBars?: readonly Bar[];
  liquidation?: Partial<LiqKnobs>;
}

const fin = (x: number | undefined): x is number => typeof x === 'number' && Number.isFinite(x);

/** The close of the last bar completed at `at` (start + 60 s ≤ at); NaN when none is. */
export function priceAt(bars: readonly Bar[], at: number): number {
  let lo = 0;
  let hi = bars.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (bars[mid].time + MINUTE <= at) lo = mid + 1;
    else hi = mid;
  }
  return lo > 0 ? bars[lo - 1].close : NaN;
}

/** The bars completed at `at`. */
export function completedBars(bars: readonly Bar[], at: number): readonly Bar[] {
  let n = 0;
  while (n < bars.length && bars[n].time + MINUTE <= at) n++;
  return n === bars.length ? bars : bars.slice(0, n);
}

export function frameworkOf(f: string | undefined): OpenFramework {
  return f === 'traditional' || f === 'both' ? f : 'tovrin';
}

function houseOpen(bars: readonly Bar[], p: Zevirov, ctx: MomentContext): string | null {
  if (!fin(ctx.priorHigh) || !fin(ctx.priorLow) || !fin(p.open)) return null;
  const gap = gapClock(bars, {
    open: p.open,
    prevHigh: ctx.priorHigh,
    prevLow: ctx.priorLow,
    tick: p.config.tickSize,
    ibPeriods: p.config.initialBalancePeriods || 2,
    periodMinutes: p.config.periodMinutes,
  });
  const zone = chopZone({
    open: p.open,
    prevHigh: ctx.priorHigh,
    prevLow: ctx.priorLow,
    onHigh: ctx.overnightHigh,
    onLow: ctx.overnightLow,
  });
  return openDisplay({
    gap,
    open: p.open,
    prevHigh: ctx.priorHigh,
    prevLow: ctx.priorLow,
    tick: p.config.tickSize,
    insideZone: zone !== null,
  });
}

/** Every candidate moment of the session, unranked, in no particular order. */
export function candidateMoments(
  bars: readonly Bar[],
  config: Partial<ZevirovConfig>,
  ctx: MomentContext = {},
  built?: Zevirov,
): DebriefMoment[] {
  const p = built ?? buildZevirov(bars, config);
  const P = p.periods.length;
  if (p.levels.length === 0 || P === 0) return [];
  const cfg = p.config;
  const prec = cfg.pricePrecision;
  const fx = (v: number) => v.toFixed(prec);
  const ib = cfg.initialBalancePeriods || 2;
  const periodMs = Math.max(1, cfg.periodMinutes) * MINUTE;
  const endOf = (j: number) => p.periods[j - 1].startTime + periodMs;
  const framework = frameworkOf(ctx.openFramework);
  const out: DebriefMoment[] = [];
  const push = (at: number, kind: MomentKind, title: string, price = priceAt(bars, at)) => {
    if (Number.isFinite(at) && Number.isFinite(price)) out.push({ at, kind, title, price });
  };

  // 1. The open resolved at the end of the second period.
  if (P >= 2) {
    const at = endOf(2);
    const sofar = completedBars(bars, at);
    const early = buildZevirov(sofar, cfg);
    if (early.levels.length > 0) {
      const openType = classifyDay(early, { precision: prec, developing: true }).openType;
      const house = framework !== 'traditional' ? houseOpen(sofar, early, ctx) : null;
      const title = house
        ? framework === 'both'
          ? `Open resolved: ${house} · Traditional: ${openType}`
          : `Open resolved: ${house}`
        : `Open resolved: ${openType}`;
      push(at, 'open-resolved', title);
    }
  }
  // 2. The initial balance set.
  if (P > ib && fin(p.ibHigh) && fin(p.ibLow))
    push(endOf(ib), 'ib-complete', `Initial balance set: ${fx(p.ibLow)} to ${fx(p.ibHigh)}`);
  // 3 and 4. First trades through prior references.
  const through = (level: number | undefined, up: boolean, kind: MomentKind, text: string) => {
    if (!fin(level)) return;
    const b = bars.find((x) => (up ? x.high >= level : x.low <= level));
    if (b) push(b.time + MINUTE, kind, `${text} ${fx(b.close)}`, b.close);
  };
  through(ctx.priorVah, true, 'prior-va-breach-up', 'Traded through prior value high');
  through(ctx.priorVal, false, 'prior-va-breach-down', 'Traded through prior value low');
  through(ctx.priorPoorHigh, true, 'poor-repair-high', 'Repaired the prior poor high');
  through(ctx.priorPoorLow, false, 'poor-repair-low', 'Repaired the prior poor low');

  // 5 and 6. Cessations and the first breakout of the initial balance.
  const tick = cfg.tickSize;
  const rowHeight = tick * Math.max(1, cfg.ticksPerLevel);
  const opts = { ibHigh: p.ibHigh, ibLow: p.ibLow, ibPeriods: ib, rowHeight, tickSize: tick };
  let breakout = false;
  for (let j = 2; j <= P; j++) {
    const s = trendRotationState(p.periods.slice(0, j), opts);
    if (s.ceasedBy && s.ceasedDir)
      push(endOf(j), 'otf-break', `Trend ${s.ceasedDir} cessation (${p.periods[j - 1].letter} period)`);
    const dir = s.dir ?? s.ceasedDir;
    if (!breakout && s.iteration === 1 && dir && fin(p.ibHigh) && fin(p.ibLow)) {
      breakout = true;
      const g = gridOf({ rowHeight, tickSize: tick });
      const trigger = dir === 'up' ? rowOf(p.ibHigh, g) + 2 : rowOf(p.ibLow, g) - 2;
      const from = p.periods[j - 1].startTime;
      const to = from + periodMs;
      const b = bars.find(
        (x) =>
          x.time >= from &&
          x.time < to &&
          (dir === 'up' ? rowOf(x.high, g) >= trigger : rowOf(x.low, g) <= trigger),
      );
      if (b)
        push(
          b.time + MINUTE,
          dir === 'up' ? 'ib-breakout-up' : 'ib-breakout-down',
          dir === 'up'
            ? `Initial balance broke up at ${fx(p.ibHigh)}`
            : `Initial balance broke down at ${fx(p.ibLow)}`,
          b.close,
        );
    }
  }
  // 7. Recovery through the open of a gap day.
  if (fin(ctx.priorHigh) && fin(ctx.priorLow)) {
    const g = gapClock(bars, {
      open: p.open,
      prevHigh: ctx.priorHigh,
      prevLow: ctx.priorLow,
      tick,
      ibPeriods: ib,
      periodMinutes: cfg.periodMinutes,
      sessionOver: true,
    });
    if (g && g.phase === 'fill-and-go' && g.confirmedAt !== null)
      push(
        g.confirmedAt,
        g.dir === 'up' ? 'open-recovery-up' : 'open-recovery-down',
        `Recovery through the open ${fx(p.open)} (gap ${g.dir})`,
      );
  }
  // 8. Poor extremes forming: the periods' highs and lows make each prefix's range and poor test.
  let hi = -Infinity;
  let lo = Infinity;
  let wasHigh = false;
  let wasLow = false;
  for (let j = 1; j <= P; j++) {
    hi = Math.max(hi, p.periods[j - 1].high);
    lo = Math.min(lo, p.periods[j - 1].low);
    let nearHigh = 0;
    let nearLow = 0;
    for (let k = 0; k < j; k++) {
      if (p.periods[k].high >= hi - rowHeight - 1e-9) nearHigh++;
      if (p.periods[k].low <= lo + rowHeight + 1e-9) nearLow++;
    }
    const poorHigh = nearHigh >= 2;
    const poorLow = nearLow >= 2;
    if (j >= 2) {
      const letter = p.periods[j - 1].letter;
      if (poorHigh && !wasHigh)
        push(endOf(j), 'poor-formed-high', `Poor high formed (${letter} period) at ${fx(hi)}`);
      if (poorLow && !wasLow)
        push(endOf(j), 'poor-formed-low', `Poor low formed (${letter} period) at ${fx(lo)}`);
    }
    wasHigh = poorHigh;
    wasLow = poorLow;
  }
  // 9. A spike after the cutoff an hour before the close.
  const spike = lateSpike(bars);
  if (spike)
    push(
      spike.startAt,
      spike.dir === 'up' ? 'late-spike-up' : 'late-spike-down',
      `New ${spike.dir === 'up' ? 'high' : 'low'} after 3 PM through ${fx(spike.base)}`,
    );
  // 10. Liquidation breaks and short-covering rallies, at their halts.
  for (const leg of liquidationLegs(bars, {
    rowHeight,
    overnightBars: ctx.overnightBars,
    knobs: ctx.liquidation,
  })) {
    const size = fx(leg.sizePts);
    const mins = Math.round(leg.minutes);
    push(
      leg.haltAt,
      leg.dir === 'down' ? 'liquidation-break' : 'short-covering-rally',
      leg.dir === 'down'
        ? `Liquidation break halted: ${size} points in ${mins} minutes`
        : `Short-covering rally halted: ${size} points in ${mins} minutes`,
    );
  }
  return out;
}

export function lateSpike(bars: readonly Bar[]) {
  if (bars.length === 0) return null;
  const cutoff = bars[bars.length - 1].time + MINUTE - 60 * MINUTE;
  return cutoff > bars[0].time ? closingSpike(bars, { cutoffMs: cutoff }) : null;
}

/** The largest move from the price within the hour after the moment, as a share of the range. */
export function excursion(
  bars: readonly Bar[],
  m: Pick<DebriefMoment, 'at' | 'price'>,
  range: number,
): number {
  if (!(range > 0)) return 0;
  const end = m.at + momentSettings.followMin * MINUTE;
  let hi = m.price;
  let lo = m.price;
  for (const b of bars) {
    if (b.time + MINUTE <= m.at || b.time >= end) continue;
    if (b.high > hi) hi = b.high;
    if (b.low < lo) lo = b.low;
  }
  return Math.max(hi - m.price, m.price - lo) / range;
}

/** The chosen moments: by rank (kind weight and excursion), spaced 45 minutes, at most three, in time order. */
export function rankMoments(
  moments: readonly DebriefMoment[],
  bars: readonly Bar[],
  range: number,
  rankOf: (m: DebriefMoment) => number = (m) =>
    momentSettings.kindWeight[m.kind] + momentSettings.excursionWeight * excursion(bars, m, range),
): DebriefMoment[] {
  const ranked = moments.map((m) => ({ m, r: rankOf(m) })).sort((a, b) => b.r - a.r || a.m.at - b.m.at);
  const taken: DebriefMoment[] = [];
  const spacing = momentSettings.minSpacingMin * MINUTE;
  for (const { m } of ranked) {
    if (taken.length >= momentSettings.momentsN) break;
    if (taken.some((t) => Math.abs(t.at - m.at) < spacing)) continue;
    taken.push(m);
  }
  return taken.sort((a, b) => a.at - b.at);
}

/** The moments of one session worth a read, in time order. */
export function findMoments(
  bars: readonly Bar[],
  config: Partial<ZevirovConfig>,
  ctx: MomentContext = {},
): DebriefMoment[] {
  const p = buildZevirov(bars, config);
  const all = candidateMoments(bars, config, ctx, p);
  return rankMoments(all, bars, p.rangeHigh - p.rangeLow);
}

export interface FollowThrough {
  maxUp: number;
  maxDown: number;
  closeDelta: number;
}

export function followThrough(bars: readonly Bar[], m: Pick<DebriefMoment, 'at' | 'price'>): FollowThrough {
  let hi = m.price;
  let lo = m.price;
  let last = m.price;
  for (const b of bars) {
    if (b.time + MINUTE <= m.at) continue;
    if (b.high > hi) hi = b.high;
    if (b.low < lo) lo = b.low;
    last = b.close;
  }
  return { maxUp: hi - m.price, maxDown: m.price - lo, closeDelta: last - m.price };
}

/** The session's range: highest high less lowest low of its bars. */
export function dayRange(bars: readonly Bar[]): number {
  let hi = -Infinity;
  let lo = Infinity;
  for (const b of bars) {
    if (b.high > hi) hi = b.high;
    if (b.low < lo) lo = b.low;
  }
  return bars.length > 0 ? hi - lo : 0;
}

export function marketCall(f: Pick<FollowThrough, 'closeDelta'>, range: number): Call {
  if (!(range > 0) || Math.abs(f.closeDelta) < 0.15 * range) return 'flat';
  return f.closeDelta > 0 ? 'up' : 'down';
}

export function scoreOf(call: Answer, actual: Call): Score {
  return call === 'pass' ? 'pass' : call === actual ? 'right' : 'wrong';
}

/** A signed figure: "+" for zero and up, and a value within 1e-9 of zero as 0. */
export function signed(v: number, precision: number): string {
  const x = Math.abs(v) < 1e-9 ? 0 : v;
  return `${x >= 0 ? '+' : '-'}${Math.abs(x).toFixed(precision)}`;
}

export const MARKET_LINE: Record<Call, string> = {
  up: 'The market: higher from here.',
  down: 'The market: lower from here.',
  flat: 'The market: two sided from here.',
};
export const SCORE_LINE: Record<Score, string> = {
  right: 'Your read matched.',
  wrong: 'The market went the other way this time.',
  pass: 'No call on this one.',
};

export interface RevealInput {
  bars: readonly Bar[];
  moment: DebriefMoment;
  config: Partial<ZevirovConfig>;
  precision: number;
  overnightBars?: readonly Bar[];
  liquidation?: Partial<LiqKnobs>;
  /** The tempo read of the bars completed at the moment. */
  tempo?: (
    bars: readonly Bar[],
    profile: Zevirov,
  ) => { word: 'slowing' | 'slow' | 'fast' | null; shrinking: number };
  volume?: (bars: readonly Bar[]) => 'growing' | 'tapering' | 'flat' | null;
}

/** The reveal texts of a moment: the follow-through and the kind's own line. */
export function revealTexts(r: RevealInput): string[] {
  const { moment: m, bars, precision: prec } = r;
  const fx = (v: number) => (Math.abs(v) < 1e-9 ? 0 : v).toFixed(prec);
  const f = followThrough(bars, m);
  const out = [
    `From ${fx(m.price)}: ${signed(f.maxUp, prec)} high, ${signed(-f.maxDown, prec)} low, closed ${signed(f.closeDelta, prec)} from the moment.`,
  ];
  const known = knowableAt(bars, m.at, r.config);
  const kp = known.profile;
  if (m.kind === 'ib-breakout-up' || m.kind === 'ib-breakout-down') {
    if (Number.isFinite(kp.ibHigh) && Number.isFinite(kp.ibLow) && kp.levels.length > 0) {
      const dist =
        m.kind === 'ib-breakout-up'
          ? Math.max(0, m.price + f.maxUp - kp.ibHigh)
          : Math.max(0, kp.ibLow - (m.price - f.maxDown));
      out.push(
        `Initial balance ${fx(kp.ibHigh - kp.ibLow)} points wide; the break traveled ${fx(dist)} beyond the edge.`,
      );
    }
  } else if (m.kind === 'late-spike-up' || m.kind === 'late-spike-down') {
    const s = lateSpike(bars);
    if (s)
      out.push(
        s.confirmed
          ? `Spike confirmed at the close: ${fx(s.size)} points from the 3 PM range edge.`
          : 'The poke closed back inside the 3 PM range: a tail, not a spike.',
      );
  } else if (m.kind === 'liquidation-break' || m.kind === 'short-covering-rally') {
    const cfg = known.profile.config;
    const rowHeight = cfg.tickSize * Math.max(1, cfg.ticksPerLevel);
    const leg = liquidationLegs(bars, {
      rowHeight,
      overnightBars: r.overnightBars,
      knobs: r.liquidation,
    }).find((l) => l.haltAt === m.at);
    if (leg) {
      const o = fx(leg.originPrice);
      out.push(
        leg.recoveredOrigin
          ? `The origin ${o} was recovered after the halt.`
          : leg.extremeBrokeAfterHalt
            ? leg.dir === 'down'
              ? `The origin ${o} was never recovered and the low broke again: new money selling.`
              : `The origin ${o} was never recovered and the high broke again: new money buying.`
            : `The origin ${o} was not recovered by the close; the halt extreme held.`,
      );
    }
  } else if (m.kind === 'otf-break' && r.tempo && kp.levels.length > 0) {
    const t = r.tempo(known.bars, kp);
    if (t.word === 'slowing')
      out.push(
        `Tempo was slowing into the cessation: ${t.shrinking} shrinking period${t.shrinking === 1 ? '' : 's'}.`,
      );
    else if (t.word === 'slow') out.push('Tempo had slowed into the cessation.');
    else if (t.word === 'fast') out.push('Tempo was still fast into the cessation.');
  } else if ((m.kind === 'open-recovery-up' || m.kind === 'open-recovery-down') && kp.levels.length > 0) {
    const parts: string[] = [];
    const t = r.tempo?.(known.bars, kp);
    if (t?.word === 'fast') parts.push('tempo picked up');
    else if (t?.word === 'slow' || t?.word === 'slowing') parts.push('tempo eased');
    const v = r.volume?.(known.bars);
    if (v === 'growing') parts.push('volume grew');
    else if (v === 'tapering') parts.push('volume tapered');
    if (parts.length > 0) {
      const s = parts.join(' and ');
      out.push(`${s[0].toUpperCase()}${s.slice(1)} into the recovery.`);
    }
  }
  return out;
}

export interface HistoryRow {
  id: string;
  group: string;
  label: string;
  hits: number;
  n: number;
}

/** The ids of the history rows that speak for a kind of moment. */
export function historyIds(
  m: Pick<DebriefMoment, 'kind' | 'title'>,
  o: { framework: OpenFramework; openType?: string; spikeConfirmed?: boolean },
): string[] {
  switch (m.kind) {
    case 'poor-repair-high':
      return ['poor-high-repaired-1', 'poor-high-repaired-3'];
    case 'poor-repair-low':
      return ['poor-low-repaired-1', 'poor-low-repaired-3'];
    case 'otf-break':
      return ['ces-resumed', 'ces-poc', 'ces-balanced'];
    case 'ib-breakout-up':
    case 'ib-breakout-down':
      return ['ib-retrace-25', 'ib-retrace-50', 'ib-retrace-75'];
    case 'open-recovery-up':
    case 'open-recovery-down':
      return ['gap-fillgo-held'];
    case 'late-spike-up':
    case 'late-spike-down': {
      if (!o.spikeConfirmed) return [];
      const d = m.kind === 'late-spike-up' ? 'up' : 'down';
      return [`spike-${d}-behind`, `spike-${d}-inside`, `spike-${d}-beyond`];
    }
    case 'open-resolved':
      if (o.framework === 'tovrin' || !o.openType) return [];
      return [`${o.openType.toLowerCase().replace(/[()]/g, '').replace(/ /g, '-')}-held`];
    default:
      return [];
  }
}

export function historyLines(ids: readonly string[], rows: readonly HistoryRow[]): string[] {
  const out: string[] = [];
  for (const id of ids) {
    const r = rows.find((x) => x.id === id && x.n >= 1);
    if (r) out.push(`History: ${r.group}, ${r.label}: ${r.hits}/${r.n}.`);
  }
  if (out.length > 0) out.push('History, not a signal.');
  return out;
}

export interface Knowable {
  bars: readonly Bar[];
  profile: Zevirov;
  read: DayRead | null;
}

/** What was knowable at a time: the bars completed by then, their profile and its day read. */
export function knowableAt(
  bars: readonly Bar[],
  at: number,
  config: Partial<ZevirovConfig>,
  readOptions: Parameters<typeof classifyDay>[1] = {},
): Knowable {
  const done = completedBars(bars, at);
  const profile = buildZevirov(done, config);
  const read =
    profile.levels.length > 0 && profile.periods.length > 0
      ? classifyDay(profile, { developing: true, ...readOptions })
      : null;
  return { bars: done, profile, read };
}

export interface PlanRow {
  title?: string;
  scenario?: string;
  state: string;
  /** "took it", "skipped" or "faded it" when answered. */
  outcome?: string;
}

const MY_READ: Record<Answer, string> = {
  up: 'My read: higher',
  down: 'My read: lower',
  flat: 'My read: two sided',
  pass: 'No call from me',
};
const MARKET_WORD: Record<Call, string> = { up: 'higher', down: 'lower', flat: 'two sided' };

/** "Reads: <right> of <answered> matched", with the passes when any. */
export function readsLine(graded: readonly Pick<GradedMoment, 'score'>[]): string {
  const passes = graded.filter((g) => g.score === 'pass').length;
  const right = graded.filter((g) => g.score === 'right').length;
  const answered = graded.length - passes;
  return `Reads: ${right} of ${answered} matched${passes > 0 ? `, ${passes} passed` : ''}.`;
}

/** The summary of a debrief, the drafted journal entry. */
export function debriefText(
  dayLabel: string,
  headline: string | null | undefined,
  graded: readonly GradedMoment[],
  plans: readonly PlanRow[],
  clock: (at: number) => string,
): string {
  const lines = [`Session Debrief, ${dayLabel.trim()}`.trim()];
  if (headline) lines.push(headline);
  lines.push('');
  for (const g of graded)
    lines.push(`${clock(g.at)} ${g.title}. ${MY_READ[g.call]}; the market: ${MARKET_WORD[g.actual]}.`);
  lines.push('', readsLine(graded));
  if (plans.length > 0) {
    lines.push('');
    for (const p of plans)
      lines.push(
        `Plan '${p.title || p.scenario || ''}': ${p.state}.${p.outcome ? ` Outcome: ${p.outcome}.` : ''}`,
      );
  }
  return lines.join('\n');
}

/** The graded moment of an answer. */
export function gradeMoment(bars: readonly Bar[], m: DebriefMoment, call: Answer | undefined): GradedMoment {
  const actual = marketCall(followThrough(bars, m), dayRange(bars));
  const c = call ?? 'pass';
  return { at: m.at, kind: m.kind, title: m.title, call: c, actual, score: scoreOf(c, actual) };
}

/**
 * The sessions a replay from `start` at `clock` shows: sessions that began before the start stay
 * whole, later ones lose their bars, and the one starting at it keeps the bars completed by the clock.
 */
export function cutSessionsAt<S extends { bars: readonly Bar[] }>(
  sessions: readonly S[],
  start: number,
  clock: number,
): S[] {
  return sessions.map((s) => {
    const first = s.bars[0];
    if (!first || first.time < start) return s;
    if (first.time > start) return { ...s, bars: [] };
    return { ...s, bars: completedBars(s.bars, clock) };
  });
}

export const DEBRIEF_PREFIX = 'debrief:';

/** The stored days of "debrief:<sym>": entries that are not {day, moments} objects are dropped. */
export function debriefDaysOf(
  value: unknown,
): Record<string, { day: string; at: number; moments: GradedMoment[] }> {
  const out: Record<string, { day: string; at: number; moments: GradedMoment[] }> = {};
  const days = typeof value === 'object' && value !== null ? (value as { days?: unknown }).days : undefined;
  if (typeof days !== 'object' || days === null || Array.isArray(days)) return out;
  for (const [k, v] of Object.entries(days)) {
    if (typeof v !== 'object' || v === null) continue;
    const e = v as { day?: unknown; at?: unknown; moments?: unknown };
    if (typeof e.day !== 'string' || !Array.isArray(e.moments)) continue;
    out[k] = { day: e.day, at: typeof e.at === 'number' ? e.at : 0, moments: e.moments as GradedMoment[] };
  }
  return out;
}
