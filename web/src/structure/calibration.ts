// Calibration knobs: user overrides of the read defaults, stored under "tp:calibration" as
// knob id → number and clamped into each knob's range on the way in.
import { KEYS } from '../state/keys';
import { isPlainObject, readStored } from '../state/storage';
import { LIQ_DEFAULTS, type LiqKnobs } from './liquidation';
import { TEMPO_DEFAULTS, type TempoKnobs } from './tempo';

export interface KnobSpec {
  def: number;
  min: number;
  max: number;
}

export const KNOBS: Readonly<Record<string, KnobSpec>> = {
  'liq.baselineMin': { def: 20, min: 5, max: 240 },
  'liq.windowMin': { def: 5, min: 2, max: 30 },
  'liq.tempoMult': { def: 2, min: 0.5, max: 10 },
  'liq.minLetters': { def: 8, min: 1, max: 100 },
  'liq.minLegMin': { def: 1, min: 1, max: 30 },
  'liq.haltMin': { def: 5, min: 1, max: 60 },
  'tempo.windowMin': { def: 5, min: 1, max: 60 },
  'tempo.minSample': { def: 4, min: 2, max: 500 },
  'tempo.hysteresis': { def: 1, min: 1, max: 10 },
  'tempo.shrinkMin': { def: 3, min: 2, max: 10 },
  'read.evidenceLetters': { def: 2, min: 1, max: 10 },
  'read.weakStackMin': { def: 3, min: 2, max: 20 },
  'read.rotEdgeLetters': { def: 1, min: 0, max: 10 },
  'read.rotEdgeReleaseLetters': { def: 2, min: 1, max: 20 },
  'read.singlesFreshTpo': { def: 2, min: 0, max: 20 },
  'read.singlesRevertLetters': { def: 1, min: 0, max: 10 },
  'read.pushawayLetters': { def: 3, min: 1, max: 20 },
};

export type Calibration = Readonly<Record<string, number>>;

/** Known knobs with finite numbers, each clamped into its range; anything else is dropped. */
export function readCalibration(raw: unknown): Calibration {
  const out: Record<string, number> = {};
  if (!isPlainObject(raw)) return out;
  for (const [id, v] of Object.entries(raw)) {
    const spec = KNOBS[id];
    if (!spec || typeof v !== 'number' || !Number.isFinite(v)) continue;
    out[id] = Math.min(spec.max, Math.max(spec.min, v));
  }
  return out;
}

export function storedCalibration(): Calibration {
  return readCalibration(readStored(KEYS.calibration));
}

function pick<T>(c: Calibration, prefix: string, defaults: T): T {
  const out = { ...defaults } as Record<string, number>;
  for (const name of Object.keys(out)) {
    const v = c[`${prefix}.${name}`];
    if (v !== undefined) out[name] = v;
  }
  return out as T;
}

export function liqKnobs(c: Calibration): LiqKnobs {
  return pick(c, 'liq', LIQ_DEFAULTS);
}

export function tempoKnobs(c: Calibration): TempoKnobs {
  return pick(c, 'tempo', TEMPO_DEFAULTS);
}

export interface ReadKnobs {
  evidenceLetters: number;
  weakStackMin: number;
  rotEdgeLetters: number;
  rotEdgeReleaseLetters: number;
  singlesFreshTpo: number;
  singlesRevertLetters: number;
  pushawayLetters: number;
}

export const READ_DEFAULTS: ReadKnobs = {
  evidenceLetters: 2,
  weakStackMin: 3,
  rotEdgeLetters: 1,
  rotEdgeReleaseLetters: 2,
  singlesFreshTpo: 2,
  singlesRevertLetters: 1,
  pushawayLetters: 3,
};

export function readKnobs(c: Calibration): ReadKnobs {
  return pick(c, 'read', READ_DEFAULTS);
}
