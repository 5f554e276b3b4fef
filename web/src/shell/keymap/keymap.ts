// The chart's bindable keys: the actions in table order, their default keys, the user's
// overrides ("tp:keymap"), conflict rules and how a key code is shown.
import { KEYS, isPlainObject, readStored, writeStored } from '../../state';
import {
  DRAWING_TOOL_IDS,
  DRAWING_TOOL_LABELS,
  type DrawingToolId,
} from '../../zevirov-chart/drawings/model';

export interface KeyAction {
  id: string;
  label: string;
  defaults: readonly string[];
}

export const DRAWING_TOOLS = DRAWING_TOOL_IDS;
export type DrawingTool = DrawingToolId;
export { DRAWING_TOOL_LABELS };

export const TOOL_PREFIX = 'tool:';

const BASE_ACTIONS: readonly KeyAction[] = [
  { id: 'toggleView', label: 'Toggle multi / composite view', defaults: ['m'] },
  { id: 'toggleReplay', label: 'Toggle replay', defaults: ['r'] },
  { id: 'replayPlay', label: 'Replay: play / pause', defaults: ['p'] },
  { id: 'toggleVwap', label: 'Toggle VWAP', defaults: ['v'] },
  { id: 'toggleRail', label: 'Show / hide controls', defaults: ['['] },
  { id: 'toggleInsights', label: "Show / hide Daro'd Ozev", defaults: [']'] },
  { id: 'zoomIn', label: 'Zoom in', defaults: ['+', '='] },
  { id: 'zoomOut', label: 'Zoom out', defaults: ['-', '_'] },
  { id: 'resetZoom', label: 'Fit / reset zoom', defaults: ['0'] },
  { id: 'prev', label: 'Replay: step back (Shift: one minute)', defaults: ['arrowleft'] },
  { id: 'next', label: 'Replay: step forward (Shift: one minute)', defaults: ['arrowright'] },
];

export const KEY_ACTIONS: readonly KeyAction[] = [
  ...BASE_ACTIONS,
  ...DRAWING_TOOLS.map((t) => ({ id: TOOL_PREFIX + t, label: DRAWING_TOOL_LABELS[t], defaults: [] })),
];

const BY_ID = new Map(KEY_ACTIONS.map((a) => [a.id, a]));

export function keyAction(id: string): KeyAction | undefined {
  return BY_ID.get(id);
}

export function isToolAction(id: string): boolean {
  return id.startsWith(TOOL_PREFIX);
}

export const RESERVED_KEY_CODES: readonly string[] = [
  '?',
  'escape',
  'backspace',
  'delete',
  'enter',
  'tab',
  ' ',
];

export const FIXED_SHORTCUTS: readonly { keys: string; label: string }[] = [
  { keys: '⌘K / Ctrl K', label: 'Command palette' },
  { keys: '?', label: 'This shortcuts sheet' },
  { keys: '⌘Z / ⌘⇧Z', label: 'Undo / redo drawing' },
  { keys: '⌫ / Esc', label: 'Delete selected drawing / dismiss' },
];

/** Action id -> one key code; only differences from an action's first default. */
export type KeymapOverrides = Readonly<Record<string, string>>;

export function keysFor(id: string, overrides: KeymapOverrides): readonly string[] {
  const own = Object.prototype.hasOwnProperty.call(overrides, id) ? overrides[id] : undefined;
  if (own !== undefined) return [own];
  return keyAction(id)?.defaults ?? [];
}

/** The first action in table order bound to `code`. */
export function actionForKey(code: string, overrides: KeymapOverrides): string | undefined {
  return KEY_ACTIONS.find((a) => keysFor(a.id, overrides).includes(code))?.id;
}

/** Why `code` cannot be bound to action `id`, or undefined when it can. */
export function bindingConflict(code: string, id: string, overrides: KeymapOverrides): string | undefined {
  const shown = `"${keyLabel(code)}"`;
  if (RESERVED_KEY_CODES.includes(code)) return `${shown} is reserved.`;
  if (isToolAction(id)) {
    const owner = KEY_ACTIONS.find((a) => a.defaults.includes(code));
    if (owner) return `${shown} is the chart's own key for ${owner.label}. Pick another key.`;
  }
  const other = KEY_ACTIONS.find((a) => a.id !== id && keysFor(a.id, overrides).includes(code));
  if (other) return `${shown} is already used by ${other.label}. Clear that one first, or pick another key.`;
  return undefined;
}

/** Binds `code` to `id`; binding an action's first default removes its override. */
export function withBinding(overrides: KeymapOverrides, id: string, code: string): KeymapOverrides {
  const next: Record<string, string> = { ...overrides };
  if (keyAction(id)?.defaults[0] === code) delete next[id];
  else next[id] = code;
  return next;
}

export function withoutBinding(overrides: KeymapOverrides, id: string): KeymapOverrides {
  const next: Record<string, string> = { ...overrides };
  delete next[id];
  return next;
}

const NO_CODE_KEYS = new Set(['Shift', 'Alt', 'Meta', 'Control', 'Dead']);

export type KeyLike = Pick<KeyboardEvent, 'key' | 'code' | 'altKey' | 'ctrlKey' | 'metaKey'>;

/**
 * The key code of a key-down, or undefined. With Alt held the character depends on the layout
 * (Option+M is "µ" on a Mac), so letters and digits come from the physical key instead.
 */
export function keyCodeOf(e: KeyLike): string | undefined {
  if (e.metaKey || e.ctrlKey) return undefined;
  if (NO_CODE_KEYS.has(e.key)) return undefined;
  if (e.altKey) {
    const physical = /^Key([A-Z])$/.exec(e.code) ?? /^Digit([0-9])$/.exec(e.code);
    const name = physical ? physical[1].toLowerCase() : e.key.toLowerCase();
    return name === '' ? undefined : `alt+${name}`;
  }
  const name = e.key.toLowerCase();
  return name === '' ? undefined : name;
}

const KEY_NAMES: Readonly<Record<string, string>> = {
  arrowleft: '←',
  arrowright: '→',
  arrowup: '↑',
  arrowdown: '↓',
  ' ': 'Space',
  pageup: 'PgUp',
  pagedown: 'PgDn',
  home: 'Home',
  end: 'End',
};

export function keyLabel(code: string): string {
  if (code.startsWith('alt+')) return `Alt ${keyLabel(code.slice(4))}`;
  const named = KEY_NAMES[code];
  if (named !== undefined) return named;
  if ([...code].length === 1) return code.toUpperCase();
  return code.charAt(0).toUpperCase() + code.slice(1);
}

/** The stored overrides: known actions with a non-empty key code only. */
export function readKeymapOverrides(): KeymapOverrides {
  const raw = readStored(KEYS.keymap);
  if (!isPlainObject(raw)) return {};
  const out: Record<string, string> = {};
  for (const [id, code] of Object.entries(raw)) {
    if (BY_ID.has(id) && typeof code === 'string' && code !== '') out[id] = code;
  }
  return out;
}

export function writeKeymapOverrides(overrides: KeymapOverrides): boolean {
  return writeStored(KEYS.keymap, overrides);
}
