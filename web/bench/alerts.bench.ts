// The alert sweep of one live update over 200 armed alerts, 3,000 reference candidates and 20
// balance areas, quiet and with an alert and a reference firing (stores encoded as written), and
// the held-level update of 1,000 levels over 250 sessions.
import { bench } from './harness.ts';
import type { Bracket, BracketBuild } from '../src/structure/index.ts';
import { normalizeRefAlerts } from '../src/workstation/setStyle.ts';
import { encodeStored } from '../src/state/storage.ts';
import {
  sweepBrackets,
  sweepPriceAlerts,
  sweepRefLevels,
  type PriceAlert,
  type RefAlertState,
  type SweepLevel,
} from '../src/workstation/alerts/sweeps.ts';
import { updateHeldLevels } from '../src/workstation/userLevels/held.ts';
import type { HeldLevel } from '../src/workstation/userLevels/types.ts';

const alerts: PriceAlert[] = Array.from({ length: 200 }, (_, i) => ({
  id: `al-${i}`,
  price: 4000 + i * 5,
  enabled: true,
  createdAt: 0,
}));
const KINDS = ['virgin', 'poor', 'singleprint', 'gap', 'lvn'];
const candidates: SweepLevel[] = Array.from({ length: 3000 }, (_, i) => ({
  key: `ref:${i}`,
  kind: KINDS[i % KINDS.length],
  price: 3000 + i * 0.75 + 0.1,
  label: `Level ${i}`,
}));
const state: RefAlertState = {
  fired: Array.from({ length: 500 }, (_, i) => `old:${i}`),
  events: Array.from({ length: 20 }, (_, i) => ({
    key: `old:${i}`,
    kind: 'virgin',
    price: 1,
    label: 'x',
    at: i,
  })),
};
const brackets: Bracket[] = Array.from({ length: 20 }, (_, i) => ({
  id: `b${i}`,
  days: [`2026-01-${String(i + 1).padStart(2, '0')}`],
  valueLow: 3500 + i * 40,
  valueHigh: 3520 + i * 40,
  priceLow: 3490 + i * 40,
  priceHigh: 3530 + i * 40,
  tests: [{ day: `2026-01-${String(i + 1).padStart(2, '0')}`, side: 'top', outcome: 'rejected' }],
  closedBy: i < 19 ? 'acceptance-above' : null,
}));
const build: BracketBuild = { brackets, active: brackets[19], pendingFailDay: null };
const cfg = normalizeRefAlerts({
  enabled: true,
  kinds: { 'bracket-edge-test': true, 'bracket-look-fail': true, 'bracket-acceptance': true },
});
const fmt = (p: number) => p.toFixed(2);

function liveUpdate(lo: number, hi: number, prev: number, write: boolean) {
  const a = sweepPriceAlerts(alerts, lo, hi, prev, 1);
  const r = sweepRefLevels(state, candidates, cfg, lo, hi, prev, 1);
  const memory = { fired: new Set<string>(), baseline: false };
  const b = sweepBrackets(build, memory, cfg, { lo, hi, prev, day: '2026-02-01', now: 1, fmt });
  if (write && a.fired.length > 0) encodeStored(a.alerts);
  if (write && r.fired.length > 0) encodeStored(r.state);
  return a.fired.length + r.fired.length + b.length;
}

// Between alerts (every 5 points) and candidates (every 0.75 from 3000.1; none near 4002.6), away
// from the areas' edges, whose outcomes were taken as the baseline.
const quietMemory = { fired: new Set<string>(), baseline: false };
const quiet = () =>
  sweepPriceAlerts(alerts, 4002.5, 4002.75, 4002.5, 1).fired.length +
  sweepRefLevels(state, candidates, cfg, 4002.5, 4002.75, 4002.5, 1).fired.length +
  sweepBrackets(build, quietMemory, cfg, {
    lo: 4002.5,
    hi: 4002.75,
    prev: 4002.5,
    day: '2026-02-01',
    now: 1,
    fmt,
  }).length;
if (quiet() !== 0) throw new Error('the quiet span fires');
bench('alert sweep, live update, nothing firing', 0.1, quiet, { runs: 200, warmup: 20 });

// 4000 is an alert; 3000.1 + 1333 × 0.75 = 3999.85 is a candidate.
if (liveUpdate(3999.75, 4000, 3999.75, true) < 2) throw new Error('the firing span fires nothing');
bench(
  'alert sweep, an alert and a reference firing, stores encoded',
  3,
  () => liveUpdate(3999.75, 4000, 3999.75, true),
  {
    runs: 100,
    warmup: 10,
  },
);

const DAY = 86_400_000;
const sessions = Array.from({ length: 250 }, (_, i) => ({
  start: i * DAY,
  high: 5000 + (i % 40),
  low: 4900 - (i % 40),
}));
const SIDES = ['high', 'low', 'vpoc', 'spUp', 'spDown', 'gapUp', 'gapDown', 'lvn'] as const;
const generated: HeldLevel[] = Array.from({ length: 1000 }, (_, i) => ({
  key: `k|set|${SIDES[i % 8]}|${i}`,
  kind: 'k',
  side: SIDES[i % 8],
  anchor: 4800 + (i % 300),
  letter: 0.25,
  originTs: (i % 250) * DAY,
  label: `Held ${i}`,
  textColor: '',
  lineColor: '',
}));
bench(
  'held levels, 1,000 over 250 sessions',
  2,
  () => updateHeldLevels(generated, generated, sessions).length,
  {
    runs: 50,
  },
);
