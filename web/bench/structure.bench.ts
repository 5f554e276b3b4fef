// Structure reads: the day read and its chips over 250 built 23-hour profiles with their
// priors, and the tape reads over one developing 23-hour session with its overnight bars.
import { bench } from './harness.ts';
import { tickWalk } from './tickWalk.ts';
import { buildZevirov } from '../src/zevirov/builder.ts';
import type { Zevirov } from '../src/zevirov/types.ts';
import {
  cessationLevel,
  classifyDay,
  closingSpike,
  findDataGaps,
  gapClock,
  liquidationLegs,
  stateOptions,
  tempoRead,
  trendRotationState,
  volumeFlow,
  zevirovChips,
} from '../src/structure/index.ts';

const MIN = 60_000;
const TICK = 0.25;
const SESSION_MINUTES = 23 * 60;
const FIRST = Date.UTC(2026, 0, 4, 23, 0);

const walk = tickWalk(424242, TICK);

const config = {
  tickSize: TICK,
  sessionStartMinuteUtc: 1080,
  sessionEndMinuteUtc: 1020,
  sessionZone: 'America/New_York',
};
const profiles: Zevirov[] = [];
let level = Math.round(5000 / TICK);
for (let d = 0; d < 251; d++) {
  const bars = walk(FIRST + d * 1440 * MIN, SESSION_MINUTES, level);
  level = Math.round(bars[bars.length - 1].close / TICK);
  profiles.push(buildZevirov(bars, config));
}

bench(
  'structure: day read + chips + state + cessation ×250',
  10,
  () => {
    let n = 0;
    for (let i = 1; i < profiles.length; i++) {
      const p = profiles[i];
      const prior = profiles[i - 1];
      const o = stateOptions(p);
      n += classifyDay(p, { prior }).levels.length;
      n += zevirovChips(p, prior).length;
      n += trendRotationState(p.periods, o).iteration;
      n += cessationLevel(p.periods, o)?.price ?? 0;
    }
    return n;
  },
  { runs: 30, warmup: 5 },
);

// One developing session: 420 overnight minutes, then 1,380 session minutes with a gap open.
const overnight = walk(FIRST - 420 * MIN, 420, Math.round(5000 / TICK));
const sessionBars = walk(FIRST, SESSION_MINUTES, Math.round(5004 / TICK));
const developing = buildZevirov(sessionBars, { tickSize: TICK });
const lastEnd = sessionBars[sessionBars.length - 1].time + MIN;

bench(
  'structure: tempo, volume flow, legs, gaps, spike, gap clock',
  1,
  () => {
    let n = 0;
    n += tempoRead(sessionBars, {
      letterHeight: TICK,
      periods: developing.periods,
      priorBars: overnight,
    }).samples;
    n += volumeFlow(sessionBars) === 'growing' ? 1 : 0;
    n += liquidationLegs(sessionBars, { rowHeight: TICK, overnightBars: overnight }).length;
    n += findDataGaps(sessionBars).length;
    n += closingSpike(sessionBars, { cutoffMs: lastEnd - 60 * MIN })?.size ?? 0;
    n +=
      gapClock(sessionBars, { open: 5004, prevHigh: 5001, prevLow: 4990, tick: TICK, sessionOver: false })
        ?.insideMinutes ?? 0;
    return n;
  },
  { runs: 200, warmup: 100 },
);
