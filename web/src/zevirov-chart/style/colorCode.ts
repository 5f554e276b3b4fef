// Colour codes typed by the user, the picker's palette and the recent colours shared by
// every window.
import { KEYS } from '../../state/keys';
import { getText, setText } from '../../state/storage';

export const RECENT_COLORS_KEY = KEYS.recentColors;
const RECENT_LIMIT = 10;
const HEX6 = /^#[0-9a-f]{6}$/;

export type ColorCode = { ok: true; hex: string } | { ok: false; reason: string };

/** A typed code: "#" optional, 3 digits doubled, lower case. */
export function parseColorCode(text: string): ColorCode {
  const raw = text.trim().replace(/^#/, '');
  if (raw === '') return { ok: false, reason: 'Type a color code, for example #FF0035.' };
  if (!/^[0-9a-f]+$/i.test(raw))
    return { ok: false, reason: 'A color code uses only 0-9 and A-F, for example #FF0035.' };
  if (raw.length !== 3 && raw.length !== 6) {
    return {
      ok: false,
      reason: `A color code has 6 digits after the #, for example #FF0035. This one has ${raw.length}.`,
    };
  }
  const six = raw.length === 3 ? [...raw].map((c) => c + c).join('') : raw;
  return { ok: true, hex: `#${six.toLowerCase()}` };
}

export function recentColors(): string[] {
  try {
    const raw: unknown = JSON.parse(getText(RECENT_COLORS_KEY) ?? '[]');
    if (!Array.isArray(raw)) return [];
    return raw.filter((c): c is string => typeof c === 'string' && HEX6.test(c)).slice(0, RECENT_LIMIT);
  } catch {
    return [];
  }
}

export function rememberColor(color: string): void {
  const c = color.toLowerCase();
  if (!HEX6.test(c)) return;
  const next = [c, ...recentColors().filter((x) => x !== c)].slice(0, RECENT_LIMIT);
  setText(RECENT_COLORS_KEY, JSON.stringify(next));
}

function hslHex(h: number, s: number, l: number): string {
  const a = s * Math.min(l, 1 - l);
  const f = (n: number) => {
    const k = (n + h / 30) % 12;
    const c = l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
    return Math.round(255 * c)
      .toString(16)
      .padStart(2, '0');
  };
  return `#${f(0)}${f(8)}${f(4)}`;
}

const HUES = [0, 15, 30, 45, 60, 90, 120, 165, 195, 225, 270, 315];
const LIGHTS = [12, 20, 28, 36, 44, 50, 60, 70, 80, 90];

/** 12 rows of 10: the hues by lightness, all at full saturation. */
export const PALETTE_ROWS: readonly (readonly string[])[] = HUES.map((h) =>
  LIGHTS.map((l) => hslHex(h, 1, l / 100)),
);

export const BASIC_COLORS: readonly string[] = [
  '#ffffff',
  '#c0c0c0',
  '#808080',
  '#000000',
  '#ff0000',
  '#00c853',
  '#2f6fdf',
  '#ffff00',
  '#ff9300',
  '#a855f7',
];

/** A selection equal to the previous latest day becomes 999 ("latest"); 999 and up stays. */
export function followLatestIndex(selected: number, previousLatest: number): number {
  if (selected >= 999) return selected;
  return selected === previousLatest ? 999 : selected;
}
