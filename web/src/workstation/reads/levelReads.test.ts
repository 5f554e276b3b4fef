import { describe, expect, it } from 'vitest';
import type { Magnet } from '../../structure/magnets';
import { magnetOdds, sweepCandidates, sweepLevels, vwapSentence, whatNextRows } from './levelReads';

describe('level reads', () => {
  it.each([
    [5000.5, 5000.25, 'VWAP 5000.50 sits on the POC: two sided, symmetric business so far.'],
    [5002, 5000, "VWAP 5002.00 sits 2.00 above the POC: the day's business paid above the time price."],
    [4998.75, 5000, "VWAP 4998.75 sits 1.25 below the POC: the day's business paid below the time price."],
  ])('VWAP %s against a POC at %s', (vwap, poc, text) => {
    expect(vwapSentence(vwap, poc, 0.25, 1, 2)).toBe(text);
  });

  it('has no sentence without a VWAP, and counts a letter of ticks per row as "on"', () => {
    expect(vwapSentence(NaN, 5000, 0.25, 1, 2)).toBeNull();
    expect(vwapSentence(5001, 5000, 0.25, 4, 2)).toMatch(/sits on the POC/);
  });

  it('drops the "-held" rows under tovrin and keeps the magnet rows with a sample', () => {
    const rows = [
      { id: 'ib-ext-held', n: 4 },
      { id: 'vpoc-touch-3', n: 9 },
      { id: 'gap-filled-3', n: 0 },
    ];
    expect(whatNextRows(rows, 'tovrin').map((r) => r.id)).toEqual(['vpoc-touch-3', 'gap-filled-3']);
    expect(whatNextRows(rows, 'classic')).toHaveLength(3);
    expect(magnetOdds(rows).map((r) => r.id)).toEqual(['vpoc-touch-3']);
  });

  it('turns magnets into sweep candidates by kind, skipping the POC', () => {
    const m = (kinds: Magnet['kinds'], price: number) => ({ kinds, price }) as Magnet;
    const prior = [{ key: 'pdH', kind: 'prior', price: 5010, label: 'pdH 5010.00' }];
    const out = sweepCandidates(
      { above: [m(['poc', 'vpoc'], 5012)], below: [m(['poorLow', 'lvnEdge'], 4990)] },
      prior,
      [],
      2,
    );
    expect(out.map((c) => [c.key, c.label])).toEqual([
      ['conf:virgin:5012.00', 'Naked VPOC 5012.00'],
      ['conf:poor:4990.00', 'Poor 4990.00'],
      ['conf:lvn:4990.00', 'LVN 4990.00'],
      ['pdH', 'pdH 5010.00'],
    ]);
    const levels = sweepLevels(out.slice(0, 1), [], [{ key: 'pdL', price: 4980, label: 'pdL' }], 2);
    expect(levels.map((l) => l.kind)).toEqual(['virgin', 'prior']);
  });
});
