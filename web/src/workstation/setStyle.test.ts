import { describe, expect, it } from 'vitest';
import type { SetStyle } from '../zevirov-chart/display';
import { normalizeRefAlerts, normalizeSetStyle, paintFromSetColor, setColorTiers } from './setStyle';

const letters = { cLetter: '#111111', cSingle: '#222222', cOut: '#333333' };
const base: SetStyle = { showTpo: true, cVolHigh: '#ff0000', vaEdgeColor: '#2f6fdf', ...letters };

describe('loading a stored style', () => {
  it.each<[string, SetStyle, string | undefined, SetStyle]>([
    ['no colour mode: as stored', base, '#00ff00', base],
    ['"custom": its own colours kept', { ...base, colorMode: 'custom' }, '#00ff00', base],
    [
      'any other mode: the painted letter colours dropped',
      { ...base, colorMode: 'theme' },
      '#00ff00',
      { showTpo: true, cVolHigh: '#ff0000', vaEdgeColor: '#2f6fdf' },
    ],
    [
      '"set" without a set colour: letters dropped, nothing painted',
      { ...base, colorMode: 'set' },
      undefined,
      { showTpo: true, cVolHigh: '#ff0000', vaEdgeColor: '#2f6fdf' },
    ],
  ])('%s', (_name, stored, color, expected) => {
    expect(normalizeSetStyle(stored, color)).toEqual(expected);
  });

  it('"set" with a set colour is painted from it, volume columns too, without letters or marker', () => {
    const stored: SetStyle = { ...base, colorMode: 'set', volumes: [{ mode: 'total', cHigh: '#000000' }] };
    const got = normalizeSetStyle(stored, '#2f6fdf');
    expect(got).not.toHaveProperty('colorMode');
    expect(got).not.toHaveProperty('cLetter');
    expect(got).toMatchObject({
      showTpo: true,
      vaEdgeColor: '#2f6fdf',
      vaFillColor: '#2f6fdf',
      vpocColor: '#2f6fdf',
      tpocLineColor: '#2f6fdf',
      cVolHigh: '#2f6fdf',
      cVolMid: '#8db0ed',
      cTpoLow: '#d1dff8',
      cDataMid: '#8db0ed',
      cCpHigh: '#2f6fdf',
      volumes: [{ mode: 'total', cHigh: '#2f6fdf', cMid: '#8db0ed', cLow: '#d1dff8' }],
    });
    // Reloading the result changes nothing.
    expect(normalizeSetStyle(got, '#2f6fdf')).toEqual(got);
  });

  it('mixes the tiers 45 % and 78 % towards white, and paints no columns a style lacks', () => {
    expect(setColorTiers('#2f6fdf')).toEqual({ high: '#2f6fdf', mid: '#8db0ed', low: '#d1dff8' });
    expect(setColorTiers('#000000')).toEqual({ high: '#000000', mid: '#737373', low: '#c7c7c7' });
    expect(paintFromSetColor({}, '#2f6fdf')).not.toHaveProperty('volumes');
  });
});

describe('reference-alert settings', () => {
  it('are off with the default kinds when absent, and keep valid stored values only', () => {
    const none = normalizeRefAlerts(undefined);
    expect(none.enabled).toBe(false);
    expect(none.kinds).toMatchObject({ virgin: true, lvn: true, weak: false, 'bracket-acceptance': false });
    expect(none).not.toHaveProperty('keepSeconds');
    const got = normalizeRefAlerts({ enabled: true, kinds: { weak: true, virgin: 'yes' }, keepSeconds: 0 });
    expect(got).toMatchObject({ enabled: true, keepSeconds: 0, kinds: { weak: true, virgin: true } });
    expect(normalizeRefAlerts({ enabled: 1, keepSeconds: 20 })).toEqual(none);
  });
});
