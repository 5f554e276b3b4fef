// A colour or theme change repaints the chart but changes nothing the reads and overlays compute
// from the settings: they are handed a record that stays the same object across such changes.
import { useRef } from 'react';
import type { WorkstationSettings } from './settings';

/** The fields that only change how the chart looks. */
export const LOOK_FIELDS = ['styleOverrides', 'themeName'] as const;

/** Whether `a` and `b` hold the same values apart from the look fields. */
export function sameApartFromLook(a: WorkstationSettings, b: WorkstationSettings): boolean {
  for (const k of Object.keys(b) as (keyof WorkstationSettings)[]) {
    if ((LOOK_FIELDS as readonly string[]).includes(k)) continue;
    if (a[k] !== b[k]) return false;
  }
  return Object.keys(a).length === Object.keys(b).length;
}

/**
 * The settings as last changed apart from the look fields. Its look fields may be stale, so
 * what reads it must take colours from the chart theme instead.
 */
export function useSettingsApartFromLook(settings: WorkstationSettings): WorkstationSettings {
  const kept = useRef(settings);
  if (kept.current !== settings && !sameApartFromLook(kept.current, settings)) kept.current = settings;
  return kept.current;
}
