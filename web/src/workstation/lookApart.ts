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
