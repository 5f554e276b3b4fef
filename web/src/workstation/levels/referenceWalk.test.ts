import { describe, expect, it } from 'vitest';
import {
  poorReferences,
  sessionExtremes,
  weakReferences,
  type MatchRule,
  type RefDay,
  type RefPeriod,
  type RefSet,
} from '../../structure/references';
import { carryLvns, type CarriedLvn, type LvnDay } from '../../structure/lvns';
import { CarryMemo } from './carryMemo';
import { ReferenceWalker, type ReferenceRules } from './referenceWalk';

const HOUR = 3_600_000;

function random(seed: number): () => number {
  let x = seed;
  return () => {
    x = (x * 1103515245 + 12345) % 2147483648;
    return x / 2147483648;
  };
}

function refSet(setId: string, periods: RefPeriod[], endTime: number, prior?: RefSet): RefSet {
  const high = Math.max(...periods.map((p) => p.high));
  const low = Math.min(...periods.map((p) => p.low));
  return {
    setId,
    generates: true,
    letter: 1,
    open: periods[0].low + 1,
    high,
    low,
    close: periods[periods.length - 1].high - 1,
    periods,
    endTime,
    priorOpen: prior?.open,
    priorHigh: prior?.high,
    priorLow: prior?.low,
    priorClose: prior?.close,
  };
}

/**
 * Days of a whole session ('full') and a later, shorter one inside it ('day', ending first),
 * on a one-point letter; the newest day is cut after `cut` periods.
 */
function days(seed: number, count: number, cut: number): RefDay[] {
  const next = random(seed);
  let price = 5000;
  const out: RefDay[] = [];
  let prior: Record<string, RefSet> = {};
  for (let d = 0; d < count; d++) {
    const n = d === count - 1 ? cut : 10;
    const periods: RefPeriod[] = [];
    for (let i = 0; i < n; i++) {
      price += Math.round((next() - 0.5) * 6);
      const low = price - Math.floor(next() * 4);
      periods.push({ high: low + 1 + Math.floor(next() * 4), low, letter: String.fromCharCode(65 + i) });
    }
    const end = d * 24 * HOUR + n * HOUR;
    const sets = [refSet('full', periods, end, prior.full)];
    if (n > 4) sets.unshift(refSet('day', periods.slice(2, n - 1), end - HOUR, prior.day));
    prior = Object.fromEntries(sets.map((s) => [s.setId, s]));
    out.push({ date: `d${d}`, sets });
  }
  return out;
}

const rules = (match: MatchRule): ReferenceRules => ({
  weak: match,
  poor: match,
  session: match,
  weakOf: () => ({}),
  poorOf: () => ({}),
  sessionOf: (s) => ({ markPoor: s.setId === 'day' }),
  wantWeak: true,
  wantPoor: true,
  wantSession: true,
});

describe('references kept between bars', () => {
  it.each([
    ['any', { mode: 'any' }, 11],
    ['same', { mode: 'same' }, 12],
    ['specific', { mode: 'specific', setIds: ['full'] }, 13],
  ] as const)('matches a full walk bar by bar on the newest day (%s)', (_, match, seed) => {
    const walker = new ReferenceWalker();
    const closed = days(seed, 40, 10).slice(0, -1);
    for (let cut = 1; cut <= 10; cut++) {
      const all = [...closed, days(seed, 40, cut).at(-1)!];
      const got = walker.walk(all, rules(match), 'k');
      const sessionDays = all.map((d) => ({
        ...d,
        sets: d.sets.map((s) => ({ ...s, markPoor: s.setId === 'day' })),
      }));
      expect(got.weak.map((w) => [w.date, w.setId, w.type, w.anchor, w.period])).toEqual(
        weakReferences(all, match).map((w) => [w.date, w.setId, w.type, w.anchor, w.period]),
      );
      const plain = (r: { date: string; setId: string; type: string; anchor: number }) => [
        r.date,
        r.setId,
        r.type,
        r.anchor,
      ];
      expect(got.poor.map(plain)).toEqual(poorReferences(all, match).map(plain));
      expect(got.weakPoor.map(plain)).toEqual(poorReferences(all, match).map(plain));
      expect(got.session.map(plain)).toEqual(sessionExtremes(sessionDays, match).map(plain));
    }
  });

  it('walks again when the rules or a closed day change', () => {
    const walker = new ReferenceWalker();
    const a = days(21, 20, 10);
    const b = days(22, 20, 10);
    walker.walk(a, rules({ mode: 'any' }), 'k');
    expect(walker.walk(b, rules({ mode: 'any' }), 'k').weak).toEqual(weakReferences(b, { mode: 'any' }));
    expect(walker.walk(b, rules({ mode: 'same' }), 'other').weak).toEqual(
      weakReferences(b, { mode: 'same' }),
    );
  });

  it('walks only the family whose rules changed, and again when its closed days change', () => {
    const walker = new ReferenceWalker();
    const a = days(23, 20, 10);
    const keys = { weak: 'w', poor: 'p', session: 's' };
    const any = rules({ mode: 'any' });
    const first = walker.walk(a, any, keys);
    // Weak off and on again, then the poor rules changed: each answer matches a fresh walk.
    expect(walker.walk(a, { ...any, wantWeak: false }, keys).weak).toEqual([]);
    expect(walker.walk(a, any, keys)).toEqual(first);
    const poorSame = { ...any, poor: { mode: 'same' } as MatchRule };
    const changed = walker.walk(a, poorSame, { ...keys, poor: 'p2' });
    expect(changed).toEqual(new ReferenceWalker().walk(a, poorSame, 'fresh'));
    const b = days(24, 20, 10);
    expect(walker.walk(b, poorSame, { ...keys, poor: 'p2' })).toEqual(
      new ReferenceWalker().walk(b, poorSame, 'fresh'),
    );
  });
});

describe('carried lines kept between bars', () => {
  it('matches a full carry while the newest day trades to old nodes', () => {
    const match: MatchRule = { mode: 'any' };
    const memo = new CarryMemo<LvnDay['sets'][number], CarriedLvn>(
      (d) => carryLvns(d, match),
      (n) => ({ setId: n.setId, generates: true, nodes: [n], high: NaN, low: NaN }),
      (n) => `${n.setId}|${n.kind}|${n.anchor.toFixed(4)}`,
    );
    const node = (anchor: number) => ({ kind: 'interior' as const, anchor, runLow: anchor, runHigh: anchor });
    const day = (date: string, low: number, high: number, nodes: number[]): LvnDay => ({
      date,
      sets: [{ setId: 'full', generates: true, nodes: nodes.map(node), high, low }],
    });
    const closed = [day('d0', 90, 110, [95, 105]), day('d1', 100, 120, [115]), day('d2', 80, 95, [85, 115])];
    for (const last of [day('d3', 96, 99, []), day('d3', 96, 112, [97]), day('d3', 60, 130, [115])]) {
      const all = [...closed, last];
      expect(memo.run(all.length, (i) => all[i], ['k', ...closed])).toEqual(carryLvns(all, match));
    }
  });
});
