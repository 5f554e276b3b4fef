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

if (0) bench(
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
for (let r = 0; r < 600; r++) { flip = !flip; bars[bars.length - 1] = flip ? grown : lastBars; profiles[profiles.length - 1] = flip ? grownProfile : lastProfile; baseRates(profiles, { bars }, cache); }
