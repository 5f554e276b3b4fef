// The profile cache: one profile per bar list (held weakly) and configuration key.

import { buildZevirov } from './cellPass';
import { DEFAULT_ZEVIROV_CONFIG } from './config';
import type { Bar, Zevirov, ZevirovConfig } from './types';

/**
 * The profiles of one bar list: nearly always just one, kept in the entry itself; any
 * further ones by configuration text, then label (the label, which differs per day, is a
 * key of its own, so a lookup builds no text).
 */
interface CacheEntry {
  key: string;
  label: string | undefined;
  profile: Zevirov;
  more: Map<string, Map<string | undefined, Zevirov>> | undefined;
}

const profiles = new WeakMap<readonly Bar[], CacheEntry>();

/** Everything besides the bars that a profile depends on, in key order. */
const KEY_VALUES = 14;

function gatherKeyValues(
  config: Partial<ZevirovConfig> | undefined,
  label: string | undefined,
  out: unknown[],
): void {
  const d = DEFAULT_ZEVIROV_CONFIG;
  const c = config ?? d;
  out[0] = label;
  out[1] = c.tickSize === undefined ? d.tickSize : c.tickSize;
  out[2] = c.pricePrecision === undefined ? d.pricePrecision : c.pricePrecision;
  out[3] = c.periodMinutes === undefined ? d.periodMinutes : c.periodMinutes;
  out[4] = c.valueAreaPercent === undefined ? d.valueAreaPercent : c.valueAreaPercent;
  out[5] = c.valueAreaMetric === undefined ? d.valueAreaMetric : c.valueAreaMetric;
  out[6] = c.valueAreaExpansion === undefined ? d.valueAreaExpansion : c.valueAreaExpansion;
  out[7] = c.initialBalancePeriods === undefined ? d.initialBalancePeriods : c.initialBalancePeriods;
  out[8] = c.ticksPerLevel === undefined ? d.ticksPerLevel : c.ticksPerLevel;
  out[9] = c.tpoCharacters === undefined ? d.tpoCharacters : c.tpoCharacters;
  out[10] = c.sessionStartMinuteUtc;
  out[11] = c.sessionEndMinuteUtc;
  out[12] = c.sessionZone;
  out[13] = c.vap?.key;
}

function keyPart(value: unknown): string {
  if (typeof value === 'number') return `n${value}`;
  if (typeof value === 'string') return `s${value.length}:${value}`;
  return 'u';
}

/** An unambiguous text of the configuration's key values: numbers tagged, texts length-prefixed. */
function configPart(values: readonly unknown[]): string {
  let key = '';
  for (let i = 1; i < KEY_VALUES; i++) key += '|' + keyPart(values[i]);
  return key;
}

// Encoding a configuration means formatting numbers, which costs more than the cached
// lookup itself; the texts of the last few distinct configurations are kept and reused
// (the label, which differs per day, is not part of that).
const RECENT_KEYS = 8;
const recentValues: unknown[][] = [];
const recentKeys: string[] = [];
const keyScratch: unknown[] = new Array(KEY_VALUES).fill(undefined);

function sameConfig(a: readonly unknown[], b: readonly unknown[]): boolean {
  for (let i = 1; i < KEY_VALUES; i++) if (!Object.is(a[i], b[i])) return false;
  return true;
}

function configKeyOf(config: Partial<ZevirovConfig> | undefined): string {
  gatherKeyValues(config, undefined, keyScratch);
  for (let i = 0; i < recentValues.length; i++) {
    if (sameConfig(recentValues[i], keyScratch)) return recentKeys[i];
  }
  const key = configPart(keyScratch);
  if (recentValues.length >= RECENT_KEYS) {
    recentValues.pop();
    recentKeys.pop();
  }
  recentValues.unshift(keyScratch.slice());
  recentKeys.unshift(key);
  return key;
}

/**
 * `buildZevirov`, remembered per bar list (held weakly) and configuration; the same
 * list with the same values answers the identical profile object.
 */
export function cachedZevirov(
  bars: readonly Bar[],
  config?: Partial<ZevirovConfig>,
  label?: string,
): Zevirov {
  const key = configKeyOf(config);
  const entry = profiles.get(bars);
  if (entry !== undefined && entry.key === key && entry.label === label) return entry.profile;
  let byLabel = entry?.more?.get(key);
  const hit = byLabel?.get(label);
  if (hit !== undefined) return hit;
  const profile = buildZevirov(bars, config);
  if (label !== undefined) profile.label = label;
  if (entry === undefined) {
    profiles.set(bars, { key, label, profile, more: undefined });
  } else {
    entry.more ??= new Map();
    if (byLabel === undefined) {
      byLabel = new Map();
      entry.more.set(key, byLabel);
    }
    byLabel.set(label, profile);
  }
  return profile;
}
