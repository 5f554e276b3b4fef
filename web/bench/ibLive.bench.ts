// One live IB bar into a 30-day chart: regroup the sessions and produce the profile set.
// Only the developing day may be rebuilt; every older day's profile must come from the cache.
import { bench, printReference } from './harness.ts';
import { weekdayBars } from './weekdayBars.ts';
import { updateSpine, buildSpine, type SessionSpine } from '../src/data/ib/spine.ts';
import { cachedZevirov } from '../src/zevirov/builder.ts';
import type { Bar, Zevirov } from '../src/zevirov/types.ts';

const CONFIG = { tickSize: 0.25 };

const all = weekdayBars(30, 22 * 60, 11);
// The developing day is half done; the live bar is the minute forming after it.
const cut = all.length - 660;
const barMap = new Map<number, Bar>();
for (let i = 0; i < cut; i++) barMap.set(all[i].time, all[i]);
const options = { bars: barMap, depthBars: null, reignStartMs: 0, boundaryMinEt: 960 };
const profilesOf = (s: SessionSpine): Zevirov[] =>
  s.sessions.map((d) => cachedZevirov(d.bars, CONFIG, d.label));

let spine = buildSpine(options);
let profiles = profilesOf(spine);
const forming = all[cut];
let tick = 0;

function ingestOne(): Zevirov[] {
  tick++;
  const bar: Bar = {
    ...forming,
    close: forming.close + (tick % 4) * 0.25,
    high: forming.high + (tick % 4) * 0.25,
    volume: forming.volume + tick,
  };
  barMap.set(bar.time, bar);
  spine = updateSpine(spine, options, [bar]);
  return (profiles = profilesOf(spine));
}

// Set-up check: after an update, the older days are the same session objects and the same
// profile objects; only the developing day is new.
const before = profiles;
const beforeSessions = spine.sessions;
ingestOne();
if (spine.sessions.length !== 30) throw new Error(`expected 30 sessions, got ${spine.sessions.length}`);
for (let i = 0; i < 29; i++) {
  if (spine.sessions[i] !== beforeSessions[i] || profiles[i] !== before[i])
    throw new Error(`day ${spine.sessions[i].key} was rebuilt by a live bar of the developing day`);
}
if (profiles[29] === before[29]) throw new Error('the developing day was not rebuilt');

// The first live bars of a fresh page run before the optimiser has taken the builder up
// (printed for reference); a chart that streams holds the figure after that.
{
  const first: number[] = [];
  for (let r = 0; r < 60; r++) {
    const t0 = performance.now();
    ingestOne();
    first.push(performance.now() - t0);
  }
  printReference('  (the first 60 live bars of this process)', first);
}
bench('IB live bar into 30 days: spine + profile set', 0.3, ingestOne, { runs: 200, warmup: 300 });
