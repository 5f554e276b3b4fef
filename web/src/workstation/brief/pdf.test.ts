import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as jspdf from 'jspdf';
import { describe, expect, it } from 'vitest';
import { DISCLAIMER, type MorningBrief } from './build';
import { briefPdfDoc } from './pdf';
import { cleanPdfText, encodeFontDirectory, makePdfWriter } from './pdfWriter';

const FONTS = '/usr/share/fonts/truetype/dejavu';
const face = (f: string) => readFileSync(join(FONTS, f)).toString('base64');
const writer = makePdfWriter(jspdf, { regular: face('DejaVuSans.ttf'), bold: face('DejaVuSans-Bold.ttf') });

function pdfText(doc: ReturnType<typeof briefPdfDoc>): string[] {
  const dir = mkdtempSync(join(tmpdir(), 'brief-'));
  writeFileSync(join(dir, 'b.pdf'), Buffer.from(doc.output('arraybuffer')));
  return execFileSync('pdftotext', ['-layout', join(dir, 'b.pdf'), '-'], { encoding: 'utf8' }).split('\f');
}

describe('the brief PDF', () => {
  it('writes a subset font file byte for byte as the library does, padded tables and odd lengths too', () => {
    writer.create();
    const font = writer.create().getFont() as unknown as {
      metadata: Record<string, { raw(): ArrayLike<number> }> & {
        directory: { scalarType: number; libraryEncode: (t: object) => number[] };
      };
    };
    const m = font.metadata;
    const tables: Record<string, number[]> = { zzzz: [1, 2, 3, 4, 5], yyyy: [9] };
    for (const t of ['cmap', 'hmtx', 'hhea', 'maxp', 'post', 'name', 'head'])
      tables[t] = Array.from(m[t].raw());
    const mine = encodeFontDirectory(m.directory.scalarType, tables);
    expect(Array.from(mine)).toEqual(m.directory.libraryEncode(tables));
  });

  it('cleans separators and quotes and marks only missing glyphs', () => {
    const has = (cp: number) => cp !== 0x4e2d;
    expect(cleanPdfText('a·b • c – d — “e” ‘f’\u00a0g → ▲ ▼ ≥ é 中', has)).toBe(
      'a | b  |  c - d - "e" \'f\' g → ▲ ▼ ≥ é ?',
    );
  });

  it('prints titles, arrows, the disclaimer and the credit, running onto a second page', () => {
    const brief: MorningBrief = {
      symbol: '@ES#',
      dateLabel: 'Mon 3/2',
      generatedAt: 'Mar 3, 08:15',
      sections: [
        {
          id: 'magnets',
          title: 'Untested levels (magnets)',
          lines: Array.from({ length: 60 }, (_, i) => ({
            label: i % 2 ? '▲' : '▼',
            text: `${5000 + i}.00 · nPOC · ${i} pts away`,
          })),
          footnote: 'A footnote.',
        },
        {
          id: 'gameplan',
          title: 'If / then, from yesterday’s structure',
          lines: [{ text: 'Hold above 5010 → long, Ünïcode Жук ≥ 5020' }],
        },
      ],
      disclaimer: DISCLAIMER,
    };
    const pages = pdfText(briefPdfDoc(brief, writer));
    const all = pages.join('\n').replace(/ +/g, ' ');
    expect(pages.filter((p) => p.trim()).length).toBeGreaterThanOrEqual(2);
    for (const want of [
      'Morning Brief',
      '@ES# Mon 3/2 Mar 3, 08:15',
      'Untested levels (magnets)',
      '▲: 5001.00 | nPOC | 1 pts away',
      "If / then, from yesterday's structure",
      'Hold above 5010 → long, Ünïcode Жук ≥ 5020',
      DISCLAIMER,
      'Charted with DevuverUziz | Tovrin Traders',
    ])
      expect(all).toContain(want);
    expect(pages[0]).not.toContain('Charted with');
  });
});
