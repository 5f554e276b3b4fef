// History statistics over a year of RTH sessions with one-minute bars: base rates, similar
// days, the IB extension cone from its day groups to its counts, and the anomaly chips.
import { bench } from './harness.ts';
import { tickWalk } from './tickWalk.ts';
import { buildZevirov } from '../src/zevirov/builder.ts';
import type { Bar, Zevirov } from '../src/zevirov/types.ts';
import {
  anomalyChips,
  baseRateCache,
  baseRates,
  coneSample,
  ibCone,
  ibExtensionQuantiles,
  ibStatsRows,
  similarDays,
} from '../src/structure/index.ts';

const MIN = 60_000;
const DAY = 1440 * MIN;
const TICK = 0.25;
const RTH_MINUTES = 390;
const FIRST = Date.UTC(2026, 0, 5, 14, 30);

const walk = tickWalk(353535, TICK);

const config = { tickSize: TICK, periodMinutes: 30, initialBalancePeriods: 2 };
const profiles: Zevirov[] = [];
const bars: Bar[][] = [];
let level = Math.round(5000 / TICK);
for (let d = 0; d < 250; d++) {
  // An occasional opening gap so that the gap rows take samples.
  const from = level + (d % 7 === 0 ? 40 : 0);
  const b = walk(FIRST + d * DAY, RTH_MINUTES, from);
  level = Math.round(b[b.length - 1].close / TICK);
  bars.push(b);
  profiles.push(buildZevirov(b, config));
}
const groups = profiles.map((p) => ({ cols: [{ zevirov: p }] }));

bench(
  'history: base rates cold ×250 RTH sessions (rows built so far)',
  200,
  () => baseRates(profiles, { bars }).rows.length,
  {
    runs: 10,
    warmup: 2,
  },
);

// Through the cache: one more bar in the newest session rebuilds only that session.
const cache = baseRateCache();
baseRates(profiles, { bars }, cache);
const lastBars = bars[bars.length - 1];
const grown = [
  ...lastBars,
  { ...lastBars[lastBars.length - 1], time: lastBars[lastBars.length - 1].time + MIN },
];
const grownProfile = buildZevirov(grown, config);
const lastProfile = profiles[profiles.length - 1];
let flip = false;
bench(
  'history: base rates through the cache after one new bar',
  5,
  () => {
    flip = !flip;
    bars[bars.length - 1] = flip ? grown : lastBars;
    profiles[profiles.length - 1] = flip ? grownProfile : lastProfile;
    const n = baseRates(profiles, { bars }, cache).rows.length;
    if (cache.rebuilt !== 1) throw new Error(`the cache rebuilt ${cache.rebuilt} sessions, not 1`);
    return n;
  },
  { runs: 30, warmup: 5 },
);

bench('history: similar days over 250', 3, () => similarDays(profiles, profiles.length - 1).candidates, {
  runs: 50,
  warmup: 10,
});

bench(
  'history: IB cone, sample to counts over 250 day groups',
  1,
  () => {
    const s = coneSample(groups)!;
    const q = ibExtensionQuantiles([...s.sample, s.target]);
    return ibCone(s.target, q, { rows: ibStatsRows(s.sample) }).n;
  },
  { runs: 200, warmup: 50 },
);

bench('history: anomaly chips', 0.3, () => anomalyChips(profiles).length, { runs: 500, warmup: 100 });
