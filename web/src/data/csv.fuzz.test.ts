// Any CSV text, however odd, reads into sound bars and groups into trading days.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { fuzzRuns, fuzzTimeout } from '../testing/fuzz';
import { groupSessions } from '../zevirov/session';
import { parseCsvBars } from './csv';

const HEADERS = [
  'time,open,high,low,close,volume',
  'Date,Time,Open,High,Low,Close,Volume',
  'timestamp,o,h,l,c',
  'date,open,high,low,close,vol',
  '"Time","Open","High","Low","Close","Volume"',
  'time;open;high;low;close;volume',
];

// Cells of the kinds exports and hand-edited files hold, the troublesome ones included.
const cell = fc.oneof(
  fc.constantFrom(
    '',
    ' ',
    '"',
    '""',
    ',',
    ';',
    'n/a',
    '-',
    '1e3',
    'Infinity',
    '-0',
    '+.25',
    '1,234.50',
    '\uFEFF',
  ),
  fc.constantFrom(
    '2026-03-18 09:30',
    '2026-03-18T09:30:00Z',
    '3/18/2026 9:30:05',
    '20261214',
    '20261214 18:00:00',
  ),
  fc.constantFrom(
    '9:30',
    '18:00:00',
    '25:61',
    '0',
    '1773840600',
    '1773840600000',
    '9'.repeat(16),
    '9'.repeat(309),
  ),
  fc.integer({ min: 1_700_000_000, max: 1_800_000_000 }).map(String),
  fc.double({ noNaN: false }).map(String),
  fc.integer({ min: -5, max: 7000 }).map((n) => (n / 4).toFixed(2)),
  fc.string({ maxLength: 12 }),
);

const row = fc
  .tuple(fc.array(cell, { maxLength: 8 }), fc.constantFrom(',', ',', ',', ';'))
  .map(([cells, sep]) => cells.join(sep));
const csvText = fc.oneof(
  fc
    .tuple(fc.constantFrom(...HEADERS), fc.array(row, { maxLength: 40 }), fc.constantFrom('\n', '\r\n'))
    .map(([header, rows, eol]) => [header, ...rows].join(eol)),
  fc.string({ maxLength: 400 }),
);

describe('parseCsvBars over generated files', () => {
  it(
    'never throws, and every bar is finite with high >= low, in strictly ascending time, groupable into days',
    () => {
      fc.assert(
        fc.property(csvText, fc.constantFrom('utc', 'exchange', 'local'), (text, zone) => {
          const r = parseCsvBars(text, { zone });
          for (let i = 0; i < r.bars.length; i++) {
            const b = r.bars[i];
            for (const v of [b.time, b.open, b.high, b.low, b.close, b.volume])
              expect(Number.isFinite(v)).toBe(true);
            expect(b.high).toBeGreaterThanOrEqual(b.low);
            if (i > 0) expect(b.time).toBeGreaterThan(r.bars[i - 1].time);
          }
          groupSessions(r.bars, {}, 960);
          groupSessions(r.bars, {
            sessionStartMinuteUtc: 570,
            sessionEndMinuteUtc: 960,
            sessionZone: 'America/New_York',
          });
        }),
        fuzzRuns(1000),
      );
    },
    fuzzTimeout(20_000),
  );
});
