// The three sweeps over a live price span: price alerts, reference levels the chart generates
// and balance-area events. Each takes the newest state and hands back the next one with what
// fired; sound, toasts and records are the alert center's business.
import type { Bracket, BracketBuild } from '../../structure';
import type { RefAlertConfig } from '../setStyle';

export interface PriceAlert {
  id: string;
  price: number;
  label?: string;
  enabled: boolean;
  createdAt: number;
  armedFrom?: number;
  triggeredAt?: number;
}

export interface SweepLevel {
  key: string;
  kind: string;
  price: number;
  label: string;
  span?: { lo: number; hi: number };
}

export interface RefEvent {
  key: string;
  kind: string;
  price: number;
  label: string;
  at: number;
}

export interface RefAlertState {
  fired: string[];
  events: RefEvent[];
}

export const FIRED_KEEP = 500;
export const EVENTS_KEEP = 20;
/** Half the width of the band an edge test must touch, in price units on every instrument. */
export const EDGE_BAND = 0.5;

/** The span widened to the previous price; null while there is none or the span is empty. */
export function widenSpan(lo: number, hi: number, prev: number | null): { lo: number; hi: number } | null {
  if (prev === null || !Number.isFinite(prev)) return null;
  const l = Number.isFinite(lo) ? Math.min(lo, prev) : prev;
  const h = Number.isFinite(hi) ? Math.max(hi, prev) : prev;
  return l > h ? null : { lo: l, hi: h };
}

const RANDOM_CHARS = '0123456789abcdefghijklmnopqrstuvwxyz';

export function newAlertId(now: number, random: () => number = Math.random): string {
  let tail = '';
  for (let i = 0; i < 5; i++) tail += RANDOM_CHARS[Math.floor(random() * 36) % 36];
  return `al-${now.toString(36)}-${tail}`;
}

export function sweepPriceAlerts(
  alerts: readonly PriceAlert[],
  lo: number,
  hi: number,
  prev: number | null,
  now: number,
): { alerts: readonly PriceAlert[]; fired: PriceAlert[] } {
  const span = widenSpan(lo, hi, prev);
  if (!span || !alerts.some((a) => a.enabled && a.triggeredAt === undefined)) return { alerts, fired: [] };
  const fired: PriceAlert[] = [];
  const next = alerts.map((a) => {
    if (!a.enabled || a.triggeredAt !== undefined || !(a.price >= span.lo && a.price <= span.hi)) return a;
    const hit = { ...a, triggeredAt: now };
    fired.push(hit);
    return hit;
  });
  return fired.length > 0 ? { alerts: next, fired } : { alerts, fired };
}

export function sweepRefLevels(
  state: RefAlertState,
  candidates: readonly SweepLevel[],
  cfg: RefAlertConfig,
  lo: number,
  hi: number,
  prev: number | null,
  now: number,
): { state: RefAlertState; fired: RefEvent[] } {
  const span = widenSpan(lo, hi, prev);
  if (!span || !cfg.enabled) return { state, fired: [] };
  // The fired keys are looked up only for levels the span touched: most updates touch none.
  let done: Set<string> | null = null;
  const fired: RefEvent[] = [];
  for (const c of candidates) {
    if (!Number.isFinite(c.price)) continue;
    const touched = c.span
      ? c.span.lo <= span.hi && c.span.hi >= span.lo
      : c.price >= span.lo && c.price <= span.hi;
    if (!touched || cfg.kinds[c.kind] !== true) continue;
    done ??= new Set(state.fired);
    if (done.has(c.key)) continue;
    done.add(c.key);
    fired.push({ key: c.key, kind: c.kind, price: c.price, label: c.label, at: now });
  }
  if (fired.length === 0) return { state, fired };
  const firedKeys = [...state.fired, ...fired.map((e) => e.key)].slice(-FIRED_KEEP);
  const events = [...[...fired].reverse(), ...state.events].slice(0, EVENTS_KEEP);
  return { state: { fired: firedKeys, events }, fired };
}

export interface BracketEvent extends RefEvent {
  day: string;
  bracketId: string;
  side: 'top' | 'bottom';
}

export interface BracketMemory {
  /** Keys already fired or taken at the baseline; lives in memory only. */
  fired: Set<string>;
  /** Whether the first balance areas of this symbol were taken as the baseline. */
  baseline: boolean;
}

function outcomeEvents(
  brackets: readonly Bracket[],
  fmt: (p: number) => string,
  now: number,
): BracketEvent[] {
  const out: BracketEvent[] = [];
  for (const b of brackets) {
    for (const t of b.tests) {
      if (t.outcome !== 'rejected') continue;
      const price = t.side === 'top' ? b.priceHigh : b.priceLow;
      out.push({
        key: `bracket-look-fail:${b.id}:${t.day}:${t.side}`,
        kind: 'bracket-look-fail',
        price,
        label: `Look ${t.side === 'top' ? 'above' : 'below'} the balance area ${fmt(price)} failed`,
        at: now,
        day: t.day,
        bracketId: b.id,
        side: t.side,
      });
    }
    if (b.closedBy) {
      const side = b.closedBy === 'acceptance-above' ? 'top' : 'bottom';
      const day = b.tests.find((t) => t.outcome === 'broke')?.day ?? b.days[b.days.length - 1] ?? '';
      const price = side === 'top' ? b.priceHigh : b.priceLow;
      out.push({
        key: `bracket-acceptance:${b.id}:${day}:${side}`,
        kind: 'bracket-acceptance',
        price,
        label: `Value accepted ${side === 'top' ? 'above' : 'below'} the balance area ${fmt(price)}`,
        at: now,
        day,
        bracketId: b.id,
        side,
      });
    }
  }
  return out;
}

// The outcomes of one set of balance areas do not change between live updates: worked out once.
const outcomeMemo = new WeakMap<BracketBuild, { fmt: (p: number) => string; events: BracketEvent[] }>();

function outcomesOf(build: BracketBuild, fmt: (p: number) => string): BracketEvent[] {
  const kept = outcomeMemo.get(build);
  if (kept && kept.fmt === fmt) return kept.events;
  const events = outcomeEvents(build.brackets, fmt, 0);
  outcomeMemo.set(build, { fmt, events });
  return events;
}

/** Balance-area events of the span; `memory` is updated in place so a repeat sweep stays silent. */
export function sweepBrackets(
  build: BracketBuild | null,
  memory: BracketMemory,
  cfg: RefAlertConfig,
  o: { lo: number; hi: number; prev: number | null; day: string; now: number; fmt: (p: number) => string },
): BracketEvent[] {
  const on = (k: string) => cfg.kinds[k] === true;
  if (!build || build.brackets.length === 0) return [];
  // The outcomes already on the first areas a symbol brings are history, not news.
  if (!memory.baseline) {
    memory.baseline = true;
    for (const e of outcomesOf(build, o.fmt)) memory.fired.add(e.key);
  }
  if (!cfg.enabled || !(on('bracket-edge-test') || on('bracket-look-fail') || on('bracket-acceptance')))
    return [];
  const span = widenSpan(o.lo, o.hi, o.prev);
  if (!span) return [];
  const out: BracketEvent[] = [];
  const a = build.active;
  if (a && on('bracket-edge-test')) {
    for (const side of ['top', 'bottom'] as const) {
      const price = side === 'top' ? a.valueHigh : a.valueLow;
      if (!(price - EDGE_BAND <= span.hi && price + EDGE_BAND >= span.lo)) continue;
      out.push({
        key: `bracket-edge-test:${a.id}:${side}:${o.day}`,
        kind: 'bracket-edge-test',
        price,
        label: `Balance area ${side} edge ${o.fmt(price)} tested`,
        at: o.now,
        day: o.day,
        bracketId: a.id,
        side,
      });
    }
  }
  for (const e of outcomesOf(build, o.fmt))
    if (on(e.kind) && !memory.fired.has(e.key)) out.push({ ...e, at: o.now });
  const fresh = out.filter((e) => !memory.fired.has(e.key));
  for (const e of fresh) memory.fired.add(e.key);
  return fresh;
}
