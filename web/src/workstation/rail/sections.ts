// The rail's groups and the open state of its sections: each section's title key is looked up in
// the stored open sections, and a key that is not there follows the section's own default.
import type { HelpCardKey } from '../../shell/ui';

export type RailGroupId = 'chart' | 'style' | 'levels' | 'data';

export interface RailGroupEntry {
  id: RailGroupId;
  label: string;
  icon: 'map' | 'lighthouse' | 'tools' | 'scroll';
  card: HelpCardKey;
}

export const RAIL_GROUPS: readonly RailGroupEntry[] = Object.freeze([
  { id: 'chart', label: 'Chart', icon: 'map', card: 'railChart' },
  { id: 'style', label: 'Style', icon: 'lighthouse', card: 'railStyle' },
  { id: 'levels', label: 'Tools', icon: 'tools', card: 'railTools' },
  { id: 'data', label: 'Data', icon: 'scroll', card: 'railData' },
]);

export const RAIL_WIDTH = 256;

/** Every section's title key and whether it starts open. */
export const SECTION_DEFAULTS: Readonly<Record<string, boolean>> = Object.freeze({
  View: true,
  Composite: true,
  'Zevirov sets': false,
  Compression: true,
  'Cumulative volume': false,
  'Synced crosshair': false,
  Replay: false,
  'Live tail': false,
  'Zevirov defaults': false,
  Workspace: false,
  Theme: true,
  Drawings: true,
  Alerts: true,
  'IB extension zones': false,
  VWAP: false,
  CVD: false,
  References: true,
  'Balance map': false,
  Data: true,
  IB: true,
  Databento: true,
  'Tick history': true,
  Rithmic: true,
});

export function railGroupOf(stored: string): RailGroupId {
  return RAIL_GROUPS.some((g) => g.id === stored) ? (stored as RailGroupId) : 'chart';
}

export function sectionOpen(open: Readonly<Record<string, boolean>>, key: string): boolean {
  const v = open[key];
  return typeof v === 'boolean' ? v : (SECTION_DEFAULTS[key] ?? false);
}

/** The stored open sections with `key` flipped from what it shows now. */
export function toggledSections(
  open: Readonly<Record<string, boolean>>,
  key: string,
): Record<string, boolean> {
  return { ...open, [key]: !sectionOpen(open, key) };
}
