// The PDF writer the page's documents share: jsPDF, loaded on first use, with DejaVu Sans
// embedded so that arrows, comparison signs and non-Latin notes print as written.
import type { jsPDF as JsPdf } from 'jspdf';

export type PdfDoc = JsPdf;

export interface PdfFontFiles {
  /** Base64 of the regular and the bold face. */
  regular: string;
  bold: string;
}

export interface PdfWriter {
  /** A new US Letter portrait document in points with the faces set up; "Sans" is the family. */
  create(): PdfDoc;
}

export const FONT_FILES = { regular: 'fonts/DejaVuSans.ttf', bold: 'fonts/DejaVuSans-Bold.ttf' } as const;
export const FAMILY = 'Sans';

// The library parses a face from a fresh byte array on every document; the parse is kept by a
// fingerprint of the bytes (length and a sample), so each face is read once per page.
let parseMemo: Map<string, unknown> | null = null;

function fingerprint(bytes: ArrayLike<number>): string {
  let h = 0;
  for (let i = 0; i < bytes.length; i += 997) h = (h * 31 + bytes[i]) | 0;
  return `${bytes.length}:${h}`;
}

/** Builds the writer over loaded faces. */
export function makePdfWriter(lib: typeof import('jspdf'), fonts: PdfFontFiles): PdfWriter {
  const api = lib.jsPDF.API as unknown as { TTFFont: { open: (file: ArrayLike<number>) => unknown } };
  if (!parseMemo) {
    parseMemo = new Map();
    const open = api.TTFFont.open.bind(api.TTFFont);
    const memo = parseMemo;
    api.TTFFont.open = (file) => {
      const key = fingerprint(file);
      let f = memo.get(key);
      if (!f) {
        f = open(file);
        memo.set(key, f);
      }
      return f;
    };
  }
  return {
    create() {
      const doc = new lib.jsPDF({ unit: 'pt', format: 'letter', orientation: 'portrait' });
      doc.addFileToVFS('DejaVuSans.ttf', fonts.regular);
      doc.addFont('DejaVuSans.ttf', FAMILY, 'normal');
      doc.addFileToVFS('DejaVuSans-Bold.ttf', fonts.bold);
      doc.addFont('DejaVuSans-Bold.ttf', FAMILY, 'bold');
      doc.setFont(FAMILY, 'normal');
      return doc;
    },
  };
}

function toBase64(buf: ArrayBuffer): string {
  const bytes = new Uint8Array(buf);
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

let writer: Promise<PdfWriter> | null = null;

/** The page's writer: the library and the faces fetched from the page's assets on first use. */
export function loadPdfWriter(): Promise<PdfWriter> {
  writer ??= (async () => {
    const face = async (path: string) => {
      const r = await fetch(new URL(path, document.baseURI));
      if (!r.ok) throw new Error(`${path}: ${r.status}`);
      return toBase64(await r.arrayBuffer());
    };
    const [lib, regular, bold] = await Promise.all([
      import('jspdf'),
      face(FONT_FILES.regular),
      face(FONT_FILES.bold),
    ]);
    return makePdfWriter(lib, { regular, bold });
  })();
  writer.catch(() => (writer = null));
  return writer;
}

const REPLACE: Record<string, string> = {
  '·': ' | ',
  '•': ' | ',
  '–': '-',
  '—': '-',
  '‘': "'",
  '’': "'",
  '‚': "'",
  '“': '"',
  '”': '"',
  '„': '"',
  '\u00a0': ' ',
};

/** Text as a document prints it: separators and dashes plain, quotes straight, and each
 *  character the face has no glyph for as "?". */
export function cleanPdfText(text: string, hasGlyph: (cp: number) => boolean): string {
  let out = '';
  for (const ch of text) {
    const r = REPLACE[ch];
    if (r !== undefined) out += r;
    else {
      const cp = ch.codePointAt(0) ?? 63;
      out += cp < 0x20 || hasGlyph(cp) ? ch : '?';
    }
  }
  return out;
}

/** Whether the document's current face has a glyph for a code point. */
export function glyphTest(doc: PdfDoc): (cp: number) => boolean {
  const font = doc.getFont() as unknown as {
    metadata?: { cmap?: { unicode?: { codeMap?: Record<number, number> } } };
  };
  const map = font.metadata?.cmap?.unicode?.codeMap;
  return map ? (cp) => (map[cp] ?? 0) !== 0 : (cp) => cp < 0x7f;
}
