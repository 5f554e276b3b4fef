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
  /** A new US Letter document in points (portrait unless asked) with the faces set up; "Sans" is the family. */
  create(orientation?: 'portrait' | 'landscape'): PdfDoc;
}

export const FONT_FILES = { regular: 'fonts/DejaVuSans.ttf', bold: 'fonts/DejaVuSans-Bold.ttf' } as const;
export const FAMILY = 'Sans';

// The library decodes and parses a face from its base64 on every document; the parsed face is
// kept by its file text, so each face is read once per page.
const faceMemo = new Map<string, unknown>();
let eventsPatched = false;

interface FontEvent {
  font: { isStandardFont?: boolean; postScriptName: string; metadata?: { glyIdsUsed?: number[] } };
  instance?: { existsFileInVFS(name: string): boolean; getFileFromVFS(name: string): unknown };
}

interface PutFontEvent {
  font: {
    encoding?: string;
    metadata?: {
      subset?: { encode(ids: number[], locFormat: number): ArrayLike<number> };
      glyIdsUsed?: number[];
    };
  };
  putStream(o: { data?: string }): void;
}

/** Bytes as the one-char-per-byte string the document's streams hold, a block at a time. */
function binaryString(bytes: ArrayLike<number>): string {
  const b = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes);
  const parts: string[] = [];
  for (let i = 0; i < b.length; i += 0x2000)
    parts.push(String.fromCharCode.apply(null, b.subarray(i, i + 0x2000) as unknown as number[]));
  return parts.join('');
}

/** The library turns each embedded subset into its stream text one byte at a time; this hands it
 *  the text made in blocks instead, and lets the library write everything around it as before. */
function fastFontStream(original: (d: PutFontEvent) => void): (d: PutFontEvent) => void {
  return (data) => {
    const subset = data.font.metadata?.subset;
    if (data.font.encoding !== 'Identity-H' || !subset) return original(data);
    const own = Object.getOwnPropertyDescriptor(subset, 'encode');
    const encode = subset.encode.bind(subset);
    // The face's file is encoded when the library asks for it, and handed over as its stream.
    let asked: [number[], number] | null = null;
    subset.encode = (ids, locFormat) => {
      asked = [ids, locFormat];
      return [];
    };
    try {
      original({
        ...data,
        putStream: (o) => {
          if (asked && !o.data) {
            const file = binaryString(encode(...asked));
            asked = null;
            return data.putStream({ ...o, data: file });
          }
          return data.putStream(o);
        },
      });
    } finally {
      if (own) Object.defineProperty(subset, 'encode', own);
      else delete (subset as { encode?: unknown }).encode;
    }
  };
}

function keepParsedFaces(lib: typeof import('jspdf')): void {
  if (eventsPatched) return;
  eventsPatched = true;
  const events = (lib.jsPDF.API as unknown as { events: [string, (d: never) => void][] }).events;
  for (const entry of events) {
    if (entry[0] === 'putFont') {
      entry[1] = fastFontStream(entry[1] as (d: PutFontEvent) => void);
      continue;
    }
    if (entry[0] !== 'addFont') continue;
    const original = entry[1] as (d: FontEvent) => void;
    entry[1] = (data: FontEvent) => {
      const { font, instance } = data;
      const file =
        !font.isStandardFont && instance?.existsFileInVFS(font.postScriptName)
          ? instance.getFileFromVFS(font.postScriptName)
          : null;
      if (typeof file !== 'string') return original(data);
      const kept = faceMemo.get(file) as FontEvent['font']['metadata'];
      if (kept) {
        kept.glyIdsUsed = [0];
        font.metadata = kept;
        return;
      }
      original(data);
      if (font.metadata) {
        faceMemo.set(file, font.metadata);
        fastDirectory(font.metadata);
      }
    };
  }
}

type Tables = Record<string, ArrayLike<number>>;

/** The big-endian 32-bit word sum of bytes read as if zero-padded to a multiple of four. */
function wordSum(b: Uint8Array, from: number, to: number): number {
  let sum = 0;
  for (let i = from; i < to; i += 4)
    sum += ((b[i] << 24) | (b[i + 1] << 16) | ((b[i + 2] ?? 0) << 8) | (b[i + 3] ?? 0)) >>> 0;
  return sum;
}

/** The font file of a subset, byte for byte what the library writes (table directory, each
 *  table's checksum, four-byte padding, the head's checksum adjustment), written into one typed
 *  array instead of a byte at a time. */
export function encodeFontDirectory(scalarType: number, tables: Tables): Uint8Array {
  const tags = Object.keys(tables);
  const n = tags.length;
  const searchRange = Math.floor(Math.log(n) / Math.log(2)) * 16;
  const entrySelector = Math.floor(searchRange / Math.log(2));
  let size = 12 + n * 16;
  for (const t of tags) size += (tables[t].length + 3) & ~3;
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  view.setUint32(0, scalarType >>> 0);
  view.setUint16(4, n & 0xffff);
  view.setUint16(6, searchRange & 0xffff);
  view.setUint16(8, entrySelector & 0xffff);
  view.setUint16(10, (n * 16 - searchRange) & 0xffff);
  let entry = 12;
  let offset = 12 + n * 16;
  let headOffset = 0;
  for (const tag of tags) {
    const table = tables[tag];
    out.set(table, offset);
    for (let i = 0; i < 4; i++) out[entry + i] = tag.charCodeAt(i) & 0xff;
    view.setUint32(entry + 4, wordSum(out, offset, offset + table.length) >>> 0);
    view.setUint32(entry + 8, offset);
    view.setUint32(entry + 12, table.length);
    if (tag === 'head') headOffset = offset;
    entry += 16;
    offset += (table.length + 3) & ~3;
  }
  view.setUint32(headOffset + 8, (0xb1b0afba - (wordSum(out, 0, size) & 0xffffffff)) >>> 0);
  return out;
}

/** Makes a parsed face write its subsets through `encodeFontDirectory`; the library's own
 *  writer pushes every byte of the face's whole tables through an array each document. */
function fastDirectory(font: unknown): void {
  const f = font as Record<string, unknown> & { directory?: { scalarType: number; encode?: unknown } };
  // The tables a subset copies whole are read from the face's bytes once.
  for (const name of ['cmap', 'hmtx', 'hhea', 'maxp', 'post', 'name', 'os2']) {
    const table = f[name] as { raw?: () => ArrayLike<number> | null } | undefined;
    if (!table || typeof table.raw !== 'function') continue;
    const read = table.raw.bind(table);
    let bytes: Uint8Array | null | undefined;
    table.raw = () => {
      if (bytes === undefined) {
        const r = read();
        bytes = r ? Uint8Array.from(r) : null;
      }
      return bytes;
    };
  }
  // Glyph names are for converters, not for printing: the subsets carry the 32-byte header of
  // a names-free (3.0) post table instead of the face's 60 KB list.
  const post = f.post as { raw?: () => ArrayLike<number> | null } | undefined;
  if (post && typeof post.raw === 'function') {
    const full = post.raw.bind(post);
    let header: Uint8Array | null | undefined;
    post.raw = () => {
      if (header === undefined) {
        const r = full();
        header = r && r.length >= 32 ? Uint8Array.from(r).slice(0, 32) : r ? Uint8Array.from(r) : null;
        if (header && header.length === 32) new DataView(header.buffer).setUint32(0, 0x00030000);
      }
      return header;
    };
  }
  const dir = f.directory;
  if (!dir || typeof dir.encode !== 'function') return;
  const proto = Object.getPrototypeOf(dir) as { encode: unknown; libraryEncode?: unknown };
  if (proto.libraryEncode) return;
  proto.libraryEncode = proto.encode;
  proto.encode = function (this: { scalarType: number }, tables: Tables) {
    return encodeFontDirectory(this.scalarType, tables);
  };
}

/** Builds the writer over loaded faces. */
export function makePdfWriter(lib: typeof import('jspdf'), fonts: PdfFontFiles): PdfWriter {
  keepParsedFaces(lib);
  return {
    create(orientation = 'portrait') {
      const doc = new lib.jsPDF({ unit: 'pt', format: 'letter', orientation });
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
