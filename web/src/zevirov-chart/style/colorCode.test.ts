import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '../../state/testStorage';
import {
  followLatestIndex,
  PALETTE_ROWS,
  parseColorCode,
  recentColors,
  rememberColor,
  RECENT_COLORS_KEY,
} from './colorCode';

describe('colour codes', () => {
  it.each([
    ['f03', { ok: true, hex: '#ff0033' }],
    ['#2F6FDF', { ok: true, hex: '#2f6fdf' }],
    ['', { ok: false, reason: 'Type a color code, for example #FF0035.' }],
    ['zz0000', { ok: false, reason: 'A color code uses only 0-9 and A-F, for example #FF0035.' }],
    [
      '12345',
      { ok: false, reason: 'A color code has 6 digits after the #, for example #FF0035. This one has 5.' },
    ],
  ])('%j', (text, out) => {
    expect(parseColorCode(text)).toEqual(out);
  });

  it('builds the palette from hue and lightness', () => {
    expect(PALETTE_ROWS).toHaveLength(12);
    expect(PALETTE_ROWS[0]).toHaveLength(10);
    expect(PALETTE_ROWS[0][5]).toBe('#ff0000');
    expect(PALETTE_ROWS[6][5]).toBe('#00ff00');
  });

  it.each([
    [5, 5, 999],
    [3, 5, 3],
    [999, 5, 999],
    [1200, 5, 1200],
  ])('following the latest day: %i after latest %i is %i', (sel, prev, out) => {
    expect(followLatestIndex(sel, prev)).toBe(out);
  });
});

describe('recent colours', () => {
  let store: MemoryStorage;
  beforeEach(() => {
    store = new MemoryStorage();
    vi.stubGlobal('localStorage', store);
  });
  afterEach(() => vi.unstubAllGlobals());

  it('keeps at most ten, newest first, without copies, lower case only', () => {
    for (let i = 0; i < 12; i++) rememberColor(`#00000${i.toString(16)}`);
    rememberColor('#00000A');
    rememberColor('red');
    const list = recentColors();
    expect(list).toHaveLength(10);
    expect(list[0]).toBe('#00000a');
    expect(list.filter((c) => c === '#00000a')).toHaveLength(1);
  });

  it('reads an unreadable or foreign list as what it can use', () => {
    store.setItem(RECENT_COLORS_KEY, '{bad');
    expect(recentColors()).toEqual([]);
    store.setItem(RECENT_COLORS_KEY, JSON.stringify(['#ABCDEF', '#abcdef', 3]));
    expect(recentColors()).toEqual(['#abcdef']);
  });
});
