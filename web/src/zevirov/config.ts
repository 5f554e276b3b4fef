// Profile configuration: the defaults and how a caller's keys go on top of them.

import type { ZevirovConfig } from './types';

/** A→X then a→x: 48 period letters. */
export const DEFAULT_TPO_CHARACTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXabcdefghijklmnopqrstuvwx';
/** The alphabet `periodLabel` falls back to when none is given. */
export const FALLBACK_TPO_CHARACTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';

export const DEFAULT_ZEVIROV_CONFIG: Readonly<ZevirovConfig> = Object.freeze({
  tickSize: 0.25,
  pricePrecision: 2,
  periodMinutes: 30,
  valueAreaPercent: 0.7,
  valueAreaMetric: 'tpo',
  valueAreaExpansion: 'pair',
  initialBalancePeriods: 2,
  ticksPerLevel: 1,
  tpoCharacters: DEFAULT_TPO_CHARACTERS,
});

/** Beyond this many ticks of range (or of jump from the running reference) a bar is bad data. */

/** Defaults with the caller's keys on top; keys given as `undefined` keep their default. */
export function resolveZevirovConfig(config?: Partial<ZevirovConfig>): ZevirovConfig {
  const out: ZevirovConfig = { ...DEFAULT_ZEVIROV_CONFIG };
  if (config) {
    const into = out as unknown as Record<string, unknown>;
    for (const k in config) {
      const v = (config as Record<string, unknown>)[k];
      if (v !== undefined) into[k] = v;
    }
  }
  return out;
}

/** Whether both session keys are present, so that the session window applies. */
export function hasWindow(cfg: ZevirovConfig): boolean {
  return cfg.sessionStartMinuteUtc != null && cfg.sessionEndMinuteUtc != null;
}
