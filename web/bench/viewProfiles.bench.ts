// The chart's view profiles over 250 loaded 23-hour sessions with two day sets, a weekly span set
// and a weekly main composite: one new bar in the newest session, nothing changed, and the
// cumulative profile over 390 cached days.
import { bench } from './harness.ts';
import { tradingDayMaker } from './tradingDays.ts';
import { cumulativeZevirov } from '../src/zevirov/cumulative.ts';
import type { TradingDay } from '../src/zevirov/types.ts';
import { DEFAULT_ZEVIROV_SET, type ZevirovSet } from '../src/workstation/constants.ts';
import { defaultSettings } from '../src/workstation/settings.ts';
import { viewProfiles, type ViewInputs } from '../src/workstation/viewProfiles.ts';

const MIN = 60_000;
const TICK = 0.25;

const tradingDays = tradingDayMaker(987);

const all = tradingDays(391);
const sessions = all.slice(-251, -1);
const sets: ZevirovSet[] = [
  { ...DEFAULT_ZEVIROV_SET, id: 'rth', name: 'RTH' },
  { ...DEFAULT_ZEVIROV_SET, id: 'full', name: 'Full day', sessionStart: 1080, sessionEnd: 1020 },
  {
    ...DEFAULT_ZEVIROV_SET,
    id: 'wk',
    name: 'Weekly Full day',
    sessionStart: 1080,
    sessionEnd: 1020,
    span: 'week',
  },
];
const settings = { ...defaultSettings(), zevirovSets: sets, compositeRangeMode: 'week' };
const inputs = (list: TradingDay[]): ViewInputs => ({
  symbol: { name: 'ES', source: 'imported', instrument: 'ES', sessions: list },
  settings,
  now: Date.UTC(2026, 0, 1),
});

/** The sessions with one more bar in the newest one (a new list and a new newest session). */
function withNewBar(list: TradingDay[], n: number): TradingDay[] {
  const last = list[list.length - 1];
  const prev = last.bars[last.bars.length - 1];
  const bar = { ...prev, time: prev.time + n * MIN };
  return [...list.slice(0, -1), { ...last, bars: [...last.bars, bar] }];
}

// Warm every cache, then check that a new bar leaves the older columns as they were.
let current = sessions;
const before = viewProfiles(inputs(current));
const next = viewProfiles(inputs(withNewBar(current, 1)));
if (
  next.dayGroups[0] !== before.dayGroups[0] ||
  next.dayGroups.at(-3)!.cols[0] !== before.dayGroups.at(-3)!.cols[0]
) {
  throw new Error('a new bar in the newest session rebuilt older columns');
}

let step = 1;
let pending = current;
bench('view profiles: one new bar, 250 sessions, 3 sets (≤ 8 ms)', 8, () => viewProfiles(inputs(pending)), {
  runs: 40,
  warmup: 5,
  setup: () => {
    step += 1;
    pending = withNewBar(current, step);
    current = sessions;
  },
});

// Nothing changed: the same inputs answer the same record. Beside it, what a fresh call over the
// unchanged sessions costs (a new settings record of the same values), for reference.
const steady = inputs(sessions);
viewProfiles(steady);
bench('view profiles: nothing changed (≤ 1 ms)', 1, () => viewProfiles(steady), { runs: 60, warmup: 10 });
{
  const times: number[] = [];
  for (let r = 0; r < 45; r++) {
    const fresh = { ...steady, settings: { ...settings } };
    const t0 = performance.now();
    viewProfiles(fresh);
    if (r >= 5) times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  const at = (q: number) => times[Math.round((times.length - 1) * q)].toFixed(2);
  console.log(
    `  (reference: the same values under a new settings record take ${at(0.5)} ms, p10 ${at(0.1)} – p90 ${at(0.9)})`,
  );
}

const request = {
  sets,
  fromSetIds: ['full'],
  sessions: all.slice(0, 390),
  days: 390,
  baseCfg: { tickSize: TICK, pricePrecision: 2, initialBalancePeriods: 2 },
  tickMult: 1,
  vaPercent: 0.7,
  sessionZone: 'America/New_York',
  tickSize: TICK,
};
cumulativeZevirov(request);
bench('cumulative profile: 390 cached days (≤ 4 ms)', 4, () => cumulativeZevirov(request), {
  runs: 40,
  warmup: 5,
});
