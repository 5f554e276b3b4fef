// CSV import of a large export and the sample sessions every chart starts on.
import { bench, benchRate } from './harness.ts';
import { parseCsvBars } from '../src/data/csv.ts';
import { sampleSessions } from '../src/data/sample.ts';
import { zoneOffsetMinutes } from '../src/zevirov/session.ts';
import type { Bar } from '../src/zevirov/types.ts';

const ROWS = 1_000_000;

/** `rows` one-minute bars as an export in New York time: "YYYY-MM-DD HH:MM:SS,o,h,l,c,v". */
function buildCsv(rows: number): string {
  const parts: string[] = ['Time,Open,High,Low,Close,Volume'];
  const pad = (n: number) => (n < 10 ? `0${n}` : `${n}`);
  let t = Date.UTC(2024, 0, 2, 0, 0);
  let price = 5300;
  let seed = 11;
  let offsetMs = 0;
  for (let i = 0; i < rows; i++) {
    seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
    const step = ((seed % 9) - 4) * 0.25;
    const open = price;
    price += step;
    if (i % 60 === 0) offsetMs = zoneOffsetMinutes('America/New_York', t, -300) * 60_000;
    const d = new Date(t + offsetMs);
    const stamp = `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())} ${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:00`;
    const high = Math.max(open, price) + 0.25;
    const low = Math.min(open, price) - 0.25;
    parts.push(
      `${stamp},${open.toFixed(2)},${high.toFixed(2)},${low.toFixed(2)},${price.toFixed(2)},${100 + (seed % 900)}`,
    );
    t += 60_000;
  }
  return parts.join('\n');
}

let csv = '';
benchRate(
  `parseCsvBars ${ROWS.toLocaleString('en-US')} rows (rows)`,
  1_500_000,
  ROWS,
  () => {
    const r = parseCsvBars(csv, { zone: 'exchange' });
    // The hour repeated at each autumn clock change folds 60 rows onto earlier ones.
    if (r.bars.length < ROWS - 200) throw new Error(`parsed ${r.bars.length} of ${ROWS} rows`);
  },
  {
    runs: 7,
    warmup: 2,
    setup: () => {
      if (!csv) csv = buildCsv(ROWS);
    },
  },
);

// A file whose rows after the first use semicolons: every such row is refused, and the refusal
// must cost the same per row however far the file runs on.
const SEMICOLON_ROWS = 1_000_000;
let semicolons = '';
bench(
  `parseCsvBars ${SEMICOLON_ROWS.toLocaleString('en-US')} comma-less rows`,
  1000,
  () => {
    const r = parseCsvBars(semicolons, { zone: 'utc' });
    if (r.bars.length !== 1 || r.warnings.length !== SEMICOLON_ROWS)
      throw new Error('semicolon rows misread');
  },
  {
    runs: 5,
    warmup: 1,
    setup: () => {
      if (semicolons) return;
      const rows = ['time,open,high,low,close,volume', '2026-12-14 18:00:00,1,2,1,2,5'];
      for (let i = 0; i < SEMICOLON_ROWS; i++) {
        const stamp = new Date(Date.UTC(2026, 11, 14, 18, 1) + i * 60_000)
          .toISOString()
          .slice(0, 19)
          .replace('T', ' ');
        rows.push(`${stamp};${6010 + (i % 40) / 4};6011;6009.5;6010.75;${100 + (i % 900)}`);
      }
      semicolons = rows.join('\n');
    },
  },
);

// What the parser cannot go below: building the same number of bar records, timed here so
// that a figure under budget on a busy machine can be told apart from a slow parser.
{
  const floor: Bar[] = [];
  const t0 = performance.now();
  for (let i = 0; i < ROWS; i++)
    floor.push({
      time: 1.7e12 + i * 60_000,
      open: i + 0.25,
      high: i + 0.5,
      low: i,
      close: i + 0.25,
      volume: i & 1023,
    });
  const ms = performance.now() - t0;
  console.log(
    `  (reference: ${ROWS.toLocaleString('en-US')} bar records alone take ${ms.toFixed(0)} ms here, ${(ROWS / ms / 1000).toFixed(2)} M/s)`,
  );
}

bench('sampleSessions(42): 26 days of 1440 bars + overnight', 25, () => sampleSessions(42), {
  runs: 30,
  warmup: 5,
});
