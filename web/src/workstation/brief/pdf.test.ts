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

  it('embeds each face as a whole font file: every checksum holds, glyph names left out', () => {
    const doc = writer.create();
    doc.text('Hold → 5010 ≥ Жук', 48, 60);
    doc.setFont('Sans', 'bold');
    doc.text('Morning Brief', 48, 90);
    const pdf = Buffer.from(doc.output('arraybuffer'));
    const files = [
      ...pdf.toString('latin1').matchAll(/\/Length (\d+)\s*\/Length1 (\d+)\s*>>\s*stream\r?\n/g),
    ];
    expect(files.length).toBeGreaterThanOrEqual(2);
    const fonts = files
      .map((m) => pdf.subarray(m.index + m[0].length, m.index + m[0].length + Number(m[2])))
      .filter((b) => b.readUInt32BE(0) === 0x00010000);
    expect(fonts).toHaveLength(2);
    const sum = (b: Buffer, from: number, len: number) => {
      let s = 0;
      for (let i = from; i < from + len; i += 4)
        s = (s + ((b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3])) >>> 0;
      return s;
    };
    for (const f of fonts) {
      const padded = Buffer.concat([f, Buffer.alloc(4)]);
      const tables = new Map<string, { at: number; len: number }>();
      for (let i = 0; i < f.readUInt16BE(4); i++) {
        const e = 12 + 16 * i;
        const tag = f.toString('latin1', e, e + 4);
        const at = f.readUInt32BE(e + 8);
        const len = f.readUInt32BE(e + 12);
        tables.set(tag, { at, len });
        const want = f.readUInt32BE(e + 4);
        if (tag !== 'head') expect([tag, sum(padded, at, len)]).toEqual([tag, want]);
      }
      expect([...tables.keys()].sort()).toEqual(
        ['OS/2', 'cmap', 'glyf', 'head', 'hhea', 'hmtx', 'loca', 'maxp', 'name', 'post'].sort(),
      );
      expect(tables.get('post')!.len).toBe(32);
      expect(f.readUInt32BE(tables.get('post')!.at)).toBe(0x00030000);
    }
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
