import { describe, expect, it } from 'vitest';
import { formatColor, meanRelativeLuminance, modeColor, parseColor } from './colors';
import {
  CHART_THEMES,
  THEME_COLOR_KEYS,
  shellColorVariables,
  themeForMode,
  tierCut,
  volumeTierColor,
} from './themes';

describe('colour parsing and formatting', () => {
  it.each([
    ['#abc', '#aabbcc'],
    ['#00FF36', '#00ff36'],
    ['#11223380', 'rgba(17, 34, 51, 0.502)'],
    ['#112233ff', '#112233'],
    ['rgba(40, 90, 200, 0.10)', 'rgba(40, 90, 200, 0.1)'],
    ['rgb(300,-5,10.6)', '#ff000b'],
    ['rgba(1,2,3,1.5)', '#010203'],
  ])('%s round-trips as %s', (input, out) => {
    const c = parseColor(input);
    expect(c).not.toBeNull();
    expect(formatColor(c!)).toBe(out);
  });

  it.each(['tomato', '#abcd', '#ggg', 'rgb(1,2)', 'rgba(1,2,x,1)', '', 'rgb()'])('refuses %j', (s) => {
    expect(parseColor(s)).toBeNull();
  });

  it('reads 8-digit alpha as the last pair over 255', () => {
    expect(parseColor('#00000033')!.a).toBeCloseTo(0.2, 10);
  });
});

describe('mode transform', () => {
  it.each([
    ['light', '#ff0000', '#ff0000'],
    ['light', '#1c1c1c', '#e3e3e3'],
    ['light', '#3a86ff', '#3a86ff'],
    ['light', 'rgba(245, 245, 245, 0.22)', 'rgba(10, 10, 10, 0.22)'],
    ['grey', '#ff0000', '#4c4c4c'],
    ['grey', 'rgba(0, 0, 255, 0.5)', 'rgba(29, 29, 29, 0.5)'],
    ['dark', '#1c1c1c', '#1c1c1c'],
    ['light', 'not-a-colour', 'not-a-colour'],
    ['sepia', '#1c1c1c', '#1c1c1c'],
  ])('%s turns %s into %s', (mode, input, out) => {
    expect(modeColor(input, mode)).toBe(out);
  });

  it('keeps the dark theme object, memoises the others and keeps the name', () => {
    const dark = CHART_THEMES.dark;
    expect(themeForMode(dark, 'dark')).toBe(dark);
    const light = themeForMode(dark, 'light');
    expect(themeForMode(dark, 'light')).toBe(light);
    expect(light.name).toBe('Dark');
    expect(light.bg).toBe('#ffffff');
    expect(light.poc).toBe('#00ff36');
    const grey = themeForMode(CHART_THEMES.calm, 'grey');
    for (const k of THEME_COLOR_KEYS) expect(grey[k]).toBe(modeColor(CHART_THEMES.calm[k], 'grey'));
  });

  it('differs from dark only in the colour-blind keys for the CB theme', () => {
    const changed = THEME_COLOR_KEYS.filter((k) => CHART_THEMES.cb[k] !== CHART_THEMES.dark[k]);
    expect(changed.sort()).toEqual(['down', 'hvn', 'poc', 'up', 'volHigh', 'volMid', 'vwap']);
  });

  it('derives the shell tokens per mode', () => {
    const dark = shellColorVariables('dark');
    expect(dark['--color-abyss']).toBe('#000000');
    expect(dark['--color-deck-2']).toBe('#000000');
    expect(dark['--color-fog']).toBe('#ffffff');
    const light = shellColorVariables('light');
    expect(light['--color-abyss']).toBe('#ffffff');
    expect(light['--color-mist']).toBe('#757575');
    expect(light['--color-gold']).toBe('#e8b04b');
    expect(shellColorVariables('light')).toBe(light);
    expect(Object.keys(light)).toHaveLength(11);
  });
});

describe('volume tiers', () => {
  it.each([
    [30, 30, 0.7, 0.3],
    [10, 50, 0.9, 0.5],
    [80, 30, 0.3, 0.3],
    [150, -10, 0, 0],
    [undefined, 'x', 0.7, 0.3],
  ])('top %s and bottom %s cut at %s / %s', (top, bottom, hi, lo) => {
    const cut = tierCut(top, bottom);
    expect(cut.hi).toBeCloseTo(hi, 10);
    expect(cut.lo).toBeCloseTo(lo, 10);
  });

  const colors = { high: 'H', mid: 'M', low: 'L' };
  const values = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10];
  it.each([
    [7, 'H'],
    [6.5, 'M'],
    [3, 'M'],
    [2, 'L'],
    [0, 'L'],
    [100, 'H'],
  ])('ranks %s as %s', (v, want) => {
    expect(volumeTierColor(v, values, colors)).toBe(want);
  });

  it('answers the low colour without values', () => {
    expect(volumeTierColor(5, [], colors)).toBe('L');
  });
});

describe('luminance', () => {
  it('linearises sRGB before weighting', () => {
    expect(meanRelativeLuminance([255, 255, 255, 255, 0, 0, 0, 255])).toBeCloseTo(0.5, 6);
    // Mid grey 128 is about 0.216 in linear light, far from 0.5.
    expect(meanRelativeLuminance([128, 128, 128, 255])).toBeCloseTo(0.2158, 3);
  });
});
