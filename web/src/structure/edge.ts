// The edge read: a signed sum of location factors that classes the long and the short side as
// an edge, neutral or extended, with counter-trend vetoes; and the battle plan's level handles.
import type { BalanceState } from './balance';
import { EPS } from './rows';
import type { Dir } from './singles';

export interface EdgeInput {
  price: number;
  dayRange?: { high: number; low: number };
  developingVa?: { vah: number; val: number };
  priorVa?: { vah: number; val: number };
  overnight?: boolean;
  bracket?: BalanceState;
  ib?: { high: number; low: number; complete: boolean };
  cone?: { upStretch: number; downStretch: number };
  clusters?: readonly number[];
  magnets?: readonly number[];
  otfDir?: Dir | null;
  elongationDir?: Dir | null;
  minuteEt?: number;
}

export interface EdgeFactor {
  id: string;
  text: string;
  contribution: number;
}

export type EdgeClass = 'edge' | 'neutral' | 'extended';

export interface EdgeSideRead {
  side: 'long' | 'short';
  class: EdgeClass;
  score: number;
  factors: EdgeFactor[];
}

export interface EdgeRead {
  long: EdgeSideRead;
  short: EdgeSideRead;
}

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));

function valueFactor(
  id: string,
  label: string,
  weight: number,
  va: { vah: number; val: number } | undefined,
  price: number,
): EdgeFactor {
  if (!va || !Number.isFinite(va.vah) || !Number.isFinite(va.val) || !Number.isFinite(price)) {
    return { id, text: `${label}: no value area to read`, contribution: 0 };
  }
  const mid = (va.vah + va.val) / 2;
  const half = (va.vah - va.val) / 2;
  // 75.30 is the mid of 75.20-75.40 although (75.40 + 75.20) / 2 is not 75.30 in doubles.
  const atMid = Math.abs(price - mid) <= EPS;
  let where: string;
  if (price > va.vah) where = 'above value';
  else if (price < va.val) where = 'below value';
  else if (atMid) where = 'at the value mid';
  else if (price > mid) where = 'upper half of value';
  else where = 'lower half of value';
  const r = atMid ? 0 : half > 0 ? (mid - price) / half : Math.sign(mid - price);
  return { id, text: `${label}: ${where}`, contribution: weight * clamp(r, -1, 1) };
}

const BRACKET_FACTOR: Readonly<Record<string, [string, number]>> = {
  lower: ['lower third of the balance', 1.25],
  middle: ['middle of the balance', 0],
  upper: ['upper third of the balance', -1.25],
  'poking-below': ['poking below the balance, unaccepted', 1.5625],
  'poking-above': ['poking above the balance, unaccepted', -1.5625],
};

function bracketFactor(b: BalanceState | undefined): EdgeFactor {
  const id = 'bracket';
  if (!b || b.kind === 'none') return { id, text: 'Balance map: no bracket to read', contribution: 0 };
  if (b.kind === 'initiative') {
    return { id, text: `Balance map: initiative trade ${b.side} the prior balance`, contribution: 0 };
  }
  const [text, contribution] = BRACKET_FACTOR[b.position];
  return { id, text: `Balance map: ${text}`, contribution };
}

function ibFactor(i: EdgeInput): EdgeFactor {
  const id = 'ib-extension';
  const ib = i.ib;
  if (!ib || !ib.complete || !(ib.high > ib.low) || !i.cone) {
    return { id, text: 'IB extension: no read (needs a completed IB and history)', contribution: 0 };
  }
  const w = ib.high - ib.low;
  if (i.price > ib.high) {
    const x = (i.price - ib.high) / w;
    const s = i.cone.upStretch;
    return {
      id,
      text: `IB extension: ${x.toFixed(2)}x above the IB (stretch ${s.toFixed(2)}x)`,
      contribution: s > 0 ? -0.75 * clamp(x / s, 0, 1) : 0,
    };
  }
  if (i.price < ib.low) {
    const x = (ib.low - i.price) / w;
    const s = i.cone.downStretch;
    return {
      id,
      text: `IB extension: ${x.toFixed(2)}x below the IB (stretch ${s.toFixed(2)}x)`,
      contribution: s > 0 ? 0.75 * clamp(x / s, 0, 1) : 0,
    };
  }
  return { id, text: 'IB extension: inside the initial balance', contribution: 0 };
}

/** Proximity of the nearest price above and below: 1 at the price, 0 from 35% of the day range away. */
function nearness(prices: readonly number[], price: number, range: number): { above: number; below: number } {
  const prox = (d: number) => Math.max(0, 1 - d / (0.35 * range));
  let above = 0;
  let below = 0;
  for (const p of prices) {
    if (!Number.isFinite(p)) continue;
    if (p >= price) above = Math.max(above, prox(p - price));
    if (p <= price) below = Math.max(below, prox(price - p));
  }
  return { above, below };
}

function dayRangeOf(i: EdgeInput): number {
  const r = i.dayRange ? i.dayRange.high - i.dayRange.low : NaN;
  return r > 0 ? r : NaN;
}

interface ShelfTexts {
  id: string;
  none: string;
  below: string;
  above: string;
  neither: string;
  /** Contribution per unit of (below − above) proximity. */
  weight: number;
}

function shelfFactor(prices: readonly number[] | undefined, i: EdgeInput, t: ShelfTexts): EdgeFactor {
  const range = dayRangeOf(i);
  if (!prices?.length || !Number.isFinite(range)) return { id: t.id, text: t.none, contribution: 0 };
  const { above: a, below: b } = nearness(prices, i.price, range);
  // Levels as far above as below are equally near, through the noise of decimal prices.
  if (Math.abs(b - a) <= EPS) return { id: t.id, text: t.neither, contribution: 0 };
  return { id: t.id, text: b > a ? t.below : t.above, contribution: t.weight * (b - a) };
}

const CONFLUENCE_TEXTS: ShelfTexts = {
  id: 'confluence',
  none: 'Confluence: no clusters to read',
  below: 'Confluence: nearest shelf sits below',
  above: 'Confluence: nearest shelf sits overhead',
  neither: 'Confluence: no shelf nearby',
  weight: 0.75,
};

// A magnet overhead pulls price up: it favours the long side.
const MAGNET_TEXTS: ShelfTexts = {
  id: 'magnets',
  none: 'Magnets: none to read',
  below: 'Magnets: nearest untested level is below',
  above: 'Magnets: nearest untested level is above',
  neither: 'Magnets: none nearby',
  weight: -0.5,
};

function otfFactor(dir: Dir | null | undefined): EdgeFactor {
  if (dir === 'up') return { id: 'otf', text: 'Trend up is active', contribution: 0.5 };
  if (dir === 'down') return { id: 'otf', text: 'Trend down is active', contribution: -0.5 };
  return { id: 'otf', text: 'No trend active', contribution: 0 };
}

function phaseFactor(minute: number | undefined): EdgeFactor {
  const f = (text: string, contribution = -0.25): EdgeFactor => ({ id: 'phase', text, contribution });
  if (minute === undefined || !Number.isFinite(minute)) return f('Session phase: unknown', 0);
  if (minute < 570) return f('Pre-open: structure not formed yet');
  if (minute < 630) return f('Initial balance still forming');
  if (minute >= 960) return f('Overnight session: reading against the prior RTH structure');
  if (minute >= 900) return f('Last hour: location decays fast');
  return f('Midday: structure established', 0);
}

export function edgeFactors(i: EdgeInput): EdgeFactor[] {
  const old = i.overnight === true;
  return [
    valueFactor('value-position', old ? 'Prior RTH value' : "Today's value", 1, i.developingVa, i.price),
    valueFactor(
      'prior-value-position',
      old ? 'Value two sessions back' : "Prior session's value",
      0.5,
      i.priorVa,
      i.price,
    ),
    bracketFactor(i.bracket),
    ibFactor(i),
    shelfFactor(i.clusters, i, CONFLUENCE_TEXTS),
    shelfFactor(i.magnets, i, MAGNET_TEXTS),
    otfFactor(i.otfDir),
    phaseFactor(i.minuteEt),
  ];
}

/** A score summed from decimal prices may miss ±1 by binary noise: a price at the value low scores 1. */
export function edgeClass(score: number): EdgeClass {
  if (score >= 1 - EPS) return 'edge';
  if (score <= -1 + EPS) return 'extended';
  return 'neutral';
}

function sideRead(side: EdgeSideRead['side'], factors: EdgeFactor[]): EdgeSideRead {
  const score = factors.reduce((s, f) => s + f.contribution, 0);
  return { side, class: edgeClass(score), score, factors };
}

function veto(s: EdgeSideRead, id: string, text: string): void {
  if (s.class !== 'edge') return;
  s.class = 'neutral';
  s.factors.push({ id, text, contribution: 0 });
}

export function edgeRead(i: EdgeInput): EdgeRead {
  const factors = edgeFactors(i);
  const long = sideRead('long', factors);
  const short = sideRead(
    'short',
    factors.map((f) => (f.id === 'phase' ? { ...f } : { ...f, contribution: -f.contribution || 0 })),
  );
  if (i.otfDir === 'up')
    veto(short, 'trend-veto', 'Trend up in force: counter-trend edge withheld until cessation');
  if (i.otfDir === 'down')
    veto(long, 'trend-veto', 'Trend down in force: counter-trend edge withheld until cessation');
  const elongation = 'counter-trend edge withheld while it reads Range-Extension';
  if (i.elongationDir === 'up') veto(short, 'elongation-veto', `Elongated day up: ${elongation}`);
  if (i.elongationDir === 'down') veto(long, 'elongation-veto', `Elongated day down: ${elongation}`);
  return { long, short };
}

export interface EdgeSummary {
  long: EdgeClass;
  short: EdgeClass;
  factors: string[];
}

const VETOES = ['trend-veto', 'elongation-veto'];

export function edgeSummary(r: EdgeRead): EdgeSummary {
  const reasons = r.long.factors
    .filter((f) => !VETOES.includes(f.id) && f.contribution !== 0)
    .sort((a, b) => Math.abs(b.contribution) - Math.abs(a.contribution));
  const all = [...r.long.factors, ...r.short.factors];
  const v = VETOES.map((id) => all.find((f) => f.id === id)).find((f) => f !== undefined);
  const factors = v
    ? [...reasons.slice(0, 1).map((f) => f.text), v.text]
    : reasons.slice(0, 2).map((f) => f.text);
  return { long: r.long.class, short: r.short.class, factors };
}

/** Named plan levels and the level-snapshot field each resolves to; "vwap" is read live. */
export const PLAN_LEVEL_HANDLES: Readonly<Record<string, string>> = {
  'on-high': 'onHigh',
  'on-low': 'onLow',
  'on-vah': 'onVah',
  'on-val': 'onVal',
  vah: 'vah',
  val: 'val',
  'session-high': 'sessionHigh',
  'session-low': 'sessionLow',
  'weak-above': 'weakAbove',
  'weak-below': 'weakBelow',
  tpoc: 'tpoc',
  vpoc: 'vpoc',
  'ib-high': 'ibHigh',
  'ib-low': 'ibLow',
  'bracket-top': 'bracketTop',
  'bracket-bottom': 'bracketBottom',
};

export const DYNAMIC_PLAN_HANDLES: readonly string[] = ['vwap'];

const ROLE_LETTER = { trigger: 't', invalidation: 'i', target: 'g' } as const;

/** Runtime key of a plan item's level: its role letter and the item's index. */
export function planLevelKey(role: keyof typeof ROLE_LETTER, index: number): string {
  return `${ROLE_LETTER[role]}${index}`;
}
