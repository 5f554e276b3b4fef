// A day's notes as a Letter landscape PDF with their chart snapshots, in the embedded Unicode face
// the page's documents share, so arrows, comparison signs and Greek notes print as written.
import { cleanPdfText, FAMILY, glyphTest, type PdfDoc, type PdfWriter } from '../brief/pdfWriter';
import { formatPrice } from '../alerts/format';
import { localClock, type JournalEntry } from './journal';

const MARGIN = 40;
const IMAGE_MAX_H = 380;
export const PDF_CREDIT = 'DevuverUziz | Tovrin Traders';
export const SHOT_GONE_TEXT = '(snapshot not available: snapshots are kept for 30 days)';

export interface NotesPdfInput {
  symbol: string;
  dayLabel: string;
  precision: number;
  entries: readonly JournalEntry[];
}

/** A stored snapshot as a JPEG data address, or null when it is gone or unreadable. */
export type ShotReader = (key: string) => Promise<string | null>;

/** "Notes <symbol> <day label>.pdf" with the characters file names refuse as "-". */
export function notesPdfName(symbol: string, dayLabel: string): string {
  const base = `Notes ${symbol} ${dayLabel}`
    .replace(/[\\/:*?"<>|]+/g, '-')
    .replace(/\s+/g, ' ')
    .trim();
  return `${base || 'Notes'}.pdf`;
}

function imageSize(doc: PdfDoc, data: string): { w: number; h: number } | null {
  try {
    const p = doc.getImageProperties(data);
    return p.width > 0 && p.height > 0 ? { w: p.width, h: p.height } : null;
  } catch {
    return null;
  }
}

/** Lays the notes out in a new document; the snapshots come through `readShot`. */
export async function notesPdfDoc(
  o: NotesPdfInput,
  writer: PdfWriter,
  readShot: ShotReader,
): Promise<PdfDoc> {
  const doc = writer.create('landscape');
  const pageW = doc.internal.pageSize.getWidth();
  const pageH = doc.internal.pageSize.getHeight();
  const width = pageW - 2 * MARGIN;
  const bottom = pageH - MARGIN;
  const has = glyphTest(doc);
  let y = MARGIN;
  const room = (need: number) => {
    if (y + need > bottom) {
      doc.addPage();
      y = MARGIN;
    }
  };
  const write = (text: string, size: number, grey: number, step: number, bold = false) => {
    doc.setFont(FAMILY, bold ? 'bold' : 'normal');
    doc.setFontSize(size);
    doc.setTextColor(grey, grey, grey);
    const lines: string[] = [];
    for (const para of cleanPdfText(text, has).split('\n'))
      lines.push(...(doc.splitTextToSize(para, width) as string[]));
    for (const l of lines) {
      room(step);
      doc.text(l, MARGIN, y + size);
      y += step;
    }
  };

  write('Notes', 18, 20, 22, true);
  write(`${o.symbol}    ${o.dayLabel}`, 10, 105, 14);
  y += 4;
  doc.setDrawColor(205, 205, 205);
  doc.setLineWidth(0.5);
  doc.line(MARGIN, y, pageW - MARGIN, y);
  y += 16;
  if (o.entries.length === 0) write('(no entries)', 10.5, 130, 14);

  const shots = new Map<string, Promise<string | null>>();
  for (const e of o.entries) {
    room(44);
    const head = [localClock(e.at)];
    if (e.kind === 'alert') head.push('AUTO');
    if (e.price !== undefined) head.push(`@ ${formatPrice(e.price, o.precision)}`);
    write(head.join('    '), 9, 120, 13, true);
    write(e.text, 11, 35, 15);
    if (e.compass) {
      const f = e.compass.factors.map((t) => ` | ${t}`).join('');
      write(`Compass: Long ${e.compass.long} | Short ${e.compass.short}${f}`, 8.5, 140, 12);
    }
    if (e.shot) {
      y += 6;
      if (!shots.has(e.shot))
        shots.set(
          e.shot,
          readShot(e.shot).catch(() => null),
        );
      const data = await shots.get(e.shot)!;
      const size = data ? imageSize(doc, data) : null;
      if (data && size) {
        const k = Math.min(1, width / size.w, IMAGE_MAX_H / size.h);
        const w = size.w * k;
        const h = size.h * k;
        if (y + h > bottom) {
          doc.addPage();
          y = MARGIN;
        }
        doc.addImage(data, 'JPEG', MARGIN, y, w, h, e.shot);
        y += h;
      } else write(SHOT_GONE_TEXT, 8.5, 150, 12);
    }
    y += 14;
  }

  const n = doc.getNumberOfPages();
  for (let i = 1; i <= n; i++) {
    doc.setPage(i);
    doc.setFont(FAMILY, 'normal');
    doc.setFontSize(8);
    doc.setTextColor(140, 140, 140);
    doc.text(PDF_CREDIT, MARGIN, pageH - 20);
    doc.text(`Page ${i} of ${n}`, pageW - MARGIN, pageH - 20, { align: 'right' });
  }
  return doc;
}

/** A blob read back as a data address. */
export function blobDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => (typeof r.result === 'string' ? resolve(r.result) : reject(new Error('unreadable')));
    r.onerror = () => reject(r.error ?? new Error('unreadable'));
    r.readAsDataURL(blob);
  });
}
