// A colour, theme or squeeze change repaints the chart but changes nothing the reads and overlays
// compute from the settings: they are handed a record that stays the same object across such
// changes.
import { useRef } from 'react';
import type { WorkstationSettings } from './settings';

/** The fields that only change how the chart looks. */
export const LOOK_FIELDS = ['styleOverrides', 'themeName'] as const;

/** The chart display options that only change how the chart looks: the vertical squeeze. */
export const LOOK_DISPLAY_FIELDS = ['vScale'] as const;

function sameKeys(a: object, b: object): boolean {
  return Object.keys(a).length === Object.keys(b).length;
}

function sameDisplayApartFromLook(
  a: WorkstationSettings['display'],
  b: WorkstationSettings['display'],
): boolean {
  if (a === b) return true;
  if (!a || !b || typeof a !== 'object' || typeof b !== 'object') return false;
  for (const k of Object.keys(b) as (keyof WorkstationSettings['display'])[]) {
    if ((LOOK_DISPLAY_FIELDS as readonly string[]).includes(k)) continue;
    if (a[k] !== b[k]) return false;
  }
  return sameKeys(a, b);
}

/** Whether `a` and `b` hold the same values apart from the look fields. */
export function sameApartFromLook(a: WorkstationSettings, b: WorkstationSettings): boolean {
  for (const k of Object.keys(b) as (keyof WorkstationSettings)[]) {
    if ((LOOK_FIELDS as readonly string[]).includes(k)) continue;
    if (k === 'display' ? !sameDisplayApartFromLook(a.display, b.display) : a[k] !== b[k]) return false;
  }
  return sameKeys(a, b);
}

/**
 * The settings as last changed apart from the look fields. Its look fields may be stale, so
 * what reads it must take colours from the chart theme and the squeeze from the live settings.
 */
export function useSettingsApartFromLook(settings: WorkstationSettings): WorkstationSettings {
  const kept = useRef(settings);
  if (kept.current !== settings && !sameApartFromLook(kept.current, settings)) kept.current = settings;
  return kept.current;
}

/** `value` as last changed by the measure of `same`: the kept record while `same` holds. */
export function useKeptWhile<T>(value: T, same: (kept: T, next: T) => boolean): T {
  const kept = useRef(value);
  if (kept.current !== value && !same(kept.current, value)) kept.current = value;
  return kept.current;
}

/** Whether two settings records hold the same cumulative side-profile settings. */
export function sameCumulativeSettings(a: WorkstationSettings, b: WorkstationSettings): boolean {
  if (a.zevirovSets !== b.zevirovSets || a.ibPeriods !== b.ibPeriods) return false;
  if (a.display.tickMult !== b.display.tickMult) return false;
  const ra = a as unknown as Record<string, unknown>;
  const rb = b as unknown as Record<string, unknown>;
  for (const k in rb) if (isCumulativeField(k) && ra[k] !== rb[k]) return false;
  for (const k in ra) if (isCumulativeField(k) && !(k in rb)) return false;
  return true;
}

/** The cumulative families' fields: "cum…", "cum2…", "ccum…", "ccum2…". */
function isCumulativeField(k: string): boolean {
  return k.charCodeAt(0) === 99 && (k.startsWith('cum') || k.startsWith('ccum'));
}
