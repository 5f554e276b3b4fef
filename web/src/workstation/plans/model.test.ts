import { describe, expect, it } from 'vitest';
import {
  armScenario,
  conditionText,
  defaultCondition,
  duplicate,
  evaluatePlans,
  expireDay,
  latchEventsOfRefs,
  latchPlans,
  makeDraft,
  planDay,
  prefillFromBrief,
  recordOutcome,
  resolvedScenarios,
  sortScenarios,
  type PlanCondition,
  type PlanHandle,
  type Scenario,
} from './model';

const fmt = (p: number) => p.toFixed(2);
// 2026-03-10 is a Tuesday; New York is on daylight time (UTC−4).
const ET = (h: number, m: number) => Date.UTC(2026, 2, 10, h + 4, m);
const VALUES: Partial<Record<PlanHandle, number>> = { vah: 5010, val: 4990, tpoc: 5000 };
const value = (h: PlanHandle) => VALUES[h];
const priceLevel = (price: number) => ({ kind: 'price' as const, price });
const cross = (dir: 'above' | 'below', price: number): PlanCondition => ({
  kind: 'cross',
  dir,
  level: priceLevel(price),
});

function armed(p: Partial<Scenario>): Scenario {
  const r = armScenario(
    makeDraft('ES', ET(9, 0), p, () => 0.5),
    value,
    ET(9, 0),
  );
  if (!r.ok) throw new Error(r.error);
  return r.scenario;
}
const span = (lo: number, hi: number, atMs = ET(10, 0), close = hi) => ({ lo, hi, close, atMs });
const step = (s: Scenario, sp: ReturnType<typeof span>, ctx = {}) => evaluatePlans([s], sp, ctx);

describe('arming', () => {
  it('freezes handle values, keeps VWAP live and reads the old prior-* handles', () => {
    const s = armed({
      trigger: [{ kind: 'cross', dir: 'above', level: { kind: 'handle', handle: 'prior-vah' } }],
      invalidation: [{ kind: 'hold', dir: 'below', level: { kind: 'handle', handle: 'vwap' }, minutes: 5 }],
      targets: [{ kind: 'handle', handle: 'tpoc' }, priceLevel(5050)],
    });
    expect(s.state).toBe('armed');
    expect(s.stateAt.armed).toBe(ET(9, 0));
    expect(s.runtime.levels).toEqual({ t0: 5010, i0: 'dynamic', g0: 5000, g1: 5050 });
  });

  it('names each missing handle once', () => {
    const r = armScenario(
      makeDraft('ES', 0, {
        trigger: [
          { kind: 'cross', dir: 'above', level: { kind: 'handle', handle: 'on-vah' } },
          { kind: 'hold', dir: 'above', level: { kind: 'handle', handle: 'on-vah' }, minutes: 3 },
        ],
        targets: [{ kind: 'handle', handle: 'ib-high' }],
      }),
      value,
      0,
    );
    expect(r).toEqual({ ok: false, error: 'Cannot arm yet: no value for on vah, ib high' });
  });
});

describe('tracking on live spans', () => {
  it.each([
    ['long reaches a target above', 'long', 5020, [5015, 5021], 'achieved'],
    ['short reaches a target below', 'short', 5000, [4999, 5011], 'achieved'],
    ['watch stays active while the span is under the target', 'watch', 5100, [5000, 5010], 'active'],
    ['watch reached from below', 'watch', 5100, [5095, 5100], 'achieved'],
    ['watch reached from above', 'watch', 4900, [4900, 5011], 'achieved'],
  ] as const)('%s: activation and achievement in one sweep', (_, direction, target, [lo, hi], want) => {
    const s = armed({ direction, trigger: [cross('above', 5010)], targets: [priceLevel(target)] });
    expect(step(s, span(lo, hi)).scenarios[0].state).toBe(want);
  });

  it('a watch at 5100 stays active across spans that do not reach it', () => {
    let list: readonly Scenario[] = [
      armed({ direction: 'watch', trigger: [cross('above', 5005)], targets: [priceLevel(5100)] }),
    ];
    list = evaluatePlans(list, span(5000, 5010), {}).scenarios;
    list = evaluatePlans(list, span(5002, 5008), {}).scenarios;
    expect(list[0].state).toBe('active');
  });

  it('a jump over the level between two updates meets a cross (the widened span)', () => {
    const s = armed({ trigger: [cross('above', 5012)] });
    const r = step(s, span(5008, 5015, ET(10, 0), 5015));
    expect(r.transitions.map((t) => [t.to, t.reason])).toEqual([['active', 'all trigger conditions met']]);
    expect(r.scenarios[0].runtime.latched).toEqual({ t0: true });
  });

  it('an invalidation beats a trigger in the same sweep', () => {
    const s = armed({
      trigger: [cross('above', 5010)],
      invalidation: [cross('below', 5000)],
      targets: [priceLevel(5011)],
    });
    const r = step(s, span(4999, 5012));
    expect(r.transitions.map((t) => t.to)).toEqual(['invalidated']);
  });

  it('an empty trigger list never activates', () => {
    const s = armed({ trigger: [] });
    expect(step(s, span(0, 1e9)).scenarios[0].state).toBe('armed');
  });

  it('a hold restarts its clock when a close falls back to the level', () => {
    const hold: PlanCondition = {
      kind: 'hold',
      dir: 'above',
      level: { kind: 'handle', handle: 'vah' },
      minutes: 10,
    };
    let list: readonly Scenario[] = [armed({ trigger: [hold] })];
    const at = (m: number, close: number) =>
      (list = evaluatePlans(list, span(close, close, ET(10, m), close), {}).scenarios);
    at(0, 5011);
    at(9, 5012);
    at(10, 5010); // at the VAH: not beyond it
    expect(list[0].runtime.holdSince).toEqual({});
    at(11, 5011);
    at(20, 5011);
    expect(list[0].state).toBe('armed');
    at(21, 5011);
    expect(list[0].state).toBe('active');
  });

  it('a VWAP level reads the live value and is unmet without one', () => {
    const s = armed({
      trigger: [{ kind: 'cross', dir: 'above', level: { kind: 'handle', handle: 'vwap' } }],
    });
    expect(step(s, span(5000, 5004), {}).scenarios[0].state).toBe('armed');
    expect(step(s, span(5000, 5004), { vwap: 5003 }).scenarios[0].state).toBe('active');
  });

  it('an open condition matches the way the session opened', () => {
    const s = armed({ trigger: [{ kind: 'open', where: 'above-range' }] });
    expect(step(s, span(1, 1), { openWhere: 'above-value' }).scenarios[0].state).toBe('armed');
    expect(step(s, span(1, 1), { openWhere: 'above-range' }).scenarios[0].state).toBe('active');
  });

  it.each([
    ['trigger by 10:30 holds at 10:30', 'trigger', 30, 'active'],
    ['trigger by 10:30 no longer at 10:31', 'trigger', 31, 'armed'],
    ['Out by 10:30 leaves it alive at 10:30', 'out', 30, 'armed'],
    ['Out by 10:30 kills it at 10:31', 'out', 31, 'invalidated'],
  ] as const)('%s', (_, list, minute, want) => {
    const byTime: PlanCondition = { kind: 'by-time', minuteEt: 630 };
    const s = armed(
      list === 'trigger'
        ? { trigger: [byTime] }
        : { trigger: [cross('above', 9999)], invalidation: [byTime] },
    );
    expect(step(s, span(5000, 5001, ET(10, minute))).scenarios[0].state).toBe(want);
  });

  it('leaves the list itself unchanged when nothing moved', () => {
    const list = [armed({ trigger: [cross('above', 6000)] }), makeDraft('ES', 0)];
    expect(evaluatePlans(list, span(5000, 5001), {}).scenarios).toBe(list);
  });
});

describe('event latches', () => {
  it('reads repairs from reference events by kind and label', () => {
    expect(
      latchEventsOfRefs([
        { kind: 'virgin', label: 'nVPOC 5000' },
        { kind: 'poor', label: 'Poor High 5020' },
        { kind: 'poor', label: 'Poor Low 4980' },
        { kind: 'lvn', label: 'LVN' },
      ]),
    ).toEqual([
      { kind: 'repair', ref: 'virgin-vpoc' },
      { kind: 'repair', ref: 'poor-high' },
      { kind: 'repair', ref: 'poor-low' },
    ]);
  });

  it('activates on a completed trigger, invalidates on a latched Out, leaves unmatched ones alone', () => {
    const a = armed({ trigger: [{ kind: 'repair', ref: 'poor-high' }] });
    const b = armed({
      trigger: [cross('above', 9999)],
      invalidation: [{ kind: 'trend-cessation', trend: 'either' }],
    });
    const c = armed({ trigger: [{ kind: 'trend-cessation', trend: 'down' }] });
    const r1 = latchPlans([a], { kind: 'repair', ref: 'poor-high' }, ET(11, 0));
    expect(r1.transitions.map((t) => [t.to, t.reason])).toEqual([['active', 'poor-high repaired']]);
    const r2 = latchPlans([b, c], { kind: 'trend-cessation', direction: 'up' }, ET(11, 0));
    expect(r2.transitions.map((t) => [t.to, t.reason])).toEqual([['invalidated', 'up trend ceased']]);
    expect(r2.scenarios[1]).toBe(c);
  });
});

describe('day, outcomes and lists', () => {
  it('rolls weekends and closed days to the next trading day', () => {
    expect(planDay(Date.UTC(2026, 2, 14, 15))).toBe('2026-03-16'); // Saturday
    expect(planDay(Date.UTC(2026, 11, 25, 15))).toBe('2026-12-28'); // Christmas, a Friday
  });

  it('expires tracked scenarios at the day roll and keeps drafts', () => {
    const list = [armed({}), makeDraft('ES', 0)];
    const out = expireDay(list, 7)!;
    expect(out.map((s) => s.state)).toEqual(['expired', 'draft']);
    expect(out[0].stateAt.expired).toBe(7);
    expect(expireDay([makeDraft('ES', 0)], 7)).toBeNull();
  });

  it('writes the journal note on the first answer only, and only for resolved scenarios', () => {
    const done = { ...armed({ title: 'Fade the VAH' }), state: 'invalidated' as const };
    const first = recordOutcome(done, 'took', 1)!;
    expect(first.note).toBe("Plan 'Fade the VAH': invalidated. Outcome: took it.");
    const again = recordOutcome(first.scenario, 'faded', 2)!;
    expect(again).toEqual({ scenario: { ...done, outcome: { call: 'faded', at: 2 } }, note: null });
    expect(recordOutcome(armed({}), 'took', 1)).toBeNull();
  });

  it('sorts cards by state then id and lists resolved ones by time', () => {
    const mk = (id: string, state: Scenario['state'], at?: number) =>
      ({ ...makeDraft('ES', 0), id, state, stateAt: at === undefined ? {} : { [state]: at } }) as Scenario;
    const list = [
      mk('b', 'expired', 5),
      mk('a', 'draft'),
      mk('c', 'active'),
      mk('d', 'achieved'),
      mk('e', 'armed'),
    ];
    expect(sortScenarios(list).map((s) => s.id)).toEqual(['c', 'e', 'a', 'd', 'b']);
    expect(resolvedScenarios(list).map((s) => [s.id, s.resolvedAt])).toEqual([
      ['d', undefined],
      ['b', 5],
    ]);
  });

  it('copies, defaults and texts', () => {
    const s = makeDraft('ES', 0, { title: 'A' });
    expect(duplicate(s, 1).title).toBe('A (copy)');
    expect(duplicate({ ...s, title: '' }, 1).title).toBe('');
    expect(defaultCondition('trend-cessation', 'short')).toEqual({ kind: 'trend-cessation', trend: 'down' });
    expect(conditionText(defaultCondition('hold'), fmt, 5010)).toBe(
      'price holds above the VAH (5010.00) for 10 min',
    );
    expect(conditionText({ kind: 'by-time', minuteEt: 570 }, fmt)).toBe('by 9:30 ET');
    expect(
      prefillFromBrief({ direction: 'short', crossBelow: 4990, target: 4970 }, ' Look below VAL → short'),
    ).toEqual({
      title: 'Look below VAL',
      direction: 'short',
      trigger: [cross('below', 4990)],
      targets: [priceLevel(4970)],
      source: 'brief',
    });
  });
});
