import { invoke } from '../bridge';
import { requireShell } from './desktopOnly';

const FEATURE = 'The local database';

export interface QueryResult {
  rowsAffected: number;
  /** Row id of the last row inserted through this connection. */
  lastInsertId: number;
}

/** Values bound to `$1`, `$2`, … in order; never spliced into the text. */
export type BindValue = string | number | boolean | null;

/** One statement of a batch, with its own values. */
export interface SqlStatement {
  query: string;
  values?: readonly BindValue[];
}

/** The answer of a columns read: each column's numbers, one per row, NaN where none was. */
export interface NumberColumns {
  rows: number;
  columns: Record<string, Float64Array>;
}

/** A columns read as the shell answers it: each column base64 text of little-endian 64-bit floats. */
export interface PackedColumns {
  rows: number;
  columns: Record<string, string>;
}

const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
// Every UTF-16 code unit has its entry, so one look-up tells a digit from anything else.
const DIGIT = new Uint8Array(65536).fill(255);
for (let i = 0; i < 64; i++) DIGIT[BASE64.charCodeAt(i)] = i;
const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

const malformed = (why: string) => new Error(`The columns read answered malformed data: ${why}.`);

// The bytes of a base64 text into `out`, which has room for exactly them.
function decodeBase64(text: string, out: Uint8Array): void {
  const n = text.length;
  const pad = n === 0 ? 0 : text.charCodeAt(n - 1) !== 61 ? 0 : text.charCodeAt(n - 2) !== 61 ? 1 : 2;
  if (n % 4 !== 0 || (n / 4) * 3 - pad !== out.length)
    throw malformed('a column is not the length of its rows');
  const whole = pad ? n - 4 : n;
  let j = 0;
  let bad = 0;
  for (let i = 0; i < whole; i += 4) {
    const a = DIGIT[text.charCodeAt(i)];
    const b = DIGIT[text.charCodeAt(i + 1)];
    const c = DIGIT[text.charCodeAt(i + 2)];
    const d = DIGIT[text.charCodeAt(i + 3)];
    bad |= a | b | c | d;
    const v = (a << 18) | (b << 12) | (c << 6) | d;
    out[j++] = v >> 16;
    out[j++] = (v >> 8) & 255;
    out[j++] = v & 255;
  }
  if (pad) {
    const a = DIGIT[text.charCodeAt(whole)];
    const b = DIGIT[text.charCodeAt(whole + 1)];
    const c = pad === 1 ? DIGIT[text.charCodeAt(whole + 2)] : 0;
    bad |= a | b | c;
    const v = (a << 18) | (b << 12) | (c << 6);
    out[j] = v >> 16;
    if (pad === 1) out[j + 1] = (v >> 8) & 255;
  }
  // A character outside the alphabet reads as 255, which sets a bit no digit has.
  if (bad >= 64) throw malformed('a column is not base64');
}

type FromBase64 = (text: string) => Uint8Array;
const nativeBase64 = (Uint8Array as unknown as { fromBase64?: FromBase64 }).fromBase64;

function columnBytes(text: string, rows: number): Uint8Array {
  if (nativeBase64) {
    let bytes: Uint8Array;
    try {
      bytes = nativeBase64(text);
    } catch {
      throw malformed('a column is not base64');
    }
    if (bytes.length !== rows * 8) throw malformed('a column is not the length of its rows');
    return bytes.byteOffset === 0 && bytes.buffer.byteLength === bytes.length ? bytes : bytes.slice();
  }
  const bytes = new Uint8Array(rows * 8);
  decodeBase64(text, bytes);
  return bytes;
}

/** The numbers of one packed column of `rows` values. */
export function float64Column(text: string, rows: number): Float64Array {
  const bytes = columnBytes(text, rows);
  if (LITTLE_ENDIAN) return new Float64Array(bytes.buffer);
  const view = new DataView(bytes.buffer);
  const out = new Float64Array(rows);
  for (let i = 0; i < rows; i++) out[i] = view.getFloat64(i * 8, true);
  return out;
}

/** The numbers of a columns read as the shell answers it. */
export function unpackColumns(reply: unknown): NumberColumns {
  const r = reply as Partial<PackedColumns> | null;
  if (!r || typeof r !== 'object' || !Number.isSafeInteger(r.rows) || (r.rows as number) < 0)
    throw malformed('no row count');
  if (!r.columns || typeof r.columns !== 'object') throw malformed('no columns');
  const rows = r.rows as number;
  const columns: Record<string, Float64Array> = {};
  for (const [name, text] of Object.entries(r.columns)) {
    if (typeof text !== 'string') throw malformed(`column ${name} is not text`);
    columns[name] = float64Column(text, rows);
  }
  return { rows, columns };
}

/**
 * A database of the shell's SQL plugin ("sqlite:<file>" in the app's configuration folder).
 * Calls on one database run in the order they were made; failures reject with SQLite's text.
 */
export class Database {
  readonly path: string;

  private constructor(path: string) {
    this.path = path;
  }

  /** Opens the database, applying the migrations the shell registered for it. */
  static async load(path: string): Promise<Database> {
    requireShell(FEATURE);
    const name = await invoke<string>('plugin:sql|load', { db: path });
    return new Database(name);
  }

  /** Rows as objects keyed by column name (or alias), in column order. */
  async select<Row = Record<string, unknown>>(
    query: string,
    values: readonly BindValue[] = [],
  ): Promise<Row[]> {
    requireShell(FEATURE);
    return invoke<Row[]>('plugin:sql|select', { db: this.path, query, values });
  }

  /**
   * Runs one statement that only reads (anything else is refused) and answers its columns as
   * numbers: integers and reals as they are, NaN for NULL, text and blobs.
   */
  async selectColumns(query: string, values: readonly BindValue[] = []): Promise<NumberColumns> {
    requireShell(FEATURE);
    return unpackColumns(
      await invoke<unknown>('plugin:sql|select_columns', { db: this.path, query, values }),
    );
  }

  async execute(query: string, values: readonly BindValue[] = []): Promise<QueryResult> {
    requireShell(FEATURE);
    return invoke<QueryResult>('plugin:sql|execute', { db: this.path, query, values });
  }

  /**
   * Runs the statements in one transaction with nothing else on the database between them:
   * all take effect, or none when one fails (the rejection names it). `lastInsertId` is 0.
   */
  async batch(statements: readonly SqlStatement[]): Promise<QueryResult> {
    requireShell(FEATURE);
    const r = await invoke<{ rowsAffected: number }>('plugin:sql|batch', { db: this.path, statements });
    return { rowsAffected: r.rowsAffected, lastInsertId: 0 };
  }

  async close(): Promise<boolean> {
    requireShell(FEATURE);
    return invoke<boolean>('plugin:sql|close', { db: this.path });
  }
}
