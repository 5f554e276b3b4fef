// Profile builder: a 23-hour session against the in-process floor (a minimal TPO counter),
// 250 "Full day" sessions cold (fresh process) and warm, the page's whole route for a year,
// bytes kept per cached profile; then the same with volume at price and through the cache.
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import v8 from 'node:v8';
import vm from 'node:vm';
import { bench, benchRatio, printReference, recordFigure, recordTimes } from './harness.ts';
import { floorProfile } from './tpoFloor.ts';
import { FULL_DAY, fullDayLists, pagePath, yearOfBars } from './pagePath.ts';
import { groupSessions } from '../src/zevirov/session.ts';
import { buildZevirov, cachedZevirov } from '../src/zevirov/builder.ts';
import type { Bar, VapCell, VapSource, ZevirovConfig } from '../src/zevirov/types.ts';

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc') as () => void;

const MIN = 60_000;
const TICK = 0.25;
const SESSION_MINUTES = 23 * 60;

// Deterministic so every run measures the same data.
let seed = 12345;
function random(): number {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}

// Cells by minute since FIRST, the way an in-memory accumulator holds them.
const FIRST = Date.UTC(2026, 0, 4, 23, 0);
const cellsByMinute: VapCell[][] = [];
const vap: VapSource = { key: 'bench', at: (t) => cellsByMinute[(t - FIRST) / MIN] };

/** 18:00 New York (23:00 UTC in winter) on day `d` after 2026-01-04, for 23 hours. */
function session(d: number): Bar[] {
  const start = FIRST + d * 1440 * MIN;
  const bars: Bar[] = [];
  let tick = Math.round(5000 / TICK) + Math.round((random() - 0.5) * 400);
  for (let m = 0; m < SESSION_MINUTES; m++) {
    const time = start + m * MIN;
    const open = tick;
    const lo = open - Math.floor(random() * 6);
    const hi = open + Math.floor(random() * 6);
    const close = lo + Math.floor(random() * (hi - lo + 1));
    const cells: VapCell[] = [];
    let volume = 0;
    for (let p = lo; p <= hi; p++) {
      const v = 1 + Math.floor(random() * 200);
      const bv = Math.floor(v * random());
      cells.push({ p, v, bv, av: v - bv });
      volume += v;
    }
    cellsByMinute[(time - FIRST) / MIN] = cells;
    bars.push({ time, open: open * TICK, high: hi * TICK, low: lo * TICK, close: close * TICK, volume });
    tick = close;
  }
  return bars;
}

const config: Partial<ZevirovConfig> = {
  tickSize: TICK,
  sessionStartMinuteUtc: 1080,
  sessionEndMinuteUtc: 1020,
  sessionZone: 'America/New_York',
  vap,
};

// ---------------------------------------------------------------------------
// Bars alone, the page's "Full day" sets.

const year = yearOfBars();
const lists = fullDayLists(groupSessions(year, {}, 960));
// A winter day: its session opens at 18:00 New York, the floor's first bar.
const winter = lists[5];
{
  const z = buildZevirov(winter, FULL_DAY);
  const f = floorProfile(winter, 0.25, 30);
  if (z.poc !== f.poc || z.vah !== f.vah || z.val !== f.val || z.vpoc !== f.vpoc || z.totalTpo !== f.totalTpo)
    throw new Error(
      `the floor and the builder disagree: ${JSON.stringify(f)} vs ${z.poc} ${z.vah} ${z.val} ${z.vpoc}`,
    );
}
// Both warmed until the optimiser, which compiles on another thread and takes longer over the
// builder's steps than over the floor's one loop, has taken every step up (a fresh process's
// first builds are the cold figure below).
benchRatio(
  `zevirov: one 23-hour session (${winter.length} bars) vs floor`,
  2.5,
  () => buildZevirov(winter, FULL_DAY),
  () => floorProfile(winter, 0.25, 30),
  { runs: 500, warmup: 3000 },
);

{
  const here = fileURLToPath(new URL('./zevirovCold.ts', import.meta.url));
  const coldRun = (args: string[]): number => {
    const run = spawnSync(process.execPath, [...process.execArgv, here, ...args], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`cold run failed: ${run.stderr}`);
    const out = JSON.parse(run.stdout.trim().split('\n').pop() as string) as { ms: number; sessions: number };
    if (out.sessions < 240) throw new Error(`cold run built ${out.sessions} sessions`);
    return out.ms;
  };
  // Alternating with the floor's own first pass, which compiling and a busy machine slow alike.
  const times: number[] = [];
  const floorTimes: number[] = [];
  for (let r = 0; r < 7; r++) {
    times.push(coldRun([]));
    floorTimes.push(coldRun(['floor']));
  }
  recordTimes('zevirov: 250 sessions cold (fresh process, 1st pass)', 40, times);
  printReference('  (floor: the same 250 sessions, fresh process)', floorTimes);
}

let copies: Bar[][] = [];
bench(
  'zevirov: 250 sessions warm',
  15,
  () => {
    let n = 0;
    for (const bars of copies) n += cachedZevirov(bars, FULL_DAY).levels.length;
    return n;
  },
  {
    runs: 30,
    warmup: 10,
    // Fresh lists, so that nothing is cached; they are the benchmark's own, and collected
    // before the run so that moving them out of the young generation is not timed as builds.
    setup: () => {
      copies = lists.map((l) => l.slice());
      gc();
    },
  },
);
copies = [];
{
  // The floor over the same 250 sessions, for scale: memory and the machine's load weigh on both.
  const times: number[] = [];
  for (let r = 0; r < 30; r++) {
    const t0 = performance.now();
    for (const bars of lists) floorProfile(bars, 0.25, 30);
    if (r >= 5) times.push(performance.now() - t0);
  }
  printReference('  (floor: the same 250 sessions)', times);
}

bench('page path: 250 days grouped, session bars, profiles', 40, () => pagePath(year).length, {
  runs: 20,
  warmup: 5,
});

{
  const fresh = lists.map((l) => l.slice());
  const heap = () => {
    gc();
    gc();
    // Typed arrays keep their numbers outside the heap: both count.
    const m = process.memoryUsage();
    return m.heapUsed + m.arrayBuffers;
  };
  const before = heap();
  const kept = fresh.map((l) => cachedZevirov(l, FULL_DAY, 'Full day'));
  const built = heap();
  // Every field a chart or a read may ask for, once.
  for (const z of kept) {
    for (const l of z.levels) void l.letters.length;
    for (const p of z.periods) void p.order.ups.length;
    for (const pv of z.periodVolumes) void pv.sorted.length;
  }
  const read = heap();
  const rows = kept.reduce((n, z) => n + z.levels.length, 0) / kept.length;
  recordFigure(
    'zevirov: bytes per cached 23-hour profile',
    (built - before) / kept.length / 1024,
    30,
    'KB',
    ` (${rows.toFixed(0)} rows; ${((read - before) / kept.length / 1024).toFixed(1)} KB once every field was read)`,
  );
}

// ---------------------------------------------------------------------------
// With volume at price.

// The single session is measured before the 250 days exist, so that collecting
// their large heap does not land inside its runs.
const one = session(0);
bench('zevirov: one 23-hour session (1,380 bars + VAP)', 0.3, () => buildZevirov(one, config), {
  runs: 200,
  warmup: 300,
});

const days = Array.from({ length: 250 }, (_, d) => session(d + 1));

let fresh: Bar[][] = [];
bench(
  'zevirov: 250 sessions with VAP, rebuilt',
  80,
  () => {
    let n = 0;
    for (const bars of fresh) n += cachedZevirov(bars, config).levels.length;
    return n;
  },
  {
    runs: 15,
    warmup: 3,
    setup: () => {
      fresh = days.map((d) => d.slice());
      gc();
    },
  },
);

// What the cold figure cannot go below: reading every field of the same bars and every
// VAP cell once, in the same order and as many runs, with no profile made. On a busy
// machine this tells a slow builder apart from slow memory.
{
  const times: number[] = [];
  let sink = 0;
  for (let r = 0; r < 18; r++) {
    const t0 = performance.now();
    for (const bars of days) {
      for (let i = 0; i < bars.length; i++) {
        const b = bars[i];
        sink += b.time + b.open + b.high + b.low + b.close + b.volume;
        const cells = vap.at(b.time);
        if (cells)
          for (let j = 0; j < cells.length; j++) sink += cells[j].p + cells[j].v + cells[j].bv + cells[j].av;
      }
    }
    if (r >= 3) times.push(performance.now() - t0);
  }
  void sink;
  times.sort((a, b) => a - b);
  const at = (q: number) => times[Math.round((times.length - 1) * q)].toFixed(0);
  console.log(
    `  (reference: reading the same 250 sessions' bars and cells alone takes ${at(0.5)} ms here, p10 ${at(0.1)} – p90 ${at(0.9)})`,
  );
}

for (const bars of days) cachedZevirov(bars, config);
bench(
  'zevirov: 250 sessions cached',
  1,
  () => {
    let n = 0;
    for (const bars of days) n += cachedZevirov(bars, config).levels.length;
    return n;
  },
  { runs: 50, warmup: 5 },
);
