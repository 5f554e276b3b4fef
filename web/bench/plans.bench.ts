// One live sweep over 20 armed scenarios of six conditions and three targets each, none moving.
import { bench } from './harness.ts';
import {
  armScenario,
  evaluatePlans,
  makeDraft,
  type PlanCondition,
  type Scenario,
} from '../src/workstation/plans/model.ts';

const AT = Date.UTC(2026, 2, 10, 14, 0);
const conds = (i: number): PlanCondition[] => [
  { kind: 'cross', dir: 'above', level: { kind: 'price', price: 6000 + i } },
  { kind: 'hold', dir: 'above', level: { kind: 'handle', handle: 'vah' }, minutes: 10 },
  { kind: 'cross', dir: 'below', level: { kind: 'handle', handle: 'vwap' } },
  { kind: 'open', where: 'above-range' },
  { kind: 'repair', ref: 'poor-high' },
  { kind: 'by-time', minuteEt: 900 },
];
const scenarios: Scenario[] = Array.from({ length: 20 }, (_, i) => {
  const r = armScenario(
    makeDraft('ES', AT, {
      trigger: conds(i),
      targets: [6100, 6110, 6120].map((price) => ({ kind: 'price' as const, price })),
    }),
    () => 5010,
    AT,
  );
  if (!r.ok) throw new Error(r.error);
  return r.scenario;
});
const ctx = { vwap: 4000, openWhere: 'inside-value' as const };
let t = AT;
const sweep = () =>
  evaluatePlans(scenarios, { lo: 5000, hi: 5002, close: 5001, atMs: (t += 1000) }, ctx).transitions.length;
if (sweep() !== 0) throw new Error('the quiet sweep moves a scenario');
bench('battle plans, 20 armed scenarios per sweep', 0.05, sweep, { runs: 500, warmup: 50 });
