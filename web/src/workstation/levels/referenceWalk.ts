// The weak, poor and session-extreme references of a day list, kept between runs: the days before
// the newest stay as they were when a bar lands on the newest one, so their walk, their records
// and their own day rows are reused and only the newest day is walked again.
import {
  matchesSet,
  poorReferences,
  repairs,
  sessionExtremes,
  WeakWalk,
  type MatchRule,
  type PlainRef,
  type RefDay,
  type RefSet,
  type WeakRef,
} from '../../structure/references';

export interface ReferenceRules {
  weak: MatchRule;
  poor: MatchRule;
  session: MatchRule;
  /** Per set: what it generates and reads on each walk. */
  weakOf: (set: RefSet) => Partial<RefSet>;
  poorOf: (set: RefSet) => Partial<RefSet>;
  sessionOf: (set: RefSet) => Partial<RefSet>;
  /** Which walks run. */
  wantWeak: boolean;
  wantPoor: boolean;
  wantSession: boolean;
}

export interface ReferenceWalks {
  /** Weak references before clustering. */
  weak: WeakRef[];
  /** Poor extremes under the weak rules (the weak lines leave out their prices). */
  weakPoor: PlainRef[];
  poor: PlainRef[];
  session: PlainRef[];
}

const withRule = (day: RefDay, gen: (set: RefSet) => Partial<RefSet>): RefDay => ({
  ...day,
  sets: day.sets.map((s) => ({ ...s, ...gen(s) })),
});

/** Has a set of `day` that may judge the reference traded two letters through it? */
function repairedOn(r: PlainRef, day: RefDay, match: MatchRule): boolean {
  return day.sets.some((s) => matchesSet(match, r.setId, s.setId) && repairs(r, s));
}

/** The closed days' references, minus what the newest day repaired, then the newest day's own. */
function extend(closed: readonly PlainRef[], last: RefDay, match: MatchRule, own: PlainRef[]): PlainRef[] {
  const kept = closed.filter((r) => !repairedOn(r, last, match));
  return kept.length === 0 ? own : own.length === 0 ? kept : [...kept, ...own];
}

/** Drops weak references a later-ending set of their own day traded through. */
function sameDaySurvivors(refs: readonly WeakRef[], days: readonly RefDay[], match: MatchRule): WeakRef[] {
  const byDate = new Map<string, RefDay>();
  for (const d of days) byDate.set(d.date, d);
  return refs.filter((r) => {
    const day = byDate.get(r.date);
    if (!day) return true;
    return !day.sets.some(
      (s) => s.endTime > r.originEndTime && matchesSet(match, r.setId, s.setId) && repairs(r, s),
    );
  });
}

interface Closed {
  /** The closed days' sets by identity, and the rules they were walked under. */
  sets: readonly RefSet[];
  rulesKey: string;
  weakDays: RefDay[];
  poorDays: RefDay[];
  sessionDays: RefDay[];
  walk: WeakWalk | null;
  weakPoor: PlainRef[];
  poor: PlainRef[];
  session: PlainRef[];
}

function sameSets(a: readonly RefSet[], b: readonly RefSet[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * Walks the references of `days` (whose sets keep their identity while their profile does);
 * `rulesKey` names the rules, so a change of settings walks everything again.
 */
export class ReferenceWalker {
  #closed: Closed | null = null;

  walk(days: readonly RefDay[], rules: ReferenceRules, rulesKey: string): ReferenceWalks {
    if (days.length === 0) return { weak: [], weakPoor: [], poor: [], session: [] };
    const closedDays = days.slice(0, -1);
    const closedSets = closedDays.flatMap((d) => d.sets);
    let closed = this.#closed;
    if (!closed || closed.rulesKey !== rulesKey || !sameSets(closed.sets, closedSets)) {
      closed = this.#walkClosed(closedDays, closedSets, rules, rulesKey);
      this.#closed = closed;
    }
    const last = days[days.length - 1];
    const weakLast = withRule(last, rules.weakOf);
    const weakDays = [...closed.weakDays, weakLast];
    let weak: WeakRef[] = [];
    let weakPoor: PlainRef[] = [];
    if (rules.wantWeak && closed.walk) {
      const walk = closed.walk.fork(weakDays);
      walk.step();
      weak = sameDaySurvivors(walk.surviving(), weakDays, rules.weak);
      weakPoor = extend(closed.weakPoor, weakLast, rules.weak, poorReferences([weakLast], rules.weak));
    }
    const poorLast = withRule(last, rules.poorOf);
    const poor = rules.wantPoor
      ? extend(closed.poor, poorLast, rules.poor, poorReferences([poorLast], rules.poor))
      : [];
    const sessionLast = withRule(last, rules.sessionOf);
    const session = rules.wantSession
      ? extend(closed.session, sessionLast, rules.session, sessionExtremes([sessionLast], rules.session))
      : [];
    return { weak, weakPoor, poor, session };
  }

  #walkClosed(
    days: readonly RefDay[],
    sets: readonly RefSet[],
    rules: ReferenceRules,
    rulesKey: string,
  ): Closed {
    const weakDays = days.map((d) => withRule(d, rules.weakOf));
    const poorDays = days.map((d) => withRule(d, rules.poorOf));
    const sessionDays = days.map((d) => withRule(d, rules.sessionOf));
    let walk: WeakWalk | null = null;
    if (rules.wantWeak) {
      walk = new WeakWalk(weakDays, rules.weak);
      while (walk.walked < weakDays.length) walk.step();
    }
    return {
      sets,
      rulesKey,
      weakDays,
      poorDays,
      sessionDays,
      walk,
      weakPoor: rules.wantWeak ? poorReferences(weakDays, rules.weak) : [],
      poor: rules.wantPoor ? poorReferences(poorDays, rules.poor) : [],
      session: rules.wantSession ? sessionExtremes(sessionDays, rules.session) : [],
    };
  }
}
