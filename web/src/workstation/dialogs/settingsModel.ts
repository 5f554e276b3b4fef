// What the settings modal reads and writes outside the preferences record: the app-wide
// text switches, the colour rows and the agreement's acceptance line.
import { KEYS } from '../../state/keys';
import { getText, isPlainObject, readStored, setText } from '../../state/storage';
import { HOVER_CARDS_EVENT, HOVER_CARDS_KEY } from '../../zevirov-chart/hoverCards';
import { FEED_NAME_EVENT } from '../../feeds/feedName';

export interface TextSwitch {
  key: string;
  event: string;
}

export const FEED_NAME_SWITCH: TextSwitch = { key: KEYS.showFeedName, event: FEED_NAME_EVENT };
export const HOVER_CARDS_SWITCH: TextSwitch = { key: HOVER_CARDS_KEY, event: HOVER_CARDS_EVENT };

/** Absent, or anything but "0", reads as on. */
export function textSwitchOn(s: TextSwitch): boolean {
  return getText(s.key) !== '0';
}

/** Stores "1" / "0" and raises the window event, only when the value changes. */
export function setTextSwitch(s: TextSwitch, on: boolean): void {
  if (textSwitchOn(s) === on) return;
  if (!setText(s.key, on ? '1' : '0')) return;
  window.dispatchEvent(new Event(s.event));
}

export const SURFACE_COLORS: readonly (readonly [string, string])[] = [
  ['Background', 'bg'],
  ['Panel', 'panel'],
  ['Grid lines', 'grid'],
  ['Axis', 'axis'],
  ['Borders', 'border'],
  ['Text', 'text'],
  ['Muted text', 'textMuted'],
];

export const CHART_COLORS: readonly (readonly [string, string])[] = [
  ['TPOC', 'poc'],
  ['VPOC', 'vpoc'],
  ['Single print', 'tpoSingle'],
  ['Initial balance', 'ibEdge'],
  ['Halfback', 'halfback'],
  ['Open / close', 'up'],
  ['Buying tail', 'buyTail'],
  ['Selling tail', 'sellTail'],
  ['Volume high', 'volHigh'],
  ['Volume mid', 'volMid'],
  ['Volume low', 'volLow'],
  ['Overnight high', 'onVolHigh'],
  ['Overnight mid', 'onVolMid'],
  ['Overnight low', 'onVolLow'],
];

/** The colour a row shows: the theme's own (after overrides), or white where it has none. */
export function rowColor(theme: Readonly<Record<string, unknown>>, field: string): string {
  const c = theme[field];
  return typeof c === 'string' && c !== '' ? c : '#ffffff';
}

/** "Accepted <local date> (v<version>)" from the stored acceptance, else "Not yet accepted". */
export function licenseLine(record: unknown = readStored(KEYS.eula2)): string {
  if (!isPlainObject(record)) return 'Not yet accepted';
  const { v, at } = record;
  if (typeof v !== 'string' || v === '' || typeof at !== 'number' || !Number.isFinite(at)) {
    return 'Not yet accepted';
  }
  return `Accepted ${new Date(at).toLocaleDateString()} (v${v})`;
}
