// Profile builder on generated one-minute bars with volume at price: one 23-hour
// session, 250 sessions cold, and the same 250 through the profile cache.
import { bench } from './harness.ts';
import { buildZevirov, cachedZevirov } from '../src/zevirov/builder.ts';
import type { Bar, VapCell, VapSource, ZevirovConfig } from '../src/zevirov/types.ts';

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
  'zevirov: 250 sessions cold',
  80,
  () => {
    let n = 0;
    for (const bars of fresh) n += cachedZevirov(bars, config).levels.length;
    return n;
  },
  { runs: 15, warmup: 3, setup: () => (fresh = days.map((d) => d.slice())) },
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
