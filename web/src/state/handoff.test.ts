import { describe, expect, it } from 'vitest';
import { encodeBootHandoff, readBootHandoff } from './handoff';

const NOW = 1_780_000_000_000;
const rec = (over: Record<string, unknown>) => JSON.stringify({ root: 'ES', fillDays: 5, at: NOW, ...over });

describe('readBootHandoff', () => {
  it.each([
    ['179 s old', rec({ at: NOW - 179_000 }), { root: 'ES', fillDays: 5, at: NOW - 179_000 }],
    ['exactly 180 s old', rec({ at: NOW - 180_000 }), { root: 'ES', fillDays: 5, at: NOW - 180_000 }],
    ['181 s old', rec({ at: NOW - 181_000 }), null],
    ['60 s ahead', rec({ at: NOW + 60_000 }), { root: 'ES', fillDays: 5, at: NOW + 60_000 }],
    ['61 s ahead', rec({ at: NOW + 61_000 }), null],
    ['fillDays 999.7 clamps to 400', rec({ fillDays: 999.7 }), { root: 'ES', fillDays: 400, at: NOW }],
    ['fillDays -3 clamps to 0', rec({ fillDays: -3 }), { root: 'ES', fillDays: 0, at: NOW }],
    ['fillDays 7.9 floors', rec({ fillDays: 7.9 }), { root: 'ES', fillDays: 7, at: NOW }],
    ['fillDays null', rec({ fillDays: null }), { root: 'ES', fillDays: null, at: NOW }],
    ['fillDays as text', rec({ fillDays: '5' }), null],
    ['fillDays missing', JSON.stringify({ root: 'ES', at: NOW }), null],
    ['root " es " trims and upper-cases', rec({ root: ' es ' }), { root: 'ES', fillDays: 5, at: NOW }],
    ['root of eight letters', rec({ root: 'ABCDEFGH' }), { root: 'ABCDEFGH', fillDays: 5, at: NOW }],
    ['root of nine letters', rec({ root: 'ABCDEFGHI' }), null],
    ['blank root', rec({ root: '   ' }), null],
    ['root not a text', rec({ root: 5 }), null],
    ['at not a number', rec({ at: String(NOW) }), null],
    ['source IQFeed voids it', rec({ source: 'iqfeed' }), null],
    ['source null voids it', rec({ source: null }), null],
    ['source rithmic', rec({ source: 'rithmic' }), { root: 'ES', fillDays: 5, at: NOW, source: 'rithmic' }],
    ['restore true', rec({ restore: true }), { root: 'ES', fillDays: 5, at: NOW, restore: true }],
    ['restore "true" is not a restore', rec({ restore: 'true' }), { root: 'ES', fillDays: 5, at: NOW }],
    ['bad JSON', '{"root":', null],
    ['a bare list', '[1]', null],
    ['JSON null', 'null', null],
    ['no text', null, null],
    ['empty text', '', null],
  ])('%s', (_, text, expected) => {
    expect(readBootHandoff(text, NOW)).toEqual(expected);
  });

  it('round-trips what encodeBootHandoff writes, optional fields only when given', () => {
    expect(JSON.parse(encodeBootHandoff('NQ', 30, NOW))).toEqual({ root: 'NQ', fillDays: 30, at: NOW });
    expect(JSON.parse(encodeBootHandoff('NQ', null, NOW, undefined, false))).toEqual({
      root: 'NQ',
      fillDays: null,
      at: NOW,
    });
    const text = encodeBootHandoff('NQ', null, NOW, 'databento', true);
    expect(readBootHandoff(text, NOW + 1000)).toEqual({
      root: 'NQ',
      fillDays: null,
      at: NOW,
      source: 'databento',
      restore: true,
    });
  });
});
