import { describe, expect, it } from 'vitest';
import {
  canonicalDatedCode,
  catalogRootOf,
  databentoSymbol,
  datedCodeOf,
  describeContract,
  followsFrontMonth,
  frontCodeFromSchedule,
  frontQuarterlyCode,
  liveFrontContract,
  liveSymbolProblem,
  normalizeSymbol,
  parseDatedContract,
  resolveFrontCode,
  resolveIbContract,
  tickerProblem,
} from './symbols';

// Mid-year noon UTC: the same local year in every zone the tests may run in.
const JUNE_2026 = Date.UTC(2026, 5, 10, 12);
/** An instant given as New York wall time in summer (UTC-4). */
const nySummer = (iso: string) => Date.parse(`${iso}-04:00`);

describe('normalizeSymbol and root lookup', () => {
  it.each([
    ['mesu26', 'MESU26'],
    ['/ES', 'ES'],
    ['@ES#', 'ES'],
    ['ES1!', 'ES'],
    ['ES 09-26', 'ESU26'],
    ['NQ-09/2026', 'NQU2026'],
    ['ES 13-26', 'ES 13-26'],
    ['  cl  ', 'CL'],
  ])('%j -> %j', (text, want) => {
    expect(normalizeSymbol(text)).toBe(want);
  });

  it.each([
    ['MESU6', 'MES'],
    ['esu6', 'ES'],
    ['MNQZ6', 'MNQ'],
    ['M2KH7', 'M2K'],
    ['MCLQ6', 'MCL'],
    ['6EM6', '6E'],
    ['AAPL', undefined],
  ])('catalogRootOf(%j) is %j (longest root first)', (symbol, root) => {
    expect(catalogRootOf(symbol)).toBe(root);
  });

  it.each([
    ['', true],
    ['ES', true],
    ['@NQ#', true],
    ['ESU6', false],
    ['ESM2026', false],
    ['AAPL', false],
  ])('followsFrontMonth(%j) is %j', (symbol, want) => {
    expect(followsFrontMonth(symbol, JUNE_2026)).toBe(want);
  });
});

describe('parseDatedContract', () => {
  it.each([
    ['ESM6', 2026],
    ['ESM5', 2025],
    ['ESM4', 2034],
    ['ESM26', 2026],
    ['ESM2031', 2031],
  ])('%s in 2026 is the contract of %i', (code, year) => {
    const c = parseDatedContract(code, JUNE_2026);
    expect(c.yearFull).toBe(year);
    expect(c.contractMonth).toBe(`${year}06`);
    expect(c.yearDigit).toBe(String(year % 10));
  });

  it('carries the catalog row', () => {
    expect(parseDatedContract(' zcn6 ', JUNE_2026)).toEqual({
      symbol: 'ZC',
      exchange: 'CBOT',
      monthCode: 'N',
      yearDigit: '6',
      yearFull: 2026,
      contractMonth: '202607',
      tickSize: 0.25,
      multiplier: 50,
    });
  });

  it.each([
    [
      'AAPL',
      'Unknown contract symbol in "AAPL". Supported roots: ES, MES, NQ, MNQ, RTY, M2K, YM, MYM, 6E, 6B, 6J, CL, MCL, NG, GC, MGC, SI, HG, ZB, ZN, ZF, ZT, ZC, ZS, ZW. Expected format: ESM6, NQU6, CLQ6.',
    ],
    [
      'ESM261',
      'Invalid contract string "ESM261". After symbol "ES", expected a month code and a year (ESM6, ESM26, or ESM2026), got "M261".',
    ],
    ['ESA6', 'Unknown month code "A" in "ESA6". Valid codes: F, G, H, J, K, M, N, Q, U, V, X, Z'],
    ['ESMX6', 'Invalid year "X6" in "ESMX6". Use one digit (ESM6), two (ESM26), or four (ESM2026).'],
  ])('%s fails with its message', (code, message) => {
    expect(() => parseDatedContract(code, JUNE_2026)).toThrow(message);
  });
});

describe('front month', () => {
  it.each([
    // The June index handover of 2026 is Monday the 15th.
    ['2026-06-14T15:00', 'ESM6'],
    ['2026-06-14T18:00', 'ESU6'], // after 16:00 New York the trading day is the 15th
    ['2026-06-15T10:00', 'ESU6'],
    ['2026-12-20T10:00', 'ESH7'],
  ])('ES at %s New York is %s', (at, code) => {
    expect(frontQuarterlyCode('ES', nySummer(at))).toBe(code);
    expect(resolveIbContract('ES', nySummer(at)).datedCode).toBe(code);
  });

  it.each([
    ['', 'ESU6'],
    ['NQ', 'NQU6'],
    [
      'AAPL',
      new Error(
        'DevuverUziz charts futures only. "AAPL" looks like a stock ticker. For index futures use ES, NQ, RTY, or YM.',
      ),
    ],
    ['ZC', new Error('"ZC" rolls monthly, so pick the exact month: a dated code like ZCQ6.')],
    ['ES-X', new Error('Could not resolve contract "ES-X". Use a root like NQ or a dated code like ESU6.')],
  ])('resolveFrontCode(%j)', (symbol, want) => {
    const at = nySummer('2026-06-16T10:00');
    if (want instanceof Error) expect(() => resolveFrontCode(symbol, at)).toThrow(want.message);
    else expect(resolveFrontCode(symbol, at)).toBe(want);
  });

  it('IB contracts: a root follows its schedule, a dated code is taken as written, grains need a month', () => {
    const at = nySummer('2026-06-16T10:00');
    expect(resolveIbContract('@ES#', at)).toEqual({
      symbol: 'ES',
      exchange: 'CME',
      contractMonth: '202609',
      datedCode: 'ESU6',
      tickSize: 0.25,
      multiplier: 50,
    });
    expect(resolveIbContract('ESM2026', at).datedCode).toBe('ESM6');
    expect(resolveIbContract('CL', at).datedCode).toBe('CLN6');
    expect(resolveIbContract('ZCN6', at).contractMonth).toBe('202607');
    expect(() => resolveIbContract('ZC', at)).toThrow('rolls monthly');
    expect(describeContract('es 12-26', at).datedCode).toBe('ESZ6');
    expect(canonicalDatedCode('NQH2027', at)).toBe('NQH7');
  });

  it('datedCodeOf and the schedule front code', () => {
    expect(datedCodeOf('ES', '202609')).toBe('ESU6');
    expect(datedCodeOf('ES', '202613')).toBe('ES 202613');
    expect(frontCodeFromSchedule('/NG', nySummer('2026-08-24T10:00'))).toBe('NGV6');
    expect(frontCodeFromSchedule('ZC', JUNE_2026)).toBeUndefined();
    expect(liveFrontContract('ES', nySummer('2026-06-15T10:00'))).toEqual({
      symbol: 'ESU6',
      storeKey: 'ES:202609',
    });
    expect(liveFrontContract('ZC', JUNE_2026)).toBeUndefined();
  });
});

describe('feed symbol checks', () => {
  it.each([
    ['NGQ6', Date.UTC(2026, 3, 1), 'NGQ26'],
    ['NGF5', Date.UTC(2026, 3, 1), 'NGF35'],
    ['NGQ6', NaN, /^NGQ\d6$/],
    ['ESU6', Date.UTC(2026, 3, 1), 'ESU6'],
    ['NGQ26', Date.UTC(2026, 3, 1), 'NGQ26'],
  ])('databentoSymbol(%s)', (symbol, at, want) => {
    if (want instanceof RegExp) expect(databentoSymbol(symbol, at)).toMatch(want);
    else expect(databentoSymbol(symbol, at)).toBe(want);
  });

  it.each([
    ['es', 'Rithmic', undefined],
    ['ZC', 'Databento', 'ZC is not supported for Databento live yet.'],
    [
      'ESU6',
      'Databento',
      'ESU6 is a dated contract. Databento charts take the root (ES) and follow the front month.',
    ],
    ['ZCN6', 'Rithmic', 'ZC is not supported for Rithmic live yet.'],
    ['AAPL', 'Rithmic', 'AAPL is not on the ticker list yet. Check the spelling, or pick one from the list.'],
  ])('liveSymbolProblem(%j, %s)', (symbol, label, want) => {
    expect(liveSymbolProblem(symbol, label, JUNE_2026)).toBe(want);
  });

  it.each([
    ['  ', 'databento', 'Type a ticker first.'],
    ['ES', 'databento', undefined],
    ['NQ', 'rithmic', undefined],
    [
      'ESU6',
      'rithmic',
      'ESU6 is a dated contract. Rithmic charts take the root (ES) and follow the front month.',
    ],
    ['ES', 'ib', undefined],
    ['ZC', 'ib', '"ZC" rolls monthly, so pick the exact month: a dated code like ZCQ6.'],
  ] as const)('tickerProblem(%j, %s)', (symbol, feed, want) => {
    expect(tickerProblem(symbol, feed, JUNE_2026)).toBe(want);
  });
});
