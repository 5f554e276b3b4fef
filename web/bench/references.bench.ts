// Reference engine and location reads: weak, poor and session references with clusters and
// filters over 250 days of an overnight and an RTH set, the single-print fill statistics of one
// 23-hour session, and magnets, confluence, balance areas and the edge read over 250 sessions.
import { bench } from './harness.ts';
import { buildZevirov } from '../src/zevirov/builder.ts';
import type { Bar, Zevirov } from '../src/zevirov/types.ts';
import {
  balanceState,
  bracketStats,
  buildBrackets,
  clusterWeak,
  dropExtremesAtWeak,
  dropWeakAtPoor,
  dropWeakOwnAtPoor,
  edgeRead,
  findConfluence,
  findMagnets,
  findSinglePrintSets,
  poorReferences,
  sessionExtremes,
  singlePrintFillStats,
  weakReferences,
  type RefDay,
  type RefSet,
} from '../src/structure/index.ts';

const MIN = 60_000;
const TICK = 0.25;
const FIRST = Date.UTC(2026, 0, 4, 23, 0);
const ON_MINUTES = 930;
const RTH_MINUTES = 450;

let seed = 343434;
function random(): number {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}

function walk(start: number, minutes: number, from: number): Bar[] {
  const bars: Bar[] = [];
  let tick = from;
  for (let m = 0; m < minutes; m++) {
    const lo = tick - Math.floor(random() * 6);
    const hi = tick + Math.floor(random() * 6);
    const close = lo + Math.floor(random() * (hi - lo + 1));
    bars.push({
      time: start + m * MIN,
      open: tick * TICK,
      high: hi * TICK,
      low: lo * TICK,
      close: close * TICK,
      volume: 1 + Math.floor(random() * 500),
    });
    tick = close;
  }
  return bars;
}

const config = { tickSize: TICK, periodMinutes: 30 };
const sessions: { on: Zevirov; rth: Zevirov; whole: Zevirov; bars: Bar[] }[] = [];
let level = Math.round(5000 / TICK);
for (let d = 0; d < 250; d++) {
  const bars = walk(FIRST + d * 1440 * MIN, ON_MINUTES + RTH_MINUTES, level);
  level = Math.round(bars[bars.length - 1].close / TICK);
  sessions.push({
    on: buildZevirov(bars.slice(0, ON_MINUTES), config),
    rth: buildZevirov(bars.slice(ON_MINUTES), config),
    whole: buildZevirov(bars, config),
    bars,
  });
}

function refSet(setId: string, p: Zevirov, prior: Zevirov | undefined, earlier?: Zevirov): RefSet {
  const end = p.periods.length ? p.periods[p.periods.length - 1].endTime : 0;
  return {
    setId,
    generates: true,
    letter: TICK,
    open: p.open,
    high: p.rangeHigh,
    low: p.rangeLow,
    close: p.close,
    periods: p.periods,
    endTime: end,
    singleBases: findSinglePrintSets(p.levels, p.poc).map((s) => s.anchor),
    earlierSets: earlier ? [{ setId: 'on', high: earlier.rangeHigh, low: earlier.rangeLow }] : [],
    priorOpen: prior?.open,
    priorHigh: prior?.rangeHigh,
    priorLow: prior?.rangeLow,
    priorClose: prior?.close,
    gapLevel:
      prior && p.open > prior.rangeHigh
        ? prior.rangeHigh
        : prior && p.open < prior.rangeLow
          ? prior.rangeLow
          : undefined,
  };
}

const days: RefDay[] = sessions.map((s, d) => ({
  date: `d${d}`,
  sets: [refSet('on', s.on, sessions[d - 1]?.on), refSet('rth', s.rth, sessions[d - 1]?.rth, s.on)],
}));
const any = { mode: 'any' };

bench('references: weak + poor + session extremes, clusters, filters (250 days × 2 sets)', 20, () => {
  const weak = clusterWeak(weakReferences(days, any));
  const poor = poorReferences(days, any);
  const shown = dropWeakOwnAtPoor(dropWeakAtPoor(weak, poor), poor);
  return dropExtremesAtWeak(sessionExtremes(days, any), shown).length + shown.length;
});

const one = sessions[sessions.length - 1];
bench('references: single-print fill statistics (one 23-hour session)', 1.5, () =>
  singlePrintFillStats(one.whole, one.bars),
);

const wholes = sessions.map((s) => s.whole);
const balance = wholes.map((p, i) => ({
  day: `d${i}`,
  vah: p.vah,
  val: p.val,
  high: p.rangeHigh,
  low: p.rangeLow,
  close: p.close,
}));
const records = wholes.flatMap((p, i) => [
  { key: `virgin|${i}|vpoc`, kind: 'virgin', price: p.vpoc },
  { key: `poor|${i}|high`, kind: 'poor', price: p.rangeHigh },
  { key: `poor|${i}|low`, kind: 'poor', price: p.rangeLow },
]);
const last = wholes[wholes.length - 1];
bench('location: magnets + confluence + brackets + bracket stats + edge read (250 sessions)', 5, () => {
  const m = findMagnets(wholes, { tickSize: TICK, travelDir: 'up' });
  const c = findConfluence(records, last.close, TICK);
  const settings = { letterSize: TICK };
  const state = balanceState(buildBrackets(balance, settings), false, last.close);
  const stats = bracketStats(balance, settings);
  const e = edgeRead({
    price: last.close,
    dayRange: { high: last.rangeHigh, low: last.rangeLow },
    developingVa: { vah: last.vah, val: last.val },
    bracket: state,
    clusters: c.clusters.map((x) => x.center),
    magnets: [...m.above, ...m.below].map((x) => x.price),
    minuteEt: 720,
  });
  return m.above.length + stats.brackets + e.long.score;
});
