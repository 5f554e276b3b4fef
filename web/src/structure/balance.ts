// Balance areas: runs of sessions whose value areas overlap, the tests of their edges, where the
// price stands against the open one, how edge tests have ended, and what the overlay draws.
import { EPS } from './rows';

export interface BalanceSession {
  day: string;
  vah: number;
  val: number;
  high: number;
  low: number;
  close: number;
}

export type EdgeSide = 'top' | 'bottom';

export interface BracketTest {
  day: string;
  side: EdgeSide;
  outcome: 'rejected' | 'broke';
}

export interface Bracket {
  id: string;
  days: string[];
  valueLow: number;
  valueHigh: number;
  priceLow: number;
  priceHigh: number;
  tests: BracketTest[];
  closedBy: 'acceptance-above' | 'acceptance-below' | null;
}

export interface BracketBuild {
  brackets: Bracket[];
  active: Bracket | null;
  pendingFailDay: string | null;
}

export interface BalanceSettings {
  overlapMin?: number;
  minDays?: number;
  testTolLetters?: number;
  letterSize: number;
}

type Relation = 'fully-outside' | 'joins' | 'partial-fail';

function relationTo(s: BalanceSession, b: Bracket, overlapMin: number, letter: number): Relation {
  if (s.val > b.valueHigh || s.vah < b.valueLow) return 'fully-outside';
  const overlap = Math.max(0, Math.min(s.vah, b.valueHigh) - Math.max(s.val, b.valueLow));
  const width = s.vah - s.val > 0 ? s.vah - s.val : letter;
  return overlap / width >= overlapMin - EPS ? 'joins' : 'partial-fail';
}

/** A session centred on the bracket's value mid is on top, through the noise of decimal prices. */
function sideOf(s: BalanceSession, b: Bracket): EdgeSide {
  return (s.vah + s.val) / 2 >= (b.valueHigh + b.valueLow) / 2 - EPS ? 'top' : 'bottom';
}

function opened(s: BalanceSession): Bracket {
  return {
    id: s.day,
    days: [s.day],
    valueLow: s.val,
    valueHigh: s.vah,
    priceLow: s.low,
    priceHigh: s.high,
    tests: [],
    closedBy: null,
  };
}

function addTest(b: Bracket, t: BracketTest): void {
  if (!b.tests.some((x) => x.day === t.day && x.side === t.side)) b.tests.push(t);
}

export function buildBrackets(sessions: readonly BalanceSession[], settings: BalanceSettings): BracketBuild {
  const overlapMin = settings.overlapMin ?? 0.25;
  const minDays = settings.minDays ?? 2;
  const tol = (settings.testTolLetters ?? 1) * settings.letterSize;
  const brackets: Bracket[] = [];
  let open: Bracket | null = null;
  let pending: BalanceSession | null = null;
  const join = (b: Bracket, s: BalanceSession) => {
    if (b.days.length >= minDays) {
      if (s.high >= b.priceHigh - tol - EPS) addTest(b, { day: s.day, side: 'top', outcome: 'rejected' });
      if (s.low <= b.priceLow + tol + EPS) addTest(b, { day: s.day, side: 'bottom', outcome: 'rejected' });
    }
    b.days.push(s.day);
    b.valueLow = Math.min(b.valueLow, s.val);
    b.valueHigh = Math.max(b.valueHigh, s.vah);
    b.priceLow = Math.min(b.priceLow, s.low);
    b.priceHigh = Math.max(b.priceHigh, s.high);
  };
  const close = (b: Bracket, day: string, side: EdgeSide) => {
    if (b.days.length < minDays) return;
    addTest(b, { day, side, outcome: 'broke' });
    b.closedBy = side === 'top' ? 'acceptance-above' : 'acceptance-below';
    brackets.push(b);
  };
  const step = (s: BalanceSession): void => {
    if (!open) {
      open = opened(s);
      return;
    }
    const rel = relationTo(s, open, overlapMin, settings.letterSize);
    if (pending) {
      const p: BalanceSession = pending;
      pending = null;
      if (rel === 'joins') {
        addTest(open, { day: p.day, side: sideOf(p, open), outcome: 'rejected' });
        open.days.push(p.day);
        open.priceLow = Math.min(open.priceLow, p.low);
        open.priceHigh = Math.max(open.priceHigh, p.high);
        join(open, s);
      } else {
        close(open, p.day, sideOf(s, open));
        open = opened(p);
        step(s);
      }
      return;
    }
    if (rel === 'joins') join(open, s);
    else if (rel === 'fully-outside') {
      close(open, s.day, sideOf(s, open));
      open = opened(s);
    } else pending = s;
  };
  for (const s of sessions) step(s);
  const last = open as Bracket | null;
  let active: Bracket | null = null;
  if (last && last.days.length >= minDays) {
    active = last;
    brackets.push(last);
  }
  const p = pending as BalanceSession | null;
  return { brackets, active, pendingFailDay: p ? p.day : null };
}

export type BalancePosition = 'poking-above' | 'poking-below' | 'upper' | 'lower' | 'middle';

export type BalanceState =
  | {
      kind: 'balance';
      bracketId: string;
      days: number;
      daysWithToday: number;
      priceLow: number;
      priceHigh: number;
      valueLow: number;
      valueHigh: number;
      position: BalancePosition;
      price: number;
      topTests: number;
      bottomTests: number;
      lastLook: { day: string; side: EdgeSide } | null;
      unconfirmedShift: boolean;
    }
  | {
      kind: 'initiative';
      side: 'above' | 'below';
      daysOutWithToday: number;
      ref: { priceLow: number; priceHigh: number; valueLow: number; valueHigh: number; days: number };
    }
  | { kind: 'none' };

export function balanceState(build: BracketBuild, developing: boolean, price: number): BalanceState {
  const b = build.active;
  if (b) {
    const third = (b.valueHigh - b.valueLow) / 3;
    let position: BalancePosition = 'middle';
    if (Number.isFinite(price)) {
      // A third's edge belongs to it: 10.2 tops 10.0-10.3 though 10.3 - 0.3 / 3 is above 10.2 in doubles.
      if (price > b.valueHigh) position = 'poking-above';
      else if (price < b.valueLow) position = 'poking-below';
      else if (price >= b.valueHigh - third - EPS) position = 'upper';
      else if (price <= b.valueLow + third + EPS) position = 'lower';
    }
    const looks = b.tests.filter((t) => t.outcome === 'rejected');
    const look = looks[looks.length - 1];
    return {
      kind: 'balance',
      bracketId: b.id,
      days: b.days.length,
      daysWithToday: b.days.length + (developing ? 1 : 0),
      priceLow: b.priceLow,
      priceHigh: b.priceHigh,
      valueLow: b.valueLow,
      valueHigh: b.valueHigh,
      position,
      price,
      topTests: b.tests.filter((t) => t.side === 'top').length,
      bottomTests: b.tests.filter((t) => t.side === 'bottom').length,
      lastLook: look ? { day: look.day, side: look.side } : null,
      unconfirmedShift: build.pendingFailDay !== null,
    };
  }
  const last = build.brackets[build.brackets.length - 1];
  if (last && last.closedBy) {
    return {
      kind: 'initiative',
      side: last.closedBy === 'acceptance-above' ? 'above' : 'below',
      daysOutWithToday: developing ? 2 : 1,
      ref: {
        priceLow: last.priceLow,
        priceHigh: last.priceHigh,
        valueLow: last.valueLow,
        valueHigh: last.valueHigh,
        days: last.days.length,
      },
    };
  }
  return { kind: 'none' };
}

const POSITION_TEXT: Readonly<Record<BalancePosition, string>> = {
  'poking-above': 'poking above',
  'poking-below': 'poking below',
  upper: 'upper third',
  lower: 'lower third',
  middle: 'middle',
};

type Fmt = (x: number) => string;

export function balanceShortText(s: BalanceState, price: Fmt, day: (d: string) => string = (d) => d): string {
  if (s.kind === 'none') return '';
  if (s.kind === 'initiative') {
    return `Initiative · day ${s.daysOutWithToday} ${s.side} the ${s.ref.days}-day balance area ${price(s.ref.valueLow)}-${price(s.ref.valueHigh)}`;
  }
  const parts = [`Balance area · day ${s.daysWithToday}`, `${price(s.valueLow)}-${price(s.valueHigh)}`];
  parts.push(POSITION_TEXT[s.position]);
  const tests = [
    s.topTests > 0 ? `${s.topTests} top` : '',
    s.bottomTests > 0 ? `${s.bottomTests} bottom` : '',
  ];
  if (s.topTests + s.bottomTests > 0) parts.push(`tests: ${tests.filter(Boolean).join(', ')}`);
  if (s.lastLook)
    parts.push(`looked ${s.lastLook.side === 'top' ? 'above' : 'below'} ${day(s.lastLook.day)} and failed`);
  if (s.unconfirmedShift) parts.push('value shift unconfirmed');
  return parts.join(' · ');
}

export function balanceSentence(s: BalanceState, price: Fmt): string {
  if (s.kind === 'none') return '';
  if (s.kind === 'initiative') {
    return `Day ${s.daysOutWithToday} of initiative trade ${s.side} the prior ${s.ref.days}-day balance area.`;
  }
  const name = `${s.days}-day ${price(s.valueLow)}-${price(s.valueHigh)} balance area`;
  let text: string;
  if (s.price < s.priceLow) text = `Broke out to the downside of the ${name}.`;
  else if (s.price > s.priceHigh) text = `Broke out to the upside of the ${name}.`;
  else if (s.position === 'poking-above' || s.position === 'poking-below') {
    text = `Attempting to break out of the ${name}.`;
  } else text = `Inside the ${name}; historically responsive conditions at the edges.`;
  const n = s.topTests + s.bottomTests;
  if (n > 0) text += ` Its edges have turned back ${n} ${n === 1 ? 'test' : 'tests'} so far.`;
  return text;
}

export interface StatRow {
  id: string;
  group: string;
  label: string;
  hits: number;
  n: number;
  pct: number;
}

export interface BracketStats {
  rows: StatRow[];
  brackets: number;
}

export function bracketStats(sessions: readonly BalanceSession[], settings: BalanceSettings): BracketStats {
  const { brackets } = buildBrackets(sessions, settings);
  const tol = (settings.testTolLetters ?? 1) * settings.letterSize;
  const index = new Map(sessions.map((s, i) => [s.day, i]));
  const buckets = [0, 1, 2].map(() => ({ hits: 0, n: 0 }));
  const look = { hits: 0, n: 0 };
  const follow = { hits: 0, n: 0 };
  const mid = (s: BalanceSession) => (s.vah + s.val) / 2;
  for (const b of brackets) {
    for (const side of ['top', 'bottom'] as const) {
      b.tests
        .filter((t) => t.side === side)
        .forEach((t, k) => {
          const bucket = buckets[Math.min(k, 2)];
          bucket.n++;
          if (t.outcome === 'broke') bucket.hits++;
        });
    }
    const broke = b.tests.find((t) => t.outcome === 'broke');
    const days = broke ? [...b.days, broke.day] : b.days;
    for (const t of b.tests) {
      if (t.outcome !== 'rejected') continue;
      const from = index.get(t.day) ?? -1;
      const opposite = days.some((d) => {
        const s = sessions[index.get(d) ?? -1];
        if (!s || (index.get(d) ?? -1) <= from) return false;
        return t.side === 'top' ? s.low <= b.priceLow + tol + EPS : s.high >= b.priceHigh - tol - EPS;
      });
      if (opposite) {
        look.n++;
        look.hits++;
      } else if (broke) {
        look.n++;
        if (broke.side !== t.side) look.hits++;
      }
    }
    if (broke) {
      const at = index.get(broke.day);
      const next = at !== undefined ? sessions[at + 1] : undefined;
      if (at !== undefined && next) {
        follow.n++;
        const d = mid(next) - mid(sessions[at]);
        if (broke.side === 'top' ? d > EPS : d < -EPS) follow.hits++;
      }
    }
  }
  const row = (id: string, group: string, label: string, c: { hits: number; n: number }): StatRow => ({
    id,
    group,
    label,
    hits: c.hits,
    n: c.n,
    pct: c.n > 0 ? (100 * c.hits) / c.n : NaN,
  });
  const ordinal = ['1st', '2nd', '3rd or later'];
  return {
    rows: [
      ...buckets.map((c, k) =>
        row(
          `bracket-test-${k + 1}-broke`,
          'Bracket edge tests',
          `the ${ordinal[k]} test of an edge broke the bracket`,
          c,
        ),
      ),
      row(
        'bracket-lookfail-opposite',
        'After a failed look at a bracket edge',
        'the opposite edge traded before that edge broke',
        look,
      ),
      row(
        'bracket-acceptance-follow',
        'After acceptance outside a bracket',
        'value migrated further the next session',
        follow,
      ),
    ],
    brackets: brackets.length,
  };
}

export function showBrackets<T>(brackets: readonly T[], mode = 'all'): T[] {
  if (mode === 'all') return [...brackets];
  const n = mode === 'current' ? 1 : mode === 'plus1' ? 2 : mode === 'plus2' ? 3 : 4;
  return brackets.slice(Math.max(0, brackets.length - n));
}

export function bracketFade(active: boolean, closedRank: number, bmFade: boolean): number {
  if (active || !bmFade) return 1;
  return Math.max(0.15, Math.pow(0.6, closedRank));
}

export function bracketFillAlpha(bmFillOpacity: number, active: boolean, fade: number): number {
  return (active ? bmFillOpacity : bmFillOpacity / 2) * fade;
}

export interface BracketOverlay {
  id: string;
  days: string[];
  valueLow: number;
  valueHigh: number;
  priceLow: number;
  priceHigh: number;
  topTests: string[];
  bottomTests: string[];
  active: boolean;
  /** 0 for the newest closed bracket; null for the active one. */
  closedRank: number | null;
}

/** What the chart's balance overlay draws for the brackets the show mode keeps. */
export function bracketOverlays(build: BracketBuild, mode = 'all'): BracketOverlay[] {
  const closed = build.brackets.filter((b) => b !== build.active);
  return showBrackets(build.brackets, mode).map((b) => ({
    id: b.id,
    days: [...b.days],
    valueLow: b.valueLow,
    valueHigh: b.valueHigh,
    priceLow: b.priceLow,
    priceHigh: b.priceHigh,
    topTests: b.tests.filter((t) => t.side === 'top').map((t) => t.day),
    bottomTests: b.tests.filter((t) => t.side === 'bottom').map((t) => t.day),
    active: b === build.active,
    closedRank: b === build.active ? null : closed.length - 1 - closed.indexOf(b),
  }));
}
