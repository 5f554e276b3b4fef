// The Morning Brief: yesterday's auction, the balance area, the overnight so far, the nearest
// untested levels, what history says and the if/then plan, assembled from the structure reads.
import {
  balanceState,
  baseRates,
  baseRatesFootnote,
  buildBrackets,
  classifyDay,
  findMagnets,
  gapClock,
  ratesForSession,
  type BaseRateCache,
  type GapClock,
  type Magnet,
  type MagnetKind,
} from '../../structure';
import { closingSpike } from '../../structure/tape';
import type { Bar, Zevirov } from '../../zevirov/types';
import type { BriefPrefill } from '../plans/model';

export type BriefTone = 'up' | 'down' | 'warn' | 'neutral';

export interface BriefLine {
  label?: string;
  text: string;
  tone?: BriefTone;
  arm?: BriefPrefill;
}

export interface BriefSection {
  id: 'yesterday' | 'balance' | 'overnight' | 'magnets' | 'history' | 'gameplan';
  title: string;
  lines: BriefLine[];
  footnote?: string;
}

export interface MorningBrief {
  symbol: string;
  dateLabel: string;
  generatedAt: string;
  sections: BriefSection[];
  disclaimer: string;
}

export interface BriefOptions {
  symbol?: string;
  lastIsDeveloping?: boolean;
  precision?: number;
  now?: string;
  sessionBars?: readonly (readonly Bar[] | null | undefined)[];
  readKnobs?: { evidenceLetters?: number; weakStackMin?: number; pushawayLetters?: number };
  weakStacks?: readonly { anchor: number; size: number }[];
  rateCache?: BaseRateCache;
}

export const DISCLAIMER =
  'Descriptive statistics about market structure. History, not a signal, never trade advice.';

const hasLevels = (p: Zevirov | undefined): p is Zevirov => !!p && p.levels.length > 0;

export function formatBriefVolume(v: number): string {
  if (v >= 1_000_000) return `${(v / 1_000_000).toFixed(2)}M`;
  if (v >= 1_000) return `${Math.round(v / 1_000)}k`;
  return String(Math.round(v));
}

const KIND_NAME: Record<MagnetKind, string> = {
  poc: 'nPOC',
  vpoc: 'nVPOC',
  poorHigh: 'poor high',
  poorLow: 'poor low',
  gap: 'gap fill',
  lvnInterior: 'interior LVN',
  lvnEdge: 'edge LVN',
};

/** The bars of a profile inside its own session window. */
function windowBars(p: Zevirov, bars: readonly Bar[] | null | undefined): readonly Bar[] {
  if (!bars || p.periods.length === 0) return bars ?? [];
  const start = p.periods[0].startTime;
  const end = p.periods[p.periods.length - 1].endTime;
  return bars.filter((b) => b.time >= start && b.time < end);
}

/** Whole ticks between two prices, so that float sums never miss an exact gap. */
const ticksBetween = (a: number, b: number, tick: number) => Math.round((a - b) / tick);

export function buildBrief(profiles: readonly Zevirov[], o: BriefOptions = {}): MorningBrief | null {
  const developingLast = !!o.lastIsDeveloping && profiles.length > 0;
  const pool = developingLast ? profiles.length - 1 : profiles.length;
  let yi = -1;
  for (let i = pool - 1; i >= 0; i--)
    if (hasLevels(profiles[i])) {
      yi = i;
      break;
    }
  if (yi < 0) return null;
  const Y = profiles[yi];
  let prior: Zevirov | null = null;
  for (let i = yi - 1; i >= 0; i--)
    if (hasLevels(profiles[i])) {
      prior = profiles[i];
      break;
    }
  const D = developingLast && hasLevels(profiles[profiles.length - 1]) ? profiles[profiles.length - 1] : null;
  const prec = o.precision ?? Y.config.pricePrecision ?? 2;
  const f = (v: number) => v.toFixed(prec);
  const tick = Y.config.tickSize || 0.25;
  const bars = o.sessionBars ?? [];

  const gap: GapClock | null = D
    ? gapClock(windowBars(D, bars[profiles.length - 1]), {
        open: D.open,
        prevHigh: Y.rangeHigh,
        prevLow: Y.rangeLow,
        tick: D.config.tickSize,
        ibPeriods: D.config.initialBalancePeriods || 2,
        periodMinutes: D.config.periodMinutes,
        sessionOver: false,
      })
    : null;
  const yBars = windowBars(Y, bars[yi]);
  const spike =
    yBars.length > 0
      ? closingSpike(yBars, { cutoffMs: yBars[yBars.length - 1].time + 60_000 - 3_600_000 })
      : null;
  const confirmedSpike = spike && spike.confirmed ? spike : null;
  const read = classifyDay(Y, { precision: prec, prior, developing: false });

  const sections: BriefSection[] = [];
  const label = Y.label ?? '';

  // Yesterday's auction.
  const y: BriefLine[] = [
    { label: 'Read', text: read.headline },
    { label: 'Close', text: read.closeLocation },
  ];
  if (read.valueMigration) y.push({ label: 'Value', text: read.valueMigration });
  y.push({ label: 'Levels', text: `POC ${f(Y.poc)} · Value ${f(Y.val)}–${f(Y.vah)} · VWAP ${f(Y.vwap)}` });
  y.push({
    label: 'Session',
    text: `Range ${f(Y.rangeLow)}–${f(Y.rangeHigh)} (${f(Y.rangeHigh - Y.rangeLow)} pts) · IB ${f(Y.ibLow)}–${f(Y.ibHigh)} · Volume ${formatBriefVolume(Y.totalVolume)}`,
  });
  if (read.structures.length > 0)
    y.push({ label: 'Structure', text: read.structures.map((s) => s.label).join(' · ') });
  if (confirmedSpike) {
    const s = confirmedSpike;
    let text = `Late spike ${s.dir} ${f(s.size)} pts to ${f(s.extreme)} (after 3 PM)`;
    if (D && Number.isFinite(D.open)) {
      const [where, bias] =
        s.dir === 'up'
          ? D.open > s.extreme
            ? ['gap up beyond the spike', 'most bullish']
            : D.open >= s.base
              ? ['inside the spike', 'bullish']
              : ['below the spike base', 'slightly bullish']
          : D.open < s.extreme
            ? ['gap down beyond the spike', 'most bearish']
            : D.open <= s.base
              ? ['inside the spike', 'bearish']
              : ['above the spike base', 'slightly bearish'];
      text += `; today opened ${where}, ${bias}`;
    }
    y.push({ label: 'Spike', text, tone: s.dir });
  }
  sections.push({ id: 'yesterday', title: `Yesterday's auction (${label || 'last session'})`, lines: y });

  // Balance area.
  const done = profiles
    .slice(0, pool)
    .filter((p) => hasLevels(p) && Number.isFinite(p.vah) && Number.isFinite(p.val));
  const build = buildBrackets(
    done.map((p, i) => ({
      day: p.label ?? String(i),
      vah: p.vah,
      val: p.val,
      high: p.rangeHigh,
      low: p.rangeLow,
      close: p.close,
    })),
    { overlapMin: 0.25, minDays: 2, testTolLetters: 1, letterSize: tick * (Y.config.ticksPerLevel || 1) },
  );
  const bs = balanceState(build, !!D, D ? D.close : Y.close);
  if (bs.kind === 'balance') {
    const now: Record<string, string> = {
      upper: 'price in the upper third',
      middle: 'price in the middle',
      lower: 'price in the lower third',
      'poking-above': 'poking above the area, unaccepted',
      'poking-below': 'poking below the area, unaccepted',
    };
    const parts: string[] = [];
    if (bs.topTests + bs.bottomTests > 0)
      parts.push(`edges turned back ${bs.topTests} top and ${bs.bottomTests} bottom`);
    if (bs.lastLook) parts.push(`last looked ${bs.lastLook.side === 'top' ? 'above' : 'below'} and failed`);
    if (bs.unconfirmedShift) parts.push('value shift unconfirmed');
    sections.push({
      id: 'balance',
      title: 'Balance area',
      lines: [
        {
          label: 'Area',
          text: `Day ${bs.daysWithToday} in the ${f(bs.valueLow)}–${f(bs.valueHigh)} balance area`,
        },
        { label: 'Now', text: now[bs.position] },
      ],
      footnote: parts.length > 0 ? `${parts.join('; ')}.` : undefined,
    });
  } else if (bs.kind === 'initiative') {
    sections.push({
      id: 'balance',
      title: 'Balance area',
      lines: [
        {
          label: 'Initiative',
          text: `Day ${bs.daysOutWithToday} ${bs.side} the prior ${bs.ref.days}-day balance area, ${f(bs.ref.valueLow)}–${f(bs.ref.valueHigh)}`,
        },
      ],
    });
  }

  // Overnight so far.
  if (D)
    sections.push({
      id: 'overnight',
      title: 'Overnight, so far',
      lines: overnightLines(D, Y, gap, tick, f),
      footnote: 'Inventory reads the overnight midpoint against yesterday’s close.',
    });

  // Magnets.
  const map = findMagnets(profiles, {
    tickSize: tick,
    evidenceLetters: o.readKnobs?.evidenceLetters,
    weakStackMin: o.readKnobs?.weakStackMin,
    weakStacks: o.weakStacks,
  });
  if (map.above.length + map.below.length > 0) {
    const line = (m: Magnet): BriefLine => {
      let t = `${f(m.price)} · ${m.kinds.map((k) => KIND_NAME[k]).join(' + ')}`;
      if (m.originLabel) t += ` (${m.originLabel})`;
      t += ` · ${f(m.distance)} pts away · ${m.ageSessions === 0 ? 'today' : m.ageSessions === 1 ? '1 session old' : `${m.ageSessions} sessions old`}`;
      if (m.cluster !== undefined) t += ' · confluence';
      if (m.weakStack) t += ` · weak stack ${m.weakStack}`;
      return { label: m.side === 'above' ? '▲' : '▼', text: t, tone: m.side === 'above' ? 'up' : 'down' };
    };
    const above = map.above.slice(0, 3);
    const below = map.below.slice(0, 3);
    const shown = [...above, ...below];
    const c =
      map.moreAbove + map.moreBelow + (map.above.length - above.length) + (map.below.length - below.length);
    const notes: string[] = [];
    if (shown.some((m) => m.weakStack))
      notes.push(
        'A lone weak reference is no magnet; a stack pulls, and the pull compounds with each added member.',
      );
    if (c > 0) notes.push(`+${c} more in the Daro'd Ozev Levels tab.`);
    sections.push({
      id: 'magnets',
      title: 'Untested levels (magnets)',
      lines: [
        ...[...above].reverse().map(line),
        { label: '·', text: `last ${f(map.refPrice)}`, tone: 'neutral' },
        ...below.map(line),
      ],
      footnote: notes.length > 0 ? notes.join(' ') : undefined,
    });
  }

  // History.
  const rates = baseRates(
    profiles,
    { bars, lastIsDeveloping: developingLast, pushawayLetters: o.readKnobs?.pushawayLetters },
    o.rateCache,
  );
  const rows = ratesForSession(rates, yi).slice(0, 6);
  if (rows.length > 0)
    sections.push({
      id: 'history',
      title: 'What history says about a day like yesterday',
      lines: rows.map((r) => ({
        text: `${r.group}: ${r.label} ${r.n >= 10 ? `${Math.round((r.hits / r.n) * 100)}% (${r.hits}/${r.n})` : `${r.hits} of ${r.n}`}`,
      })),
      footnote: baseRatesFootnote(profiles.length),
    });

  // Game plan.
  const plan: BriefLine[] = read.scenarios.map((s) => ({ text: `${s.trigger} → ${s.then}`, arm: s.arm }));
  if (confirmedSpike) {
    const { base, extreme } = confirmedSpike;
    if (confirmedSpike.dir === 'up')
      plan.push(
        { text: `Open below the spike base ${f(base)} → slightly bullish` },
        { text: `Open inside the spike ${f(base)}–${f(extreme)} → bullish` },
        { text: `Gap up beyond ${f(extreme)} → most bullish` },
      );
    else
      plan.push(
        { text: `Open above the spike base ${f(base)} → slightly bearish` },
        { text: `Open inside the spike ${f(extreme)}–${f(base)} → bearish` },
        { text: `Gap down beyond ${f(extreme)} → most bearish` },
      );
  }
  sections.push({ id: 'gameplan', title: 'If / then, from yesterday’s structure', lines: plan });

  return {
    symbol: o.symbol || label,
    dateLabel: label || 'last session',
    generatedAt: o.now ?? '',
    sections: sections.filter((s) => s.lines.length > 0),
    disclaimer: DISCLAIMER,
  };
}

function overnightLines(
  D: Zevirov,
  Y: Zevirov,
  gap: GapClock | null,
  tick: number,
  f: (v: number) => string,
): BriefLine[] {
  const out: BriefLine[] = [];
  const change = D.close - Y.close;
  out.push({
    label: 'So far',
    text: `Ranged ${f(D.rangeLow)}–${f(D.rangeHigh)} · last ${f(D.close)} (${change >= 0 ? '+' : ''}${f(change)} vs yesterday's close)`,
    tone: change > 0 ? 'up' : change < 0 ? 'down' : 'neutral',
  });
  const mid = (D.rangeHigh + D.rangeLow) / 2;
  const margin = Math.max(tick, 0.2 * (Y.rangeHigh - Y.rangeLow));
  out.push(
    mid > Y.close + margin
      ? { label: 'Inventory', text: 'Overnight inventory net long', tone: 'up' }
      : mid < Y.close - margin
        ? { label: 'Inventory', text: 'Overnight inventory net short', tone: 'down' }
        : { label: 'Inventory', text: 'Overnight inventory roughly balanced', tone: 'neutral' },
  );
  const c = D.close;
  out.push(
    c > Y.rangeHigh
      ? {
          label: 'Balance',
          text: `Opening out of balance, above yesterday's range; yesterday's high ${f(Y.rangeHigh)} is the change in the market level: holding above it argues higher, failing back inside argues lower`,
          tone: 'up',
        }
      : c < Y.rangeLow
        ? {
            label: 'Balance',
            text: `Opening out of balance, below yesterday's range; yesterday's low ${f(Y.rangeLow)} is the change in the market level: holding below it argues lower, failing back inside argues higher`,
            tone: 'down',
          }
        : {
            label: 'Balance',
            text: `Opening ${c > Y.vah ? 'in range, above value' : c < Y.val ? 'in range, below value' : 'in balance, inside value'}`,
            tone: 'neutral',
          },
  );
  if (gap) {
    const pts = f(gap.gapPts);
    const fill = f(gap.fillLevel);
    const texts: Record<GapClock['phase'], [string, BriefTone]> = {
      unfilled: [
        `Gap ${gap.dir} ${pts} pts, unfilled (fill target ${fill}): the gap-and-go path, final if the IB completes unfilled`,
        'warn',
      ],
      filling: [
        `Gap ${gap.dir} ${pts} pts, filling: ${gap.insideMinutes} min inside yesterday's range (fill target ${fill}). A recross of the open under 30 min inside is fill-and-go; 30 min inside turns it to chop`,
        'warn',
      ],
      go: [`Gap-and-go: ${pts} pts, unfilled through IB completion (fill target ${fill} still open)`, 'warn'],
      'fill-and-go': [
        `Gap-fill-and-go: filled at ${fill}, under 30 min inside, then recrossed the open`,
        'neutral',
      ],
      chop: [
        `Gap-and-chop: filled at ${fill}, the go path died (30 min inside, or closed unconfirmed)`,
        'neutral',
      ],
    };
    const [text, tone] = texts[gap.phase];
    out.push({ label: 'Gap', text, tone });
  } else if (Number.isFinite(D.open)) {
    const up = ticksBetween(D.open, Y.rangeHigh, tick) >= 2;
    const down = !up && ticksBetween(Y.rangeLow, D.open, tick) >= 2;
    if (up || down) {
      const edge = up ? Y.rangeHigh : Y.rangeLow;
      const size = f(Math.abs(D.open - edge));
      const dir = up ? 'up' : 'down';
      out.push(
        D.rangeLow <= edge && edge <= D.rangeHigh
          ? {
              label: 'Gap',
              text: `Opening gap ${dir} ${size} pts already traded back to ${f(edge)}`,
              tone: 'neutral',
            }
          : { label: 'Gap', text: `Gap ${dir} ${size} pts in play (fill target ${f(edge)})`, tone: 'warn' },
      );
    }
  }
  out.push({
    label: 'POC',
    text: `Developing POC ${f(D.poc)} · opening ${D.close < D.poc ? 'below' : 'above'} it (momentum first at the open; the POC matters after cessation)`,
  });
  return out;
}

/** The copy text of a brief. */
export function briefText(b: MorningBrief): string {
  const out = [`MORNING BRIEF · ${b.symbol}${b.generatedAt ? ` · ${b.generatedAt}` : ''}`];
  for (const s of b.sections) {
    out.push('', s.title.toUpperCase());
    for (const l of s.lines) out.push(l.label ? `${l.label} ${l.text}` : `- ${l.text}`);
    if (s.footnote) out.push(`(${s.footnote})`);
  }
  out.push('', b.disclaimer, 'Charted with DevuverUziz · Tovrin Traders');
  return out.join('\n');
}

/** The file name a brief's PDF is saved under. */
export function briefFileName(b: Pick<MorningBrief, 'symbol' | 'dateLabel'>): string {
  return `${`Morning Brief ${b.symbol} ${b.dateLabel}`
    .replace(/[\\/:*?"<>|]+/g, '-')
    .replace(/\s+/g, ' ')
    .trim()}.pdf`;
}
