// The Morning Brief rebuilt after one new live bar over 250 loaded sessions (read caches warm,
// its first build printed), and its three-page PDF laid out once the writer is loaded.
import { readFileSync } from 'node:fs';
import * as jspdf from 'jspdf';
import { bench } from './harness.ts';
import { buildZevirov } from '../src/zevirov/builder.ts';
import type { Bar, Zevirov } from '../src/zevirov/types.ts';
import { baseRateCache } from '../src/structure/index.ts';
import { buildBrief, type MorningBrief } from '../src/workstation/brief/build.ts';
import { briefPdfDoc } from '../src/workstation/brief/pdf.ts';
import { makePdfWriter } from '../src/workstation/brief/pdfWriter.ts';

const DAY = 86_400_000;
const T0 = Date.UTC(2025, 0, 6, 14, 30);
const cfg = { tickSize: 0.25, periodMinutes: 30, initialBalancePeriods: 2 };
function sessionBars(i: number, minutes = 390): Bar[] {
  const base = 5000 + 30 * Math.sin(i / 7) + (i % 11);
  return Array.from({ length: minutes }, (_, m) => {
    const mid = base + 8 * Math.sin((m + i) / 40);
    return {
      time: T0 + i * DAY + m * 60_000,
      open: mid,
      high: mid + 1,
      low: mid - 1,
      close: mid + 0.25,
      volume: 100 + (m % 7),
    };
  });
}
const bars = Array.from({ length: 250 }, (_, i) => sessionBars(i, i === 249 ? 120 : 390));
const profiles: Zevirov[] = bars.map((b, i) => ({ ...buildZevirov(b, cfg), label: `D${i}` }));
const cache = baseRateCache();
const opts = (p: readonly Zevirov[], b: readonly Bar[][]) => ({
  symbol: 'ES',
  lastIsDeveloping: true,
  sessionBars: b,
  rateCache: cache,
  now: 'Mar 3, 08:15',
});
let t = performance.now();
buildBrief(profiles, opts(profiles, bars));
console.log(`Morning Brief, first build over 250 sessions: ${(performance.now() - t).toFixed(1)} ms`);
let n = 120;
bench(
  'Morning Brief rebuilt after one live bar, 250 sessions',
  15,
  () => {
    const last = sessionBars(249, ++n);
    const ps = [...profiles.slice(0, 249), { ...buildZevirov(last, cfg), label: 'D249' }];
    return buildBrief(ps, opts(ps, [...bars.slice(0, 249), last]));
  },
  { runs: 30, warmup: 3 },
);

const FONTS = '/usr/share/fonts/truetype/dejavu';
t = performance.now();
const writer = makePdfWriter(jspdf, {
  regular: readFileSync(`${FONTS}/DejaVuSans.ttf`).toString('base64'),
  bold: readFileSync(`${FONTS}/DejaVuSans-Bold.ttf`).toString('base64'),
});
const brief: MorningBrief = {
  symbol: 'ES',
  dateLabel: 'Mon 3/2',
  generatedAt: 'Mar 3, 08:15',
  sections: Array.from({ length: 6 }, (_, s) => ({
    id: 'magnets' as const,
    title: `Section ${s}`,
    lines: Array.from({ length: 10 }, (_, i) => ({
      label: '▲',
      text: `${5000 + i}.00 · nPOC + poor high · ${i}.25 pts away · 3 sessions old`,
    })),
    footnote: 'A lone weak reference is no magnet.',
  })),
  disclaimer: 'Descriptive statistics about market structure.',
};
briefPdfDoc(brief, writer).output('arraybuffer');
console.log(
  `Morning Brief PDF, first document with the faces loaded: ${(performance.now() - t).toFixed(1)} ms`,
);
bench(
  'Morning Brief PDF, 60 lines over three pages',
  20,
  () => briefPdfDoc(brief, writer).output('arraybuffer').byteLength,
  { runs: 20, warmup: 3 },
);
