// Tiny benchmark harness: runs a body repeatedly, prints median and spread
// next to the budget it is held to.
export interface BenchOptions {
  runs?: number;
  warmup?: number;
  /** Called before every run, outside the timed region. */
  setup?: () => void;
}

export interface BenchResult {
  name: string;
  median: number;
  p10: number;
  p90: number;
  budget: number;
  ok: boolean;
}

const results: BenchResult[] = [];

export function quantile(sorted: number[], q: number): number {
  const pos = (sorted.length - 1) * q;
  const lo = Math.floor(pos);
  const hi = Math.ceil(pos);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (pos - lo);
}

/** `budget` in milliseconds; the body's figure must stay at or below it. */
export function bench(
  name: string,
  budgetMs: number,
  body: () => unknown,
  opts: BenchOptions = {},
): BenchResult {
  const runs = opts.runs ?? 30;
  const warmup = opts.warmup ?? 5;
  let sink: unknown;
  for (let i = 0; i < warmup; i++) {
    opts.setup?.();
    sink = body();
  }
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    opts.setup?.();
    const t0 = performance.now();
    sink = body();
    times.push(performance.now() - t0);
  }
  void sink;
  times.sort((a, b) => a - b);
  const r: BenchResult = {
    name,
    median: quantile(times, 0.5),
    p10: quantile(times, 0.1),
    p90: quantile(times, 0.9),
    budget: budgetMs,
    ok: quantile(times, 0.5) <= budgetMs,
  };
  results.push(r);
  console.log(
    `${name.padEnd(52)} median ${fmt(r.median)} ms  (p10 ${fmt(r.p10)} – p90 ${fmt(r.p90)}, n=${runs})  budget ≤ ${fmt(budgetMs)} ms  ${r.ok ? 'ok' : 'OVER BUDGET'}`,
  );
  return r;
}

/** As `bench`, for a body that returns a promise; each run is awaited before the next starts. */
export async function benchAsync(
  name: string,
  budgetMs: number,
  body: () => Promise<unknown>,
  opts: { runs?: number; warmup?: number; setup?: () => Promise<unknown> | void } = {},
): Promise<BenchResult> {
  const runs = opts.runs ?? 30;
  const warmup = opts.warmup ?? 5;
  for (let i = 0; i < warmup; i++) {
    await opts.setup?.();
    await body();
  }
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    await opts.setup?.();
    const t0 = performance.now();
    await body();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  const median = quantile(times, 0.5);
  const r: BenchResult = {
    name,
    median,
    p10: quantile(times, 0.1),
    p90: quantile(times, 0.9),
    budget: budgetMs,
    ok: median <= budgetMs,
  };
  results.push(r);
  console.log(
    `${name.padEnd(52)} median ${fmt(r.median)} ms  (p10 ${fmt(r.p10)} – p90 ${fmt(r.p90)}, n=${runs})  budget ≤ ${fmt(budgetMs)} ms  ${r.ok ? 'ok' : 'OVER BUDGET'}`,
  );
  return r;
}

/** A throughput figure: `count` items handled per run, budget as a minimum rate per second. */
export function benchRate(
  name: string,
  minPerSecond: number,
  count: number,
  body: () => unknown,
  opts: BenchOptions = {},
): BenchResult {
  const runs = opts.runs ?? 10;
  const warmup = opts.warmup ?? 2;
  for (let i = 0; i < warmup; i++) {
    opts.setup?.();
    body();
  }
  const rates: number[] = [];
  for (let i = 0; i < runs; i++) {
    opts.setup?.();
    const t0 = performance.now();
    body();
    rates.push((count / (performance.now() - t0)) * 1000);
  }
  rates.sort((a, b) => a - b);
  const median = quantile(rates, 0.5);
  const r: BenchResult = {
    name,
    median,
    p10: quantile(rates, 0.1),
    p90: quantile(rates, 0.9),
    budget: minPerSecond,
    ok: median >= minPerSecond,
  };
  results.push(r);
  console.log(
    `${name.padEnd(52)} median ${fmtRate(median)}/s  (p10 ${fmtRate(r.p10)} – p90 ${fmtRate(r.p90)}, n=${runs})  budget ≥ ${fmtRate(minPerSecond)}/s  ${r.ok ? 'ok' : 'UNDER BUDGET'}`,
  );
  return r;
}

/**
 * Records times measured elsewhere (in a browser, say) under the same rules as `bench`, so that
 * they print alike and count in the summary. `note` is appended to the printed line.
 */
export function recordTimes(name: string, budgetMs: number, times: number[], note = ''): BenchResult {
  const sorted = [...times].sort((a, b) => a - b);
  const median = quantile(sorted, 0.5);
  const r: BenchResult = {
    name,
    median,
    p10: quantile(sorted, 0.1),
    p90: quantile(sorted, 0.9),
    budget: budgetMs,
    ok: median <= budgetMs,
  };
  results.push(r);
  console.log(
    `${name.padEnd(52)} median ${fmt(r.median)} ms  (p10 ${fmt(r.p10)} – p90 ${fmt(r.p90)}, worst ${fmt(sorted[sorted.length - 1])}, n=${sorted.length})  budget ≤ ${fmt(budgetMs)} ms  ${r.ok ? 'ok' : 'OVER BUDGET'}${note}`,
  );
  return r;
}

/**
 * Times `body` and `floor` in alternating runs and holds the ratio of their medians to
 * `budget` (a multiple): on a busy machine both move together, their ratio much less.
 */
export function benchRatio(
  name: string,
  budget: number,
  body: () => unknown,
  floor: () => unknown,
  opts: { runs?: number; warmup?: number } = {},
): BenchResult {
  const runs = opts.runs ?? 200;
  const warmup = opts.warmup ?? 200;
  for (let i = 0; i < warmup; i++) {
    floor();
    body();
  }
  const a: number[] = [];
  const b: number[] = [];
  for (let i = 0; i < runs; i++) {
    let t0 = performance.now();
    floor();
    b.push(performance.now() - t0);
    t0 = performance.now();
    body();
    a.push(performance.now() - t0);
  }
  a.sort((x, y) => x - y);
  b.sort((x, y) => x - y);
  const ratio = quantile(a, 0.5) / quantile(b, 0.5);
  const r: BenchResult = {
    name,
    median: ratio,
    p10: quantile(a, 0.1) / quantile(b, 0.1),
    p90: quantile(a, 0.9) / quantile(b, 0.9),
    budget,
    ok: ratio <= budget,
  };
  results.push(r);
  console.log(
    `${name.padEnd(52)} median ${ratio.toFixed(2)}× the floor (${fmtUs(quantile(a, 0.5))} vs ${fmtUs(quantile(b, 0.5))}; p10 ${fmtUs(quantile(a, 0.1))} – p90 ${fmtUs(quantile(a, 0.9))}, n=${runs})  budget ≤ ${budget}×  ${r.ok ? 'ok' : 'OVER BUDGET'}`,
  );
  return r;
}

/** A figure in some other unit than milliseconds, held to a maximum. */
export function recordFigure(
  name: string,
  value: number,
  budget: number,
  unit: string,
  note = '',
): BenchResult {
  const r: BenchResult = { name, median: value, p10: value, p90: value, budget, ok: value <= budget };
  results.push(r);
  console.log(
    `${name.padEnd(52)} ${value.toFixed(1)} ${unit}${note}  budget ≤ ${budget} ${unit}  ${r.ok ? 'ok' : 'OVER BUDGET'}`,
  );
  return r;
}

function fmtUs(ms: number): string {
  return `${(ms * 1000).toFixed(1)} µs`;
}

/** Prints a figure for reference only: not held to a budget and not counted. */
export function printReference(name: string, times: number[]): void {
  const sorted = [...times].sort((a, b) => a - b);
  console.log(
    `${name.padEnd(52)} median ${fmt(quantile(sorted, 0.5))} ms  (p90 ${fmt(quantile(sorted, 0.9))})`,
  );
}

/** Every figure recorded so far in this process. */
export function allResults(): readonly BenchResult[] {
  return results;
}

function fmt(ms: number): string {
  return ms < 1 ? ms.toFixed(3) : ms < 100 ? ms.toFixed(2) : ms.toFixed(0);
}

function fmtRate(n: number): string {
  return n >= 1e6 ? `${(n / 1e6).toFixed(2)} M` : n >= 1e3 ? `${(n / 1e3).toFixed(1)} k` : n.toFixed(0);
}
