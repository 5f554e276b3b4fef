// Battle-plan scenarios: their pieces, texts, arming and the tracking on live price spans.
// Everything here is pure; the workstation keeps the list, writes it and raises the alerts.
import { minuteOfDay } from '../../zevirov/clock';
import { planDayOf } from '../../structure/planDay';

export type Direction = 'long' | 'short' | 'watch';
export type ScenarioState = 'draft' | 'armed' | 'active' | 'achieved' | 'invalidated' | 'expired';
export type OutcomeCall = 'took' | 'skipped' | 'faded';

export const HANDLES = [
  'on-high',
  'on-low',
  'on-vah',
  'on-val',
  'vah',
  'val',
  'session-high',
  'session-low',
  'weak-above',
  'weak-below',
  'tpoc',
  'vpoc',
  'ib-high',
  'ib-low',
  'bracket-top',
  'bracket-bottom',
  'vwap',
] as const;
export type PlanHandle = (typeof HANDLES)[number];

export const HANDLE_TEXT: Record<PlanHandle, string> = {
  'on-high': 'the overnight high',
  'on-low': 'the overnight low',
  'on-vah': 'the ON VAH',
  'on-val': 'the ON VAL',
  vah: 'the VAH',
  val: 'the VAL',
  'session-high': 'the session high',
  'session-low': 'the session low',
  'weak-above': 'the 1st weak reference above',
  'weak-below': 'the 1st weak reference below',
  tpoc: 'the TPOC',
  vpoc: 'the VPOC',
  'ib-high': 'the IB high',
  'ib-low': 'the IB low',
  'bracket-top': 'the balance area high',
  'bracket-bottom': 'the balance area low',
  vwap: 'VWAP',
};

const LEGACY_HANDLES: Record<string, PlanHandle> = {
  'prior-poc': 'tpoc',
  'prior-vah': 'vah',
  'prior-val': 'val',
};

/** A stored handle as read today: the old "prior-*" names stand for the session's own levels. */
export function readHandle(h: string): PlanHandle | null {
  if (h in LEGACY_HANDLES) return LEGACY_HANDLES[h];
  return (HANDLES as readonly string[]).includes(h) ? (h as PlanHandle) : null;
}

export type PlanLevel = { kind: 'price'; price: number } | { kind: 'handle'; handle: PlanHandle | string };

export type OpenWhere = 'above-value' | 'below-value' | 'inside-value' | 'above-range' | 'below-range';
export type RepairRef = 'poor-high' | 'poor-low' | 'virgin-vpoc';
export type TrendSide = 'up' | 'down' | 'either';

export type PlanCondition =
  | { kind: 'cross'; dir: 'above' | 'below'; level: PlanLevel }
  | { kind: 'hold'; dir: 'above' | 'below'; level: PlanLevel; minutes: number }
  | { kind: 'open'; where: OpenWhere }
  | { kind: 'repair'; ref: RepairRef }
  | { kind: 'trend-cessation'; trend: TrendSide }
  | { kind: 'by-time'; minuteEt: number };
export type ConditionKind = PlanCondition['kind'];

export interface ScenarioRuntime {
  levels: Record<string, number | 'dynamic'>;
  latched: Record<string, true>;
  holdSince: Record<string, number>;
}

export interface Scenario {
  id: string;
  day: string;
  symbol: string;
  title: string;
  direction: Direction;
  trigger: PlanCondition[];
  invalidation: PlanCondition[];
  targets: PlanLevel[];
  note: string;
  source: 'manual' | 'brief';
  state: ScenarioState;
  stateAt: Partial<Record<ScenarioState, number>>;
  runtime: ScenarioRuntime;
  outcome?: { call: OutcomeCall; at: number };
}

export const emptyRuntime = (): ScenarioRuntime => ({ levels: {}, latched: {}, holdSince: {} });

export function newScenarioId(now: number, random: () => number = Math.random): string {
  return `bp:${now}:${Math.floor(random() * 1_000_000) % 1_000_000}`;
}

export const titleOf = (s: Pick<Scenario, 'title'>) => s.title.trim() || 'scenario';
export const shownTitle = (s: Pick<Scenario, 'title'>) => s.title.trim() || 'Untitled scenario';

/** A condition kind's default as added to a list. */
export function defaultCondition(kind: ConditionKind, direction: Direction = 'long'): PlanCondition {
  switch (kind) {
    case 'cross':
      return { kind, dir: 'above', level: { kind: 'handle', handle: 'vah' } };
    case 'hold':
      return { kind, dir: 'above', level: { kind: 'handle', handle: 'vah' }, minutes: 10 };
    case 'open':
      return { kind, where: 'above-value' };
    case 'repair':
      return { kind, ref: 'poor-high' };
    case 'trend-cessation':
      return { kind, trend: direction === 'long' ? 'up' : direction === 'short' ? 'down' : 'either' };
    case 'by-time':
      return { kind, minuteEt: 630 };
  }
}

const OPEN_TEXT: Record<OpenWhere, string> = {
  'above-value': "above the prior day's value",
  'below-value': "below the prior day's value",
  'inside-value': "inside the prior day's value",
  'above-range': "above the prior day's range",
  'below-range': "below the prior day's range",
};
const REPAIR_TEXT: Record<RepairRef, string> = {
  'poor-high': 'the poor high repairs',
  'poor-low': 'the poor low repairs',
  'virgin-vpoc': 'a naked VPOC repairs',
};

export const clockText = (minute: number) =>
  `${Math.floor(minute / 60)}:${String(minute % 60).padStart(2, '0')}`;

export function levelText(l: PlanLevel, fmt: (p: number) => string, frozen?: number | 'dynamic'): string {
  const base =
    l.kind === 'price' ? fmt(l.price) : (HANDLE_TEXT[readHandle(l.handle) ?? 'vah'] ?? String(l.handle));
  return typeof frozen === 'number' ? `${base} (${fmt(frozen)})` : base;
}

export function conditionText(
  c: PlanCondition,
  fmt: (p: number) => string,
  frozen?: number | 'dynamic',
): string {
  switch (c.kind) {
    case 'cross':
      return `price crosses ${c.dir} ${levelText(c.level, fmt, frozen)}`;
    case 'hold':
      return `price holds ${c.dir} ${levelText(c.level, fmt, frozen)} for ${c.minutes} min`;
    case 'open':
      return `the session opens ${OPEN_TEXT[c.where]}`;
    case 'repair':
      return REPAIR_TEXT[c.ref];
    case 'trend-cessation':
      return c.trend === 'either'
        ? 'the trend ceases: an exit event, not a reversal'
        : `the ${c.trend} trend ceases: an exit event, not a reversal`;
    case 'by-time':
      return `by ${clockText(c.minuteEt)} ET`;
  }
}

/** The plan day of an instant: its trading day, rolled past weekends and closed holidays. */
export const planDay = planDayOf;

/** A level's value: its price, "dynamic" for VWAP, else the handle's value now. */
function resolveLevel(
  l: PlanLevel,
  value: (h: PlanHandle) => number | undefined,
): number | 'dynamic' | PlanHandle {
  if (l.kind === 'price') return l.price;
  const h = readHandle(l.handle) ?? 'vah';
  if (h === 'vwap') return 'dynamic';
  const v = value(h);
  return v !== undefined && Number.isFinite(v) ? v : h;
}

export type Transition = { scenario: Scenario; to: ScenarioState; reason: string };

/** Arms a scenario on the levels of now, or names the handles that have no value yet. */
export function armScenario(
  s: Scenario,
  value: (h: PlanHandle) => number | undefined,
  now: number,
): { ok: true; scenario: Scenario } | { ok: false; error: string } {
  const levels: ScenarioRuntime['levels'] = {};
  const missing: string[] = [];
  const take = (key: string, l: PlanLevel) => {
    const v = resolveLevel(l, value);
    if (typeof v === 'number' || v === 'dynamic') levels[key] = v;
    else if (!missing.includes(v)) missing.push(v);
  };
  s.trigger.forEach((c, i) => (c.kind === 'cross' || c.kind === 'hold') && take(`t${i}`, c.level));
  s.invalidation.forEach((c, i) => (c.kind === 'cross' || c.kind === 'hold') && take(`i${i}`, c.level));
  s.targets.forEach((l, i) => take(`g${i}`, l));
  if (missing.length > 0)
    return {
      ok: false,
      error: `Cannot arm yet: no value for ${missing.map((h) => h.replace(/-/g, ' ')).join(', ')}`,
    };
  return {
    ok: true,
    scenario: {
      ...s,
      state: 'armed',
      stateAt: { ...s.stateAt, armed: now },
      runtime: { levels, latched: {}, holdSince: {} },
    },
  };
}

export interface PlanSpan {
  lo: number;
  hi: number;
  close: number;
  atMs: number;
}
export interface PlanContext {
  vwap?: number;
  openWhere?: OpenWhere;
}

const ET = 'America/New_York';

function levelValue(rt: ScenarioRuntime, key: string, ctx: PlanContext): number | null {
  const v = rt.levels[key];
  if (v === 'dynamic') return ctx.vwap !== undefined && Number.isFinite(ctx.vwap) ? ctx.vwap : null;
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

/** A by-time condition: in the trigger list it holds until its minute has passed; in the
 *  invalidation list it kills once that minute has passed. */
function byTimeMet(minuteEt: number, inInvalidation: boolean, nowMinute: number): boolean {
  return inInvalidation ? nowMinute > minuteEt : nowMinute <= minuteEt;
}

function targetTraded(dir: Direction, v: number, span: PlanSpan): boolean {
  if (dir === 'long') return span.hi >= v;
  if (dir === 'short') return span.lo <= v;
  // A watch is done once the span reaches the target, from either side.
  return span.lo <= v && v <= span.hi;
}

function stamp(s: Scenario, to: ScenarioState, at: number): Scenario {
  return { ...s, state: to, stateAt: { ...s.stateAt, [to]: at } };
}

const tracked = (s: Scenario) => s.state === 'armed' || s.state === 'active';

// The runtime maps of one scenario's sweep, copied on first write only.
interface Work {
  s: Scenario;
  latched: Record<string, true>;
  holdSince: Record<string, number>;
}

function latchKey(w: Work, k: string) {
  if (w.latched === w.s.runtime.latched) w.latched = { ...w.latched };
  w.latched[k] = true;
}

function setHold(w: Work, k: string, v: number | undefined) {
  if (w.holdSince[k] === v) return;
  if (w.holdSince === w.s.runtime.holdSince) w.holdSince = { ...w.holdSince };
  if (v === undefined) delete w.holdSince[k];
  else w.holdSince[k] = v;
}

function conditionMet(
  w: Work,
  c: PlanCondition,
  key: string,
  inv: boolean,
  span: PlanSpan,
  ctx: PlanContext,
  nowMinute: number,
): boolean {
  if (w.latched[key]) return true;
  switch (c.kind) {
    case 'cross': {
      const v = levelValue(w.s.runtime, key, ctx);
      if (v === null || !(c.dir === 'above' ? span.hi >= v : span.lo <= v)) return false;
      latchKey(w, key);
      return true;
    }
    case 'hold': {
      const v = levelValue(w.s.runtime, key, ctx);
      const beyond = v !== null && (c.dir === 'above' ? span.close > v : span.close < v);
      if (!beyond) {
        setHold(w, key, undefined);
        return false;
      }
      const since = w.holdSince[key] ?? span.atMs;
      setHold(w, key, since);
      if (span.atMs - since < c.minutes * 60_000) return false;
      latchKey(w, key);
      return true;
    }
    case 'open':
      if (ctx.openWhere !== c.where) return false;
      latchKey(w, key);
      return true;
    case 'by-time':
      return byTimeMet(c.minuteEt, inv, nowMinute);
    default:
      return false;
  }
}

const KEYS = { t: [] as string[], i: [] as string[], g: [] as string[] };
function keyOf(p: 't' | 'i' | 'g', i: number): string {
  return (KEYS[p][i] ??= `${p}${i}`);
}

function evaluateOne(
  s: Scenario,
  span: PlanSpan,
  ctx: PlanContext,
  nowMinute: number,
  out: Transition[],
): Scenario {
  const w: Work = { s, latched: s.runtime.latched, holdSince: s.runtime.holdSince };
  let invalid = false;
  for (let i = 0; i < s.invalidation.length; i++)
    if (conditionMet(w, s.invalidation[i], keyOf('i', i), true, span, ctx, nowMinute)) invalid = true;
  let allMet = !invalid && s.trigger.length > 0;
  if (!invalid)
    for (let i = 0; i < s.trigger.length; i++)
      if (!conditionMet(w, s.trigger[i], keyOf('t', i), false, span, ctx, nowMinute)) allMet = false;
  let next =
    w.latched === s.runtime.latched && w.holdSince === s.runtime.holdSince
      ? s
      : { ...s, runtime: { ...s.runtime, latched: w.latched, holdSince: w.holdSince } };
  if (invalid) {
    next = stamp(next, 'invalidated', span.atMs);
    out.push({ scenario: next, to: 'invalidated', reason: 'invalidation condition met' });
    return next;
  }
  if (next.state === 'armed' && allMet) {
    next = stamp(next, 'active', span.atMs);
    out.push({ scenario: next, to: 'active', reason: 'all trigger conditions met' });
  }
  if (next.state === 'active') {
    for (let i = 0; i < s.targets.length; i++) {
      const v = levelValue(s.runtime, keyOf('g', i), ctx);
      if (v === null || !targetTraded(s.direction, v, span)) continue;
      next = stamp(next, 'achieved', span.atMs);
      out.push({ scenario: next, to: 'achieved', reason: 'target traded' });
      break;
    }
  }
  return next;
}

/** One live sweep over the scenarios; the list comes back unchanged (same array) when nothing moved. */
export function evaluatePlans(
  scenarios: readonly Scenario[],
  span: PlanSpan,
  ctx: PlanContext,
): { scenarios: readonly Scenario[]; transitions: Transition[] } {
  const transitions: Transition[] = [];
  if (!scenarios.some(tracked)) return { scenarios, transitions };
  const nowMinute = minuteOfDay(span.atMs, ET);
  let changed = false;
  const next = scenarios.map((s) => {
    if (!tracked(s)) return s;
    const n = evaluateOne(s, span, ctx, nowMinute, transitions);
    if (n !== s) changed = true;
    return n;
  });
  return { scenarios: changed ? next : scenarios, transitions };
}

export type LatchEvent =
  { kind: 'repair'; ref: RepairRef } | { kind: 'trend-cessation'; direction: 'up' | 'down' };

/** The reference events of a sweep that latch conditions: virgin levels and poor highs or lows. */
export function latchEventsOfRefs(events: readonly { kind: string; label: string }[]): LatchEvent[] {
  const out: LatchEvent[] = [];
  for (const e of events) {
    if (e.kind === 'virgin') out.push({ kind: 'repair', ref: 'virgin-vpoc' });
    else if (e.kind === 'poor') {
      if (e.label.includes('Poor High')) out.push({ kind: 'repair', ref: 'poor-high' });
      if (e.label.includes('Poor Low')) out.push({ kind: 'repair', ref: 'poor-low' });
    }
  }
  return out;
}

function latches(c: PlanCondition, e: LatchEvent): boolean {
  if (e.kind === 'repair') return c.kind === 'repair' && c.ref === e.ref;
  return c.kind === 'trend-cessation' && (c.trend === 'either' || c.trend === e.direction);
}

/** Latches the conditions an event satisfies and moves the scenarios that it completes. */
export function latchPlans(
  scenarios: readonly Scenario[],
  event: LatchEvent,
  now: number,
): { scenarios: readonly Scenario[]; transitions: Transition[] } {
  const transitions: Transition[] = [];
  const reason = event.kind === 'repair' ? `${event.ref} repaired` : `${event.direction} trend ceased`;
  const nowMinute = minuteOfDay(now, ET);
  let changed = false;
  const next = scenarios.map((s) => {
    if (!tracked(s)) return s;
    const latched = { ...s.runtime.latched };
    let fresh = false;
    const walk = (list: PlanCondition[], p: string) =>
      list.forEach((c, i) => {
        if (!latched[`${p}${i}`] && latches(c, event)) {
          latched[`${p}${i}`] = true;
          fresh = true;
        }
      });
    walk(s.trigger, 't');
    walk(s.invalidation, 'i');
    if (!fresh) return s;
    changed = true;
    let n: Scenario = { ...s, runtime: { ...s.runtime, latched } };
    const met = (c: PlanCondition, key: string, inv: boolean) =>
      latched[key] === true || (c.kind === 'by-time' && byTimeMet(c.minuteEt, inv, nowMinute));
    if (s.invalidation.some((c, i) => met(c, `i${i}`, true))) {
      n = stamp(n, 'invalidated', now);
      transitions.push({ scenario: n, to: 'invalidated', reason });
    } else if (
      s.state === 'armed' &&
      s.trigger.length > 0 &&
      s.trigger.every((c, i) => met(c, `t${i}`, false))
    ) {
      n = stamp(n, 'active', now);
      transitions.push({ scenario: n, to: 'active', reason });
    }
    return n;
  });
  return { scenarios: changed ? next : scenarios, transitions };
}

/** The old day's tracked scenarios expired at a day change; null when none was tracked. */
export function expireDay(scenarios: readonly Scenario[], now: number): Scenario[] | null {
  if (!scenarios.some(tracked)) return null;
  return scenarios.map((s) => (tracked(s) ? stamp(s, 'expired', now) : s));
}

export const RESOLVED: readonly ScenarioState[] = ['achieved', 'invalidated', 'expired'];
export const isResolved = (s: Scenario) => RESOLVED.includes(s.state);

export const CALL_TEXT: Record<OutcomeCall, string> = {
  took: 'took it',
  skipped: 'skipped',
  faded: 'faded it',
};

/** Records an answer; the journal note is due only for the first answer. */
export function recordOutcome(
  s: Scenario,
  call: OutcomeCall,
  now: number,
): { scenario: Scenario; note: string | null } | null {
  if (!isResolved(s)) return null;
  const note = s.outcome ? null : `Plan '${titleOf(s)}': ${s.state}. Outcome: ${CALL_TEXT[call]}.`;
  return { scenario: { ...s, outcome: { call, at: now } }, note };
}

/** The plan days of the last seven calendar days, newest first, leaving out today's and repeats. */
export function backlogDays(now: number): string[] {
  const today = planDay(now);
  const out: string[] = [];
  for (let d = 1; d <= 7; d++) {
    const k = planDay(now - d * 86_400_000);
    if (k !== today && !out.includes(k)) out.push(k);
  }
  return out;
}

export function findBacklog(
  now: number,
  load: (day: string) => readonly Scenario[],
): { day: string; scenarios: Scenario[] } | null {
  for (const day of backlogDays(now)) {
    const open = load(day).filter((s) => isResolved(s) && !s.outcome);
    if (open.length > 0) return { day, scenarios: open };
  }
  return null;
}

export interface ResolvedScenario {
  id: string;
  title: string;
  direction: Direction;
  source: Scenario['source'];
  state: ScenarioState;
  resolvedAt?: number;
  outcome?: Scenario['outcome'];
}

export function resolvedScenarios(list: readonly Scenario[]): ResolvedScenario[] {
  return list
    .filter(isResolved)
    .map((s) => ({
      id: s.id,
      title: s.title,
      direction: s.direction,
      source: s.source,
      state: s.state,
      resolvedAt: s.stateAt[s.state],
      outcome: s.outcome,
    }))
    .sort((a, b) => (a.resolvedAt ?? 0) - (b.resolvedAt ?? 0));
}

export const STATE_ORDER: readonly ScenarioState[] = [
  'active',
  'armed',
  'draft',
  'achieved',
  'invalidated',
  'expired',
];
export const STATE_BADGE: Record<ScenarioState, string> = {
  draft: 'Draft',
  armed: 'Armed',
  active: 'Trigger met',
  achieved: 'Target traded',
  invalidated: 'Invalidated',
  expired: 'Expired',
};

export function sortScenarios(list: readonly Scenario[]): Scenario[] {
  return [...list].sort(
    (a, b) =>
      STATE_ORDER.indexOf(a.state) - STATE_ORDER.indexOf(b.state) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0),
  );
}

export const planKey = (symbol: string, day: string) => `plan:${symbol}:${day}`;

export interface BriefPrefill {
  direction: Direction;
  crossAbove?: number;
  crossBelow?: number;
  target?: number;
}

/** The draft a brief row hands over. */
export function prefillFromBrief(arm: BriefPrefill, text: string): Partial<Scenario> {
  const head = text.split('→')[0].trim();
  const trigger: PlanCondition[] = [];
  if (typeof arm.crossAbove === 'number')
    trigger.push({ kind: 'cross', dir: 'above', level: { kind: 'price', price: arm.crossAbove } });
  if (typeof arm.crossBelow === 'number')
    trigger.push({ kind: 'cross', dir: 'below', level: { kind: 'price', price: arm.crossBelow } });
  return {
    title: head || 'Brief scenario',
    direction: arm.direction,
    trigger,
    targets: typeof arm.target === 'number' ? [{ kind: 'price', price: arm.target }] : [],
    source: 'brief',
  };
}

export function makeDraft(
  symbol: string,
  now: number,
  prefill?: Partial<Scenario>,
  random?: () => number,
): Scenario {
  return {
    id: newScenarioId(now, random),
    day: planDay(now),
    symbol,
    title: '',
    direction: 'long',
    trigger: [defaultCondition('cross')],
    invalidation: [],
    targets: [],
    note: '',
    source: 'manual',
    state: 'draft',
    stateAt: {},
    runtime: emptyRuntime(),
    ...prefill,
  };
}

export const disarm = (s: Scenario): Scenario => ({ ...s, state: 'draft', runtime: emptyRuntime() });

export function duplicate(s: Scenario, now: number, random?: () => number): Scenario {
  return {
    ...s,
    id: newScenarioId(now, random),
    state: 'draft',
    stateAt: {},
    runtime: emptyRuntime(),
    outcome: undefined,
    title: s.title ? `${s.title} (copy)` : '',
  };
}
