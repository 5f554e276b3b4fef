import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { groupSessions } from '../zevirov/session';
import { csvRefusalText, parseCsvBars, parseCsvTimestamp } from './csv';

const fixture = (name: string) => readFileSync(new URL(`./fixtures/${name}`, import.meta.url), 'utf8');

const iso = (ms: number) => (Number.isFinite(ms) ? new Date(ms).toISOString() : 'NaN');

describe('parseCsvTimestamp', () => {
  it.each([
    // Epoch numbers: up to 11 digits are seconds, more are milliseconds.
    ['1773840600', 'utc', '2026-03-18T13:30:00.000Z'],
    ['1773840600000', 'utc', '2026-03-18T13:30:00.000Z'],
    [' 0 ', 'utc', '1970-01-01T00:00:00.000Z'],
    // Eight digits that form a date are that date in the zone...
    ['20260318', 'utc', '2026-03-18T00:00:00.000Z'],
    ['20260318', 'exchange', '2026-03-18T04:00:00.000Z'],
    ['20260105', 'exchange', '2026-01-05T05:00:00.000Z'],
    // ...any other eight digits stay epoch seconds.
    ['20261340', 'utc', iso(20_261_340_000)],
    ['20260230', 'utc', iso(20_260_230_000)],
    // Wall-clock patterns, read in the zone.
    ['2026-03-18 09:30', 'exchange', '2026-03-18T13:30:00.000Z'],
    ['2026/01/05T09:30:15.250', 'exchange', '2026-01-05T14:30:15.000Z'],
    ['3/18/2026 9:30:05', 'exchange', '2026-03-18T13:30:05.000Z'],
    ['2026-03-18 09:30', 'utc', '2026-03-18T09:30:00.000Z'],
    ['2026-03-08 03:30', 'exchange', '2026-03-08T07:30:00.000Z'], // just after the spring change
    ['2026-11-01 00:30', 'exchange', '2026-11-01T04:30:00.000Z'],
    // A zone designator or other forms go to the general parser.
    ['2026-03-18T09:30:00Z', 'exchange', '2026-03-18T09:30:00.000Z'],
    ['2026-03-18T09:30:00+01:00', 'exchange', '2026-03-18T08:30:00.000Z'],
    ['2026-03-18', 'exchange', '2026-03-18T00:00:00.000Z'],
    ['2026/3/18', 'exchange', '2026-03-18T00:00:00.000Z'],
    ['', 'utc', 'NaN'],
    ['n/a', 'utc', 'NaN'],
    ['bar 5', 'utc', 'NaN'],
    ['2026-13-40 09:30', 'utc', 'NaN'],
    ['2026-03-18 25:30', 'utc', 'NaN'],
    // A whole row of a file whose fields are split by semicolons, bars or tabs.
    ['2026-12-14 18:01:00;6010.25;6011;6009.5;6010.75;120', 'utc', 'NaN'],
    ['2026-12-14 18:01|6010.25', 'utc', 'NaN'],
  ])('%j in %s', (text, zone, want) => {
    expect(iso(parseCsvTimestamp(text, zone))).toBe(want);
  });

  it('reads wall times in the computer zone for "local"', () => {
    expect(parseCsvTimestamp('2026-03-18 09:30:00', 'local')).toBe(new Date(2026, 2, 18, 9, 30).getTime());
    expect(parseCsvTimestamp('20260318', 'local')).toBe(new Date(2026, 2, 18).getTime());
  });
});

describe('parseCsvBars', () => {
  it('reads separate Date and Time columns together, with quoted thousands', () => {
    const text =
      'Date,Time,Open,High,Low,Close,Volume\r\n2026-03-18,9:30,"1,234.50",1235,1234,1234.75,"1,200"\r\n';
    const r = parseCsvBars(text, { zone: 'exchange' });
    expect(r.warnings).toEqual([]);
    expect(r.mapping).toEqual({ time: 0, timeOfDay: 1, open: 2, high: 3, low: 4, close: 5, volume: 6 });
    expect(r.bars).toEqual([
      {
        time: Date.parse('2026-03-18T13:30:00Z'),
        open: 1234.5,
        high: 1235,
        low: 1234,
        close: 1234.75,
        volume: 1200,
      },
    ]);
  });

  it('uses a date column as the time when there is no time-of-day column; YYYYMMDD dates are dates', () => {
    const r = parseCsvBars('date,open,high,low,close\n20260318,1,2,1,2\n20260317,1,2,1,2\n', { zone: 'utc' });
    expect(r.mapping).toEqual({ time: 0, open: 1, high: 2, low: 3, close: 4 });
    expect(r.warnings).toEqual(['No volume column found; volume set to 0.']);
    expect(r.bars.map((b) => [iso(b.time), b.volume])).toEqual([
      ['2026-03-17T00:00:00.000Z', 0],
      ['2026-03-18T00:00:00.000Z', 0],
    ]);
  });

  it('keeps a Time column that holds full timestamps as the time', () => {
    const r = parseCsvBars('Date,Time,O,H,L,C\n2026-03-18,1773840600,1,2,1,2\n', { zone: 'utc' });
    expect(r.mapping.time).toBe(0);
    expect(r.mapping.timeOfDay).toBeUndefined();
  });

  it.each([
    ['', ['CSV has no data rows.']],
    ['time,open,high,low,close,volume\n\n  \n', ['CSV has no data rows.']],
    ['time,price,volume\n1,2,3', ['Missing required column(s): open, high, low, close.']],
    ['Bar Time,o,h,l,last\n2026-03-18 09:30,1,2,1,2', ['No volume column found; volume set to 0.']],
  ])('header %j', (text, warnings) => {
    expect(parseCsvBars(text).warnings).toEqual(warnings);
  });

  it('skips bad rows with the first failing reason and the line number among kept lines', () => {
    const text = [
      'timestamp,open,high,low,close,vol',
      'soon,,x,1,1,-1', // timestamp first
      '',
      '1773840600,1,,x,1,-1', // blank before unreadable
      '1773840660,1,x,1,1,-1',
      '1773840720,1,2,3,1,-1', // low above high
      '1773840780,1,2,1,1,lots',
      '1773840840,1,2,1,1,-1',
      '1773840900,1,Infinity,1,1,5',
      '1773840960,9,2,1,0,5', // open and close outside the range are kept
    ].join('\n');
    const r = parseCsvBars(text, { zone: 'utc' });
    expect(r.warnings).toEqual([
      'Row 2 skipped (unreadable timestamp).',
      'Row 3 skipped (blank price).',
      'Row 4 skipped (unreadable price).',
      'Row 5 skipped (low above high).',
      'Row 6 skipped (unreadable volume).',
      'Row 7 skipped (negative volume).',
      'Row 8 skipped (unreadable price).',
    ]);
    expect(r.bars).toEqual([{ time: 1773840960000, open: 9, high: 2, low: 1, close: 0, volume: 5 }]);
  });

  it.each([
    [1, '1 duplicate timestamp: the last row for each was kept.'],
    [2, '2 duplicate timestamps: the last row for each was kept.'],
  ])('sorts, keeps the last of %i repeated time(s)', (repeats, warning) => {
    const rows = ['time,open,high,low,close,volume', '1773840660000,5,5,5,5,1', '1773840600000,1,1,1,1,1'];
    for (let i = 0; i < repeats; i++) rows.push(`1773840600000,${2 + i},9,0,1,1`);
    const r = parseCsvBars(rows.join('\n'));
    expect(r.warnings).toEqual([warning]);
    expect(r.bars.map((b) => [b.time, b.open])).toEqual([
      [1773840600000, 1 + repeats],
      [1773840660000, 5],
    ]);
  });

  it.each([
    ['newest first', (i: number, n: number) => n - 1 - i],
    ['shuffled', (i: number, n: number) => (i * 7919) % n],
    ['one late row', (i: number, n: number) => (i === 0 ? n - 1 : i - 1)],
  ])('sorts a %s file', (_, order) => {
    const n = 500;
    const rows = Array.from(
      { length: n },
      (_, i) => `${1_773_840_600 + order(i, n) * 60},1,2,1,2,${order(i, n)}`,
    );
    const r = parseCsvBars(['time,open,high,low,close,volume', ...rows].join('\n'));
    expect(r.warnings).toEqual([]);
    expect(r.bars.map((b) => b.volume)).toEqual(Array.from({ length: n }, (_, i) => i));
  });

  it('reports when no row survives, and never throws on odd input', () => {
    expect(parseCsvBars('time,open,high,low,close\nx,1,1,1,1').warnings).toEqual([
      'No volume column found; volume set to 0.',
      'Row 2 skipped (unreadable timestamp).',
      'No valid rows parsed.',
    ]);
    const odd = [
      'time,open,high,low,close\n"unterminated,1,2,1,2',
      ',,,,,,\n,,,',
      '\uFEFF"time"\n"',
      'a\u2028b\r\r\n',
    ];
    for (const text of odd) expect(() => parseCsvBars(text)).not.toThrow();
  });

  it('reads plain rows in place exactly as rows that carry quotes, across long files', () => {
    // Rows with a quote take the field-by-field reading; the same rows without one must agree.
    const cells = [
      '2026-03-18 09:30,5300.25,5300.5,5299.75,5300,1200',
      '2026-03-18T09:31:05,-0,0.5,-0.25,+.25,0',
      '2026/03/18 09:32:00.750,1e3,1001,999,1000,5',
      '1773840600,00012.50,13,12,12.5,7',
      ' 2026-03-18 09:33 ,1.5, 2 ,1,2,3\r',
      '20260318,1.123456789012345678,2,1,2,3',
      '2026-03-18 09:34,1,2,3,1,1',
      '2026-03-18 09:35,1,2,1,2,-4',
      '2026-03-18 09:36,1,2,1,2',
      '2026-03-18 09:37,1,2,1,2,3,extra',
      '2026-03-18 09:38,é,2,1,2,3',
      '2026-03-18 25:00,1,2,1,2,3',
      `2026-03-18 09:39,1,2,1,2,${'9'.repeat(70_000)}`,
    ];
    const rows: string[] = [];
    for (let i = 0; i < 4000; i++) {
      const minute = `${String(10 + (Math.floor(i / 60) % 14)).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}`;
      rows.push(
        i % 97 < cells.length
          ? cells[i % 97]
          : `2026-03-${String(19 + Math.floor(i / 840)).padStart(2, '0')} ${minute},${5300 + (i % 37) / 4},5310,5290,5301.75,${i}`,
      );
    }
    const header = 'Time,Open,High,Low,Close,Volume';
    for (const zone of ['exchange', 'utc', 'local']) {
      const plain = parseCsvBars([header, ...rows].join('\n'), { zone });
      const quoted = parseCsvBars([header, ...rows.map((r) => `${r},""`)].join('\n'), { zone });
      expect(plain.bars.length).toBeGreaterThan(3000);
      expect(plain).toEqual(quoted);
    }
  });

  it('reads quoted fields with doubled quotes, a BOM and short rows', () => {
    const text =
      '\uFEFF"Time","Open","High","Low","Close","Volume"\n"2026-03-18 09:30","1","2","1","2"\n2026-03-18 09:31,1,2,1\n';
    const r = parseCsvBars(text, { zone: 'utc' });
    expect(r.mapping).toEqual({ time: 0, open: 1, high: 2, low: 3, close: 4, volume: 5 });
    expect(r.bars).toHaveLength(1);
    expect(r.bars[0].volume).toBe(0);
    expect(r.warnings).toEqual(['Row 3 skipped (blank price).']);
    expect(parseCsvBars('"date ""x""",time\n').warnings).toEqual(['CSV has no data rows.']);
  });

  it('refuses row times outside 1970-2200, as a 309-digit or 16-digit epoch gives them', () => {
    const r = parseCsvBars(fixture('epoch-out-of-range.csv'), { zone: 'exchange' });
    expect(r.warnings).toEqual([
      'Row 3 skipped (unreadable timestamp).',
      'Row 4 skipped (unreadable timestamp).',
      'Row 6 skipped (unreadable timestamp).',
      'Row 7 skipped (unreadable timestamp).',
    ]);
    expect(r.bars.map((b) => iso(b.time))).toEqual([
      '2026-03-18T13:30:00.000Z',
      '2026-03-18T13:32:00.000Z',
      '2200-01-01T00:00:00.000Z',
    ]);
    expect(() => groupSessions(r.bars, {}, 960)).not.toThrow();
  });

  it.each([
    ['separate Date and Time columns', 'compact-date-split.csv'],
    ['one column with a blank, as IB writes it', 'compact-date-time.csv'],
  ])('reads YYYYMMDD dates with a time in %s, in the chosen zone', (_, name) => {
    const text = fixture(name);
    expect(parseCsvBars(text, { zone: 'exchange' }).bars.map((b) => iso(b.time))).toEqual([
      '2026-12-14T23:00:00.000Z',
      '2026-12-14T23:01:00.000Z',
    ]);
    const utc = parseCsvBars(text, { zone: 'utc' });
    expect(utc.warnings).toEqual([]);
    expect(utc.bars.map((b) => iso(b.time))).toEqual([
      '2026-12-14T18:00:00.000Z',
      '2026-12-14T18:01:00.000Z',
    ]);
  });

  it('reads a file of comma-less lines in linear time', () => {
    // Each such line used to search on to the end of the file for a comma: 200,000 of them
    // took well over the test's time limit; read linearly they take a fraction of a second.
    const text = fixture('semicolon-rows.csv');
    expect(parseCsvBars(text, { zone: 'utc' }).warnings).toEqual([
      'Row 3 skipped (unreadable timestamp).',
      'Row 4 skipped (unreadable timestamp).',
      'Row 5 skipped (unreadable timestamp).',
    ]);
    const rows = Array.from({ length: 200_000 }, () => '2026-12-14 18:01:00;1;2;1;2;5');
    const r = parseCsvBars(
      ['time,open,high,low,close,volume', '2026-12-14 18:00:00,1,2,1,2,5', ...rows].join('\n'),
    );
    expect(r.bars).toHaveLength(1);
    expect(r.warnings).toHaveLength(200_000);
  });
});

describe('csvRefusalText', () => {
  it.each([
    [['CSV has no data rows.'], 'CSV has no data rows.'],
    [[], 'No rows parsed.'],
    [
      [
        'No volume column found; volume set to 0.',
        'Row 2 skipped (unreadable timestamp).',
        'No valid rows parsed.',
      ],
      'No valid rows parsed. Row 2 skipped (unreadable timestamp).',
    ],
    [
      [
        'Row 2 skipped (unreadable timestamp).',
        'Row 3 skipped (blank price).',
        'Row 4 skipped (low above high).',
      ],
      'No valid rows parsed. Row 2 skipped (unreadable timestamp). (2 more warnings)',
    ],
    [['Missing required column(s): open.', 'x'], 'Missing required column(s): open. (1 more warning)'],
  ])('%j', (warnings, text) => {
    expect(csvRefusalText(warnings)).toBe(text);
  });
});
