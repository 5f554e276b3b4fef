// How long the property tests run. `make test` runs each briefly with a fixed seed, so that a
// failure there is the same on every machine; `make fuzz` (scripts/fuzz) sets FUZZ_RUNS and a
// fresh FUZZ_SEED to run them long, and prints the seed so that a failure can be replayed.
import type { Parameters as FcParameters } from 'fast-check';

const FIXED_SEED = 22;

function envNumber(name: string): number | undefined {
  const raw = typeof process === 'undefined' ? undefined : process.env[name];
  if (raw === undefined || raw === '') return undefined;
  const n = Number(raw);
  return Number.isFinite(n) ? n : undefined;
}

/** The runs of one property: `short` of them in `make test`, FUZZ_RUNS under `make fuzz`. */
export function fuzzRuns<T>(short: number): FcParameters<T> {
  const runs = envNumber('FUZZ_RUNS');
  return {
    numRuns: runs ?? short,
    seed: envNumber('FUZZ_SEED') ?? FIXED_SEED,
    // A long run may shrink a failure for a while; a short one must stay short.
    interruptAfterTimeLimit: runs === undefined ? undefined : envNumber('FUZZ_TIME_LIMIT_MS'),
  };
}

/** The time one property's test may take: a few seconds in `make test`, unbounded when fuzzing. */
export function fuzzTimeout(shortMs: number): number {
  return envNumber('FUZZ_RUNS') === undefined ? shortMs : 86_400_000;
}
