import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as jspdf from 'jspdf';
import { describe, expect, it } from 'vitest';
import { makePdfWriter } from '../brief/pdfWriter';
import { addJournalEntry, EMPTY_JOURNAL, type Journal } from './journal';
import { notesPdfDoc, notesPdfName, SHOT_GONE_TEXT } from './notesPdf';

const FONTS = '/usr/share/fonts/truetype/dejavu';
const face = (f: string) => readFileSync(join(FONTS, f)).toString('base64');
const writer = makePdfWriter(jspdf, { regular: face('DejaVuSans.ttf'), bold: face('DejaVuSans-Bold.ttf') });

/** The frame of a baseline JPEG of w × h: enough for the writer to place it and a reader to list it. */
function jpegFrame(w: number, h: number): string {
  const jfif = [0xff, 0xe0, 0, 16, 0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0];
  const bytes = [
    0xff,
    0xd8,
    ...jfif,
    0xff,
    0xc0,
    0,
    11,
    8,
    h >> 8,
    h & 255,
    w >> 8,
    w & 255,
    1,
    1,
    0x11,
    0,
    0xff,
    0xd9,
  ];
  return `data:image/jpeg;base64,${Buffer.from(bytes).toString('base64')}`;
}

function written(doc: Awaited<ReturnType<typeof notesPdfDoc>>): { text: string; images: string[] } {
  const dir = mkdtempSync(join(tmpdir(), 'notes-'));
  const file = join(dir, 'n.pdf');
  writeFileSync(file, Buffer.from(doc.output('arraybuffer')));
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  const images = execFileSync('pdfimages', ['-list', file], { encoding: 'utf8' }).split('\n').slice(2);
  return { text, images: images.filter((l) => l.trim() !== '') };
}

describe('the notes PDF', () => {
  it('prints entries in the Unicode face with AUTO, prices, the Compass, snapshots and page numbers', async () => {
    let j: Journal = EMPTY_JOURNAL;
    const at = new Date(2027, 0, 12, 10, 15).getTime();
    j = addJournalEntry(j, 'd', { at, kind: 'note', text: 'ES → 5000 ≥', price: 5000.25, shot: 's:1:1' });
    j = addJournalEntry(j, 'd', {
      at: at + 60_000,
      kind: 'alert',
      text: 'Η αγορά άνοιξε πάνω από την αξία',
      compass: { long: 'edge', short: 'extended', factors: ['Above value', 'Trend up'] },
    });
    j = addJournalEntry(j, 'd', { at: at + 120_000, kind: 'note', text: 'gone picture', shot: 's:gone:1' });
    const shots: Record<string, string> = { 's:1:1': jpegFrame(1600, 900) };
    const doc = await notesPdfDoc(
      { symbol: '@ES#', dayLabel: 'Jan 12', precision: 2, entries: j.days.d },
      writer,
      async (k) => shots[k] ?? null,
    );
    const { text, images } = written(doc);
    expect(text).toContain('ES → 5000 ≥');
    expect(text).toContain('Η αγορά άνοιξε πάνω από την αξία');
    expect(text).toMatch(/10:16\s+AUTO/);
    expect(text).toMatch(/10:15\s+@ 5000\.25/);
    expect(text).toContain('Compass: Long edge | Short extended | Above value | Trend up');
    expect(text).toContain(SHOT_GONE_TEXT);
    expect(text).toContain('DevuverUziz | Tovrin Traders');
    expect(text).toContain('Page 1 of 2');
    expect(text).toContain('Page 2 of 2');
    expect(images).toHaveLength(1);
    expect(images[0]).toMatch(/\s1600\s+900\s/);
  });

  it('moves a snapshot that does not fit to a new page and numbers every page', async () => {
    let j: Journal = EMPTY_JOURNAL;
    for (let i = 0; i < 3; i++)
      j = addJournalEntry(j, 'd', { at: i, kind: 'note', text: `n${i}`, shot: 's:x' });
    const doc = await notesPdfDoc(
      { symbol: 'ES', dayLabel: 'Jan 12', precision: 2, entries: j.days.d },
      writer,
      async () => jpegFrame(800, 600),
    );
    const { text, images } = written(doc);
    expect(doc.getNumberOfPages()).toBe(3);
    expect(text).toContain('Page 2 of 3');
    expect(text).toContain('Page 3 of 3');
    expect(images).toHaveLength(3);
  });

  it('prints "(no entries)" for an empty day', async () => {
    const doc = await notesPdfDoc(
      { symbol: 'ES', dayLabel: 'Jan 12', precision: 2, entries: [] },
      writer,
      async () => null,
    );
    expect(written(doc).text).toContain('(no entries)');
  });

  it.each([
    ['@ES#', '1/12/27', 'Notes @ES# 1-12-27.pdf'],
    ['ES', 'a:*?"<>|b  \t c', 'Notes ES a-b c.pdf'],
    ['', '', 'Notes.pdf'],
  ])('names the file of %s %s', (symbol, label, name) => {
    expect(notesPdfName(symbol, label)).toBe(name);
  });
});
