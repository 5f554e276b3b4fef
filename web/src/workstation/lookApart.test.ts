import { describe, expect, it } from 'vitest';
import { defaultSettings } from './settings';
import { sameApartFromLook } from './lookApart';

describe('settings apart from the look', () => {
  const base = defaultSettings();
  it.each<[string, Partial<typeof base>, boolean]>([
    ['a colour override', { styleOverrides: { bg: '#102030' } }, true],
    ['another theme', { themeName: 'calm' }, true],
    ['a reference switch', { weakRefsOn: true }, false],
    ['the display record', { display: { ...base.display, refTextSize: 20 } }, false],
    ['the vertical squeeze', { display: { ...base.display, vScale: 0.65 } }, true],
    [
      'the squeeze with another display field',
      { display: { ...base.display, vScale: 0.65, tickMult: 2 } },
      false,
    ],
    ['the open framework', { openFramework: 'both' }, false],
  ])('%s', (_n, change, same) => {
    expect(sameApartFromLook(base, { ...base, ...change })).toBe(same);
  });
});
