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

/** The closed days' weak walk, under the weak rules named by `key`. */
interface ClosedWeak {
  sets: readonly RefSet[];
  key: string;
  days: RefDay[];
  walk: WeakWalk;
  weakPoor: PlainRef[];
}

/** The closed days' poor extremes or session extremes, under the rules named by `key`. */
interface ClosedPlain {
  sets: readonly RefSet[];
  key: string;
  refs: PlainRef[];
}

/** Names of each family's rules, apart from whether the family is wanted at all. */
export interface ReferenceRulesKeys {
  weak: string;
  poor: string;
  session: string;
}

/** Are `a` the sets of every day of `days` but the newest, in order? */
function sameSets(a: readonly RefSet[], days: readonly RefDay[]): boolean {
  let k = 0;
  for (let d = 0; d < days.length - 1; d++)
    for (const set of days[d].sets) if (k >= a.length || a[k++] !== set) return false;
  return k === a.length;
}

/**
 * Walks the references of `days` (whose sets keep their identity while their profile does);
 * `rulesKey` names the rules, one name for all families or one for each, so a change of a
 * family's rules walks that family again. A family switched off and on again under the same
 * rules reuses its walk of the closed days.
 */
export class ReferenceWalker {
  #weak: ClosedWeak | null = null;
  #poor: ClosedPlain | null = null;
  #session: ClosedPlain | null = null;

  walk(
    days: readonly RefDay[],
    rules: ReferenceRules,
    rulesKey: string | ReferenceRulesKeys,
  ): ReferenceWalks {
    if (days.length === 0) return { weak: [], weakPoor: [], poor: [], session: [] };
    const keys =
      typeof rulesKey === 'string' ? { weak: rulesKey, poor: rulesKey, session: rulesKey } : rulesKey;
    const closedDays = days.slice(0, -1);
    let closedSets: RefSet[] | null = null;
    const setsOfClosed = () => (closedSets ??= closedDays.flatMap((d) => d.sets));
    const last = days[days.length - 1];
    let weak: WeakRef[] = [];
    let weakPoor: PlainRef[] = [];
    if (rules.wantWeak) {
      let closed = this.#weak;
      if (!closed || closed.key !== keys.weak || !sameSets(closed.sets, days)) {
        const weakDays = closedDays.map((d) => withRule(d, rules.weakOf));
        const walk = new WeakWalk(weakDays, rules.weak);
        while (walk.walked < weakDays.length) walk.step();
        closed = {
          sets: setsOfClosed(),
          key: keys.weak,
          days: weakDays,
          walk,
          weakPoor: poorReferences(weakDays, rules.weak),
        };
        this.#weak = closed;
      }
      const weakLast = withRule(last, rules.weakOf);
      const weakDays = [...closed.days, weakLast];
      const walk = closed.walk.fork(weakDays);
      walk.step();
      weak = sameDaySurvivors(walk.surviving(), weakDays, rules.weak);
      weakPoor = extend(closed.weakPoor, weakLast, rules.weak, poorReferences([weakLast], rules.weak));
    }
    let poor: PlainRef[] = [];
    if (rules.wantPoor) {
      let closed = this.#poor;
      if (!closed || closed.key !== keys.poor || !sameSets(closed.sets, days)) {
        const poorDays = closedDays.map((d) => withRule(d, rules.poorOf));
        closed = { sets: setsOfClosed(), key: keys.poor, refs: poorReferences(poorDays, rules.poor) };
        this.#poor = closed;
      }
      const poorLast = withRule(last, rules.poorOf);
      poor = extend(closed.refs, poorLast, rules.poor, poorReferences([poorLast], rules.poor));
    }
    let session: PlainRef[] = [];
    if (rules.wantSession) {
      let closed = this.#session;
      if (!closed || closed.key !== keys.session || !sameSets(closed.sets, days)) {
        const sessionDays = closedDays.map((d) => withRule(d, rules.sessionOf));
        closed = {
          sets: setsOfClosed(),
          key: keys.session,
          refs: sessionExtremes(sessionDays, rules.session),
        };
        this.#session = closed;
      }
      const sessionLast = withRule(last, rules.sessionOf);
      session = extend(
        closed.refs,
        sessionLast,
        rules.session,
        sessionExtremes([sessionLast], rules.session),
      );
    }
    return { weak, weakPoor, poor, session };
  }
}
