// The Morning Brief as a Letter PDF: header, sections, the disclaimer and the credit line.
import { saveFile, type SaveOutcome } from '../../native/download';
import { briefFileName, type MorningBrief } from './build';
import { cleanPdfText, FAMILY, glyphTest, loadPdfWriter, type PdfDoc, type PdfWriter } from './pdfWriter';

const MARGIN = 48;
export const CREDIT = 'Charted with DevuverUziz · Tovrin Traders';

/** Lays the brief out in a new document. */
export function briefPdfDoc(brief: MorningBrief, writer: PdfWriter): PdfDoc {
  const doc = writer.create();
  const pageW = doc.internal.pageSize.getWidth();
  const pageH = doc.internal.pageSize.getHeight();
  const width = pageW - 2 * MARGIN;
  let y = MARGIN;
  const has = glyphTest(doc);
  const room = (need: number) => {
    if (y + need > pageH - MARGIN) {
      doc.addPage();
      y = MARGIN;
    }
  };
  const write = (text: string, size: number, grey: number, step: number, bold = false) => {
    doc.setFont(FAMILY, bold ? 'bold' : 'normal');
    doc.setFontSize(size);
    doc.setTextColor(grey, grey, grey);
    const lines = doc.splitTextToSize(cleanPdfText(text, has), width) as string[];
    for (const l of lines) {
      room(step);
      doc.text(l, MARGIN, y + size);
      y += step;
    }
  };
  const rule = (grey: number) => {
    doc.setDrawColor(grey, grey, grey);
    doc.setLineWidth(0.5);
    doc.line(MARGIN, y, pageW - MARGIN, y);
  };

  write('Morning Brief', 18, 20, 22, true);
  write([brief.symbol, brief.dateLabel, brief.generatedAt].filter((s) => s).join('    '), 10, 105, 14);
  y += 4;
  rule(205);
  y += 16;
  for (const s of brief.sections) {
    room(30);
    write(s.title, 12.5, 25, 16, true);
    y += 2;
    for (const l of s.lines) write(l.label ? `${l.label}:  ${l.text}` : l.text, 10.5, 45, 14);
    if (s.footnote) {
      y += 2;
      write(s.footnote, 9, 130, 12);
    }
    y += 12;
  }
  room(34);
  rule(225);
  y += 12;
  write(brief.disclaimer, 8, 140, 11);
  write(CREDIT, 8, 140, 11);
  return doc;
}

/** Saves the brief's PDF through the page's download path. */
export async function briefPdf(
  brief: MorningBrief,
  loadWriter: () => Promise<PdfWriter> = loadPdfWriter,
): Promise<SaveOutcome> {
  const doc = briefPdfDoc(brief, await loadWriter());
  return saveFile(briefFileName(brief), doc.output('blob'));
}
