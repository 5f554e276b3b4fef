// The page's local store of market history over the shell's SQL plugin: bars, volume at
// price per minute, per-day summaries and a few key-value entries. Every statement the
// page runs against the cache is written here, with every value bound as a parameter.

import type { Bar } from '../../zevirov/types';
import {
  Database,
  type BindValue,
  type NumberColumns,
  type QueryResult,
  type SqlStatement,
} from '../../native/plugins/sql';
import { plainDecimal } from '../plainDecimal';
import { isDesktop } from '../sources';

export const HISTORY_DB_PATH = 'sqlite:brenvikedge-history.db';

/** The part of the SQL plugin's database the cache uses. */
export interface SqlConnection {
  select<Row = Record<string, unknown>>(query: string, values?: readonly BindValue[]): Promise<Row[]>;
  execute(query: string, values?: readonly BindValue[]): Promise<QueryResult>;
  /** The statements in one transaction: all or none. */
  batch(statements: readonly SqlStatement[]): Promise<QueryResult>;
  /**
   * One reading statement's columns as numbers, NaN where a value is not one (the shell's
   * plugin packs them as binary). A connection without it is read with JSON arrays.
   */
  selectColumns?(query: string, values?: readonly BindValue[]): Promise<NumberColumns>;
}

export interface DaySummary {
  contract: string;
  tf: string;
  /** Trading day (New York, rolling at 16:00), YYYY-MM-DD. */
  day: string;
  barCount: number;
  volume: number;
  firstT: number;
  lastT: number;
  complete: boolean;
}

/** Volume at one price (`p`, a tick index) in the minute starting at `t`. */
export interface VapRow {
  t: number;
  p: number;
  v: number;
  bv: number;
  av: number;
}

/** Complete days stored for one series. */
export interface StoredDays {
  contract: string;
  days: number;
  firstDay: string | null;
  lastDay: string | null;
}

/** What one trading day of one series writes: its bars, its cells and its summary. */
export interface DayWrite {
  contract: string;
  tf: string;
  bars: readonly Bar[];
  vap?: readonly VapRow[];
  summary?: DaySummary;
}

export type PurgeScope = 'bars' | 'daily' | 'tick';

export interface PurgePreview {
  days: number;
  contracts: number;
}

export interface HistoryCache {
  getBars(contract: string, tf: string, fromMs: number, toMs: number): Promise<Bar[]>;
  upsertBars(contract: string, tf: string, bars: readonly Bar[]): Promise<void>;
  getVap(contract: string, fromMs: number, toMs: number): Promise<VapRow[]>;
  upsertVap(contract: string, rows: readonly VapRow[]): Promise<void>;
  getDaySummaries(contract: string, tf: string): Promise<DaySummary[]>;
  upsertDaySummaries(summaries: readonly DaySummary[]): Promise<void>;
  /**
   * Writes each day in one transaction, in the order given: a day is stored whole (bars,
   * cells and summary) or not at all. Rejects at the first day that failed; the days before
   * it are stored.
   */
  writeDays(days: readonly DayWrite[]): Promise<void>;
  getMeta(key: string): Promise<string | null>;
  setMeta(key: string, value: string): Promise<void>;
  /**
   * Removes a meta entry so that its text leaves the file: the row is deleted with SQLite's
   * secure delete (its bytes overwritten) and the write-ahead log is checkpointed and truncated.
   */
  eraseMeta(key: string): Promise<void>;
  dayCountsByContract(tf: string): Promise<StoredDays[]>;
  purgePreview(keepFromDay: string, scope: PurgeScope, root?: string | null): Promise<PurgePreview>;
  purgeBefore(keepFromDay: string, cutoffMs: number, scope: PurgeScope, root?: string | null): Promise<void>;
  deleteSeries(contract: string, tf: string): Promise<void>;
}

const TAG = '[history-cache]';
const CHUNK_ROWS = 100;

// Bars come back as six columns of numbers packed as binary, which SQLite hands over without
// writing a text for each; the page reads them with no text to parse. A record with a field that
// is not a finite number (a text, a blob, NULL or an infinity where a number belongs) is left out.
const BARS_COLUMNS =
  'SELECT t, o, h, l, c, v FROM bars WHERE contract = $1 AND tf = $2 AND t >= $3 AND t <= $4';
const BARS_COLUMNS_BEFORE =
  'SELECT t, o, h, l, c, v FROM bars WHERE contract = $1 AND tf = $2 AND t >= $3 AND t < $4';
// The first and last time in a span, each bound on its own so that SQLite takes it from the key
// instead of walking the span; NULL (NaN) for a span without bars.
const BARS_SPAN =
  'SELECT (SELECT min(t) FROM bars WHERE contract = $1 AND tf = $2 AND t >= $3 AND t <= $4) AS a, (SELECT max(t) FROM bars WHERE contract = $1 AND tf = $2 AND t >= $3 AND t <= $4) AS b';
// A longer span is read in pieces asked for at once: the shell reads and packs one while the page
// unpacks the one before, instead of the page waiting for the whole span before it starts.
const PIECE_MS = 7 * 86_400_000;
const MAX_PIECES = 24;

// Without the columns read, bars come back as one row of six JSON arrays, one per column, in key order: SQLite writes each
// number once and the page reads them with JSON.parse, without a text per record to build and
// split. A corrupt record (a text or blob where a number belongs, an infinity some SQLite
// versions write as the bare word "Inf") breaks the fast form, so the read then falls back to
// one that leaves such records out in SQL.
const BARS_RANGE = ' FROM bars WHERE contract = $1 AND tf = $2 AND t >= $3 AND t <= $4';
const BARS_SELECT =
  'SELECT json_group_array(t) AS t, json_group_array(o) AS o, json_group_array(h) AS h, json_group_array(l) AS l, json_group_array(c) AS c, json_group_array(v) AS v' +
  BARS_RANGE;
const BARS_SELECT_CHECKED =
  BARS_SELECT +
  " AND typeof(t) IN ('integer', 'real') AND typeof(o) = 'real' AND typeof(h) = 'real' AND typeof(l) = 'real' AND typeof(c) = 'real' AND typeof(v) = 'real'" +
  ' AND abs(t) + abs(o) + abs(h) + abs(l) + abs(c) + abs(v) < 1e308';
const VAP_SELECT =
  "SELECT group_concat(t || ',' || p || ',' || v || ',' || bv || ',' || av, ';') AS pv FROM vap WHERE contract = $1 AND t >= $2 AND t <= $3 GROUP BY t / 86400000 ORDER BY t / 86400000";
const SUMMARY_SELECT =
  'SELECT day, bar_count, volume, first_t, last_t, complete FROM day_summary WHERE contract = $1 AND tf = $2 ORDER BY day';
const META_SELECT = 'SELECT v FROM meta WHERE k = $1';
const META_UPSERT = 'INSERT OR REPLACE INTO meta (k, v) VALUES ($1, $2)';
const META_DELETE = 'DELETE FROM meta WHERE k = $1';
const DAY_COUNTS_SELECT =
  'SELECT contract, COUNT(*) AS days, MIN(day) AS first_day, MAX(day) AS last_day FROM day_summary WHERE tf = $1 AND complete = 1 GROUP BY contract ORDER BY contract';

const BARS_INSERT = 'INSERT OR REPLACE INTO bars (contract, tf, t, o, h, l, c, v) VALUES ';
const SUMMARY_INSERT =
  'INSERT OR REPLACE INTO day_summary (contract, tf, day, bar_count, volume, first_t, last_t, complete) VALUES ';
const VAP_INSERT = 'INSERT OR REPLACE INTO vap (contract, t, p, v, bv, av) VALUES ';

/** The timeframes each purge scope covers; "bars" is every timeframe not in the other two. */
export const SCOPE_TIMEFRAMES: Readonly<Record<'tick' | 'daily', readonly string[]>> = Object.freeze({
  tick: Object.freeze(['tick-1m', 'grid-tick-1m']),
  daily: Object.freeze(['1d', 'cont-1d', 'grid-tick-1d']),
});

// ---- Packed reads ----------------------------------------------------------------------

// Plain decimals are read in place (`plainDecimal`); anything else goes to Number(). An empty
// field or one starting with a blank is corrupt, though Number() would read it as 0.
function field(text: string, from: number, to: number): number {
  if (to <= from) return NaN;
  const plain = plainDecimal(text, from, to);
  if (plain !== undefined) return plain;
  const first = text.charCodeAt(from);
  if (first === 32 || first === 9 || first === 10 || first === 13) return NaN;
  return Number(text.slice(from, to));
}

/** The columns of a bars read as one JSON array each. */
export interface BarColumns {
  t: unknown;
  o: unknown;
  h: unknown;
  l: unknown;
  c: unknown;
  v: unknown;
}

function jsonColumn(text: unknown): unknown[] | null {
  if (text === null || text === undefined) return [];
  if (typeof text !== 'string') return null;
  try {
    const list: unknown = JSON.parse(text);
    return Array.isArray(list) ? list : null;
  } catch {
    return null;
  }
}

const isNumber = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x);

/**
 * The bars of one columns read, sorted by time, skipping records with a field that is not a
 * finite number; null when a column is not a JSON array (the read must be taken again).
 */
export function barsFromColumns(row: BarColumns): Bar[] | null {
  const t = jsonColumn(row.t);
  const o = jsonColumn(row.o);
  const h = jsonColumn(row.h);
  const l = jsonColumn(row.l);
  const c = jsonColumn(row.c);
  const v = jsonColumn(row.v);
  if (!t || !o || !h || !l || !c || !v) return null;
  const n = t.length;
  if (o.length !== n || h.length !== n || l.length !== n || c.length !== n || v.length !== n) return null;
  return barsOfColumns(n, t, o, h, l, c, v);
}

/**
 * The bars of one columns read, sorted by time, skipping records with a field that is not a
 * finite number.
 */
export function barsFromNumberColumns(read: NumberColumns): Bar[] {
  const { t, o, h, l, c, v } = read.columns;
  if (!t || !o || !h || !l || !c || !v) throw new Error('The bars read answered without its six columns.');
  return barsOfColumns(read.rows, t, o, h, l, c, v);
}

// The first `n` records of six columns as bars sorted by time, leaving out each record with a
// field that is not a finite number.
function barsOfColumns(
  n: number,
  t: ArrayLike<unknown>,
  o: ArrayLike<unknown>,
  h: ArrayLike<unknown>,
  l: ArrayLike<unknown>,
  c: ArrayLike<unknown>,
  v: ArrayLike<unknown>,
): Bar[] {
  const out: Bar[] = [];
  for (let i = 0; i < n; i++) {
    const time = t[i];
    const open = o[i];
    const high = h[i];
    const low = l[i];
    const close = c[i];
    const volume = v[i];
    if (
      isNumber(time) &&
      isNumber(open) &&
      isNumber(high) &&
      isNumber(low) &&
      isNumber(close) &&
      isNumber(volume)
    )
      out.push({ time, open, high, low, close, volume });
  }
  sortTail(out, 0, (a, b) => a.time - b.time);
  return out;
}

/** Appends the rows of one packed day ("t,p,v[,bv,av];…"), sorted by minute then tick index. */
export function unpackVapDay(text: string, out: VapRow[]): void {
  const start = out.length;
  const n = text.length;
  let at = 0;
  while (at <= n) {
    let end = text.indexOf(';', at);
    if (end < 0) end = n;
    const c1 = text.indexOf(',', at);
    const c2 = c1 < 0 || c1 >= end ? -1 : text.indexOf(',', c1 + 1);
    if (c2 >= 0 && c2 < end) {
      const c3 = text.indexOf(',', c2 + 1);
      const t = field(text, at, c1);
      const p = field(text, c1 + 1, c2);
      let v: number;
      let bv = 0;
      let av = 0;
      let ok = true;
      if (c3 < 0 || c3 >= end) {
        v = field(text, c2 + 1, end);
      } else {
        v = field(text, c2 + 1, c3);
        const c4 = text.indexOf(',', c3 + 1);
        const c5 = c4 < 0 || c4 >= end ? -1 : text.indexOf(',', c4 + 1);
        if (c4 < 0 || c4 >= end || (c5 >= 0 && c5 < end)) {
          ok = false;
        } else {
          bv = field(text, c3 + 1, c4);
          av = field(text, c4 + 1, end);
          ok = Number.isFinite(bv) && Number.isFinite(av);
        }
      }
      if (ok && Number.isFinite(t) && Number.isFinite(p) && Number.isFinite(v)) out.push({ t, p, v, bv, av });
    }
    at = end + 1;
  }
  sortTail(out, start, (a, b) => a.t - b.t || a.p - b.p);
}

// Sorts out[start..] in place; rows usually come back in key order, so check first.
function sortTail<T>(out: T[], start: number, cmp: (a: T, b: T) => number): void {
  for (let i = start + 1; i < out.length; i++) {
    if (cmp(out[i - 1], out[i]) > 0) {
      const tail = out.slice(start).sort(cmp);
      for (let k = 0; k < tail.length; k++) out[start + k] = tail[k];
      return;
    }
  }
}

// ---- Chunked writes ----------------------------------------------------------------------

const insertTexts = new Map<string, string>();

/** "<head>($1, …, $w), ($w+1, …), …" for `rows` groups of `width` parameters. */
function insertText(head: string, width: number, rows: number): string {
  const key = `${rows}|${head}`;
  let text = insertTexts.get(key);
  if (text === undefined) {
    const groups: string[] = [];
    let n = 1;
    for (let r = 0; r < rows; r++) {
      const params: string[] = [];
      for (let w = 0; w < width; w++) params.push(`$${n++}`);
      groups.push(`(${params.join(', ')})`);
    }
    text = head + groups.join(', ');
    insertTexts.set(key, text);
  }
  return text;
}

/** Appends the statements that write `rows`, CHUNK_ROWS rows to a statement. */
function chunkedStatements<T>(
  out: SqlStatement[],
  head: string,
  width: number,
  rows: readonly T[],
  bind: (row: T, values: BindValue[]) => void,
): void {
  for (let from = 0; from < rows.length; from += CHUNK_ROWS) {
    const to = Math.min(rows.length, from + CHUNK_ROWS);
    const values: BindValue[] = [];
    for (let i = from; i < to; i++) bind(rows[i], values);
    out.push({ query: insertText(head, width, to - from), values });
  }
}

const bindBar = (contract: string, tf: string) => (b: Bar, v: BindValue[]) => {
  v.push(contract, tf, b.time, b.open, b.high, b.low, b.close, b.volume);
};
const bindVap = (contract: string) => (r: VapRow, v: BindValue[]) => {
  v.push(contract, r.t, r.p, r.v, r.bv, r.av);
};
const bindSummary = (s: DaySummary, v: BindValue[]) => {
  v.push(s.contract, s.tf, s.day, s.barCount, s.volume, s.firstT, s.lastT, s.complete ? 1 : 0);
};

// A write of many rows goes in one transaction: a kill part-way leaves none of it, not a part.
async function writeAll(db: SqlConnection, statements: readonly SqlStatement[]): Promise<void> {
  if (statements.length > 0) await db.batch(statements);
}

// ---- Purge filters -------------------------------------------------------------------------

function checkedRoot(root: string | null | undefined): string | null {
  if (root === undefined || root === null) return null;
  if (!/^[A-Z0-9]+$/.test(root)) throw new Error(`Not a ticker root: ${JSON.stringify(root)}`);
  return root;
}

/** " tf IN ($n, …)" (or NOT IN for "bars"), its values appended to `values`. */
function scopeFilter(scope: PurgeScope, values: BindValue[]): string {
  const list =
    scope === 'bars' ? [...SCOPE_TIMEFRAMES.tick, ...SCOPE_TIMEFRAMES.daily] : SCOPE_TIMEFRAMES[scope];
  const params = list.map((tf) => `$${values.push(tf)}`);
  return ` tf ${scope === 'bars' ? 'NOT IN' : 'IN'} (${params.join(', ')})`;
}

/** " AND substr(contract, 1, L) = $n" matching "<root>:", or "" without a root. */
function rootFilter(root: string | null, values: BindValue[]): string {
  if (root === null) return '';
  const prefix = `${root}:`;
  return ` AND substr(contract, 1, ${prefix.length}) = $${values.push(prefix)}`;
}

function num(value: unknown): number {
  return typeof value === 'number' ? value : Number(value);
}

function text(value: unknown): string | null {
  return typeof value === 'string' ? value : value === null || value === undefined ? null : String(value);
}

// ---- The cache ------------------------------------------------------------------------------

class SqlHistoryCache implements HistoryCache {
  private readonly db: SqlConnection;

  constructor(db: SqlConnection) {
    this.db = db;
  }

  async getBars(contract: string, tf: string, fromMs: number, toMs: number): Promise<Bar[]> {
    const values: [string, string, number, number] = [contract, tf, fromMs, toMs];
    if (this.db.selectColumns) return this.barColumns(this.db.selectColumns.bind(this.db), values);
    let fast: Bar[] | null = null;
    try {
      const rows = await this.db.select<BarColumns>(BARS_SELECT, values);
      fast = rows.length ? barsFromColumns(rows[0]) : [];
    } catch {
      // A blob among the numbers fails the whole statement; the checked read leaves it out.
    }
    if (fast) return fast;
    const rows = await this.db.select<BarColumns>(BARS_SELECT_CHECKED, values);
    return (rows.length ? barsFromColumns(rows[0]) : []) ?? [];
  }

  private async barColumns(
    read: NonNullable<SqlConnection['selectColumns']>,
    [contract, tf, fromMs, toMs]: [string, string, number, number],
  ): Promise<Bar[]> {
    if (!(Number.isFinite(fromMs) && Number.isFinite(toMs) && toMs - fromMs > PIECE_MS))
      return barsFromNumberColumns(await read(BARS_COLUMNS, [contract, tf, fromMs, toMs]));
    const span = await read(BARS_SPAN, [contract, tf, fromMs, toMs]);
    const lo = span.columns.a?.[0] ?? NaN;
    const hi = span.columns.b?.[0] ?? NaN;
    if (!Number.isFinite(lo) || !Number.isFinite(hi)) return [];
    const pieces = Math.min(MAX_PIECES, Math.max(1, Math.ceil((hi - lo) / PIECE_MS)));
    const width = (hi - lo) / pieces;
    // Each piece becomes bars as soon as it comes, while the shell works on the next.
    const reads: Promise<Bar[]>[] = [];
    for (let k = 0, from = lo; k < pieces; k++) {
      const last = k === pieces - 1;
      const to = last ? hi : Math.ceil(lo + (k + 1) * width);
      reads.push(
        read(last ? BARS_COLUMNS : BARS_COLUMNS_BEFORE, [contract, tf, from, to]).then(barsFromNumberColumns),
      );
      from = to;
    }
    const out: Bar[] = [];
    for (const bars of await Promise.all(reads)) for (let i = 0; i < bars.length; i++) out.push(bars[i]);
    return out;
  }

  upsertBars(contract: string, tf: string, bars: readonly Bar[]): Promise<void> {
    const statements: SqlStatement[] = [];
    chunkedStatements(statements, BARS_INSERT, 8, bars, bindBar(contract, tf));
    return writeAll(this.db, statements);
  }

  async getVap(contract: string, fromMs: number, toMs: number): Promise<VapRow[]> {
    const rows = await this.db.select<{ pv: unknown }>(VAP_SELECT, [contract, fromMs, toMs]);
    const out: VapRow[] = [];
    for (const row of rows) if (typeof row.pv === 'string') unpackVapDay(row.pv, out);
    return out;
  }

  upsertVap(contract: string, rows: readonly VapRow[]): Promise<void> {
    const statements: SqlStatement[] = [];
    chunkedStatements(statements, VAP_INSERT, 6, rows, bindVap(contract));
    return writeAll(this.db, statements);
  }

  async getDaySummaries(contract: string, tf: string): Promise<DaySummary[]> {
    const rows = await this.db.select<Record<string, unknown>>(SUMMARY_SELECT, [contract, tf]);
    return rows.map((r) => ({
      contract,
      tf,
      day: String(r.day),
      barCount: num(r.bar_count),
      volume: num(r.volume),
      firstT: num(r.first_t),
      lastT: num(r.last_t),
      complete: num(r.complete) !== 0,
    }));
  }

  upsertDaySummaries(summaries: readonly DaySummary[]): Promise<void> {
    const statements: SqlStatement[] = [];
    chunkedStatements(statements, SUMMARY_INSERT, 8, summaries, bindSummary);
    return writeAll(this.db, statements);
  }

  async writeDays(days: readonly DayWrite[]): Promise<void> {
    for (const day of days) {
      const statements: SqlStatement[] = [];
      chunkedStatements(statements, BARS_INSERT, 8, day.bars, bindBar(day.contract, day.tf));
      if (day.vap) chunkedStatements(statements, VAP_INSERT, 6, day.vap, bindVap(day.contract));
      if (day.summary) chunkedStatements(statements, SUMMARY_INSERT, 8, [day.summary], bindSummary);
      await writeAll(this.db, statements);
    }
  }

  async getMeta(key: string): Promise<string | null> {
    const rows = await this.db.select<{ v: unknown }>(META_SELECT, [key]);
    return rows.length ? text(rows[0].v) : null;
  }

  async setMeta(key: string, value: string): Promise<void> {
    await this.db.execute(META_UPSERT, [key, value]);
  }

  async eraseMeta(key: string): Promise<void> {
    const before = await this.db.select<{ secure_delete?: unknown }>('PRAGMA secure_delete');
    const was = before.length ? Number(before[0].secure_delete) : 0;
    await this.db.execute('PRAGMA secure_delete = ON');
    try {
      await this.db.execute(META_DELETE, [key]);
    } finally {
      if (was !== 1) await this.db.execute('PRAGMA secure_delete = OFF');
    }
    // The log still holds the page as it was until it is copied back and cut.
    await this.db.select('PRAGMA wal_checkpoint(TRUNCATE)');
  }

  async dayCountsByContract(tf: string): Promise<StoredDays[]> {
    const rows = await this.db.select<Record<string, unknown>>(DAY_COUNTS_SELECT, [tf]);
    return rows.map((r) => {
      const days = num(r.days);
      return {
        contract: String(r.contract),
        days: Number.isFinite(days) ? days : 0,
        firstDay: text(r.first_day),
        lastDay: text(r.last_day),
      };
    });
  }

  async purgePreview(keepFromDay: string, scope: PurgeScope, root?: string | null): Promise<PurgePreview> {
    const narrowed = checkedRoot(root);
    const values: BindValue[] = [keepFromDay];
    const query =
      "SELECT COUNT(DISTINCT contract || '|' || day) AS days, COUNT(DISTINCT contract) AS contracts FROM day_summary WHERE day < $1 AND" +
      scopeFilter(scope, values) +
      rootFilter(narrowed, values);
    const rows = await this.db.select<Record<string, unknown>>(query, values);
    const days = num(rows[0]?.days);
    const contracts = num(rows[0]?.contracts);
    return {
      days: Number.isFinite(days) ? days : 0,
      contracts: Number.isFinite(contracts) ? contracts : 0,
    };
  }

  async purgeBefore(
    keepFromDay: string,
    cutoffMs: number,
    scope: PurgeScope,
    root?: string | null,
  ): Promise<void> {
    const narrowed = checkedRoot(root);
    const barValues: BindValue[] = [cutoffMs];
    await this.db.execute(
      'DELETE FROM bars WHERE t < $1 AND' + scopeFilter(scope, barValues) + rootFilter(narrowed, barValues),
      barValues,
    );
    if (scope === 'tick') {
      const vapValues: BindValue[] = [cutoffMs];
      await this.db.execute('DELETE FROM vap WHERE t < $1' + rootFilter(narrowed, vapValues), vapValues);
    }
    const dayValues: BindValue[] = [keepFromDay];
    await this.db.execute(
      'DELETE FROM day_summary WHERE day < $1 AND' +
        scopeFilter(scope, dayValues) +
        rootFilter(narrowed, dayValues),
      dayValues,
    );
    // The deletes above have committed, so the clear has happened whatever VACUUM answers.
    // It needs the file to itself and fails ("database is locked") while another writer
    // holds it; the freed pages are reused by later writes and the next purge shrinks the file.
    try {
      await this.db.execute('VACUUM');
    } catch (e) {
      console.warn(`${TAG} VACUUM after the clear failed; the file shrinks on a later clear:`, e);
    }
  }

  async deleteSeries(contract: string, tf: string): Promise<void> {
    await this.db.execute('DELETE FROM bars WHERE contract = $1 AND tf = $2', [contract, tf]);
    await this.db.execute('DELETE FROM day_summary WHERE contract = $1 AND tf = $2', [contract, tf]);
  }
}

/** A cache over an already loaded database (the plugin's, or a test's). */
export function historyCacheOver(db: SqlConnection): HistoryCache {
  return new SqlHistoryCache(db);
}

// ---- Opening -----------------------------------------------------------------------------------

/** Loads the database, or answers null when there is no shell to load it from. */
export type HistoryDatabaseLoader = () => Promise<SqlConnection> | null;

const shellLoader: HistoryDatabaseLoader = () => (isDesktop() ? Database.load(HISTORY_DB_PATH) : null);

let loader: HistoryDatabaseLoader = shellLoader;
let opening: Promise<HistoryCache | null> | null = null;
let mode: string | null = null;

/** "wal", another mode name, "unreported" or "error"; null before the first open. */
export function journalMode(): string | null {
  return mode;
}

async function recordJournalMode(db: SqlConnection): Promise<void> {
  try {
    const rows = await db.select<{ journal_mode?: unknown }>('PRAGMA journal_mode=WAL');
    const value = rows.length ? text(rows[0].journal_mode) : null;
    mode = value ?? 'unreported';
    if (mode === 'wal') console.log(`${TAG} journal_mode: wal`);
    else console.warn(`${TAG} journal_mode:`, mode, '(expected wal; connect overlap will stay sequential)');
  } catch (e) {
    mode = 'error';
    console.warn(`${TAG} WAL pragma failed (cache stays on, journal unchanged):`, e);
  }
}

async function open(load: () => Promise<SqlConnection> | null): Promise<HistoryCache | null> {
  try {
    const db = await load();
    if (!db) return null;
    await recordJournalMode(db);
    return historyCacheOver(db);
  } catch (e) {
    console.warn(`${TAG} History cache unavailable, running live-only:`, e);
    return null;
  }
}

/**
 * The window's history cache, opened on first use and shared by every caller; null outside
 * the desktop shell or when opening failed (the next caller tries again).
 */
export function openHistoryCache(): Promise<HistoryCache | null> {
  if (opening) return opening;
  const attempt = open(loader);
  opening = attempt;
  void attempt.then((cache) => {
    if (!cache && opening === attempt) opening = null;
  });
  return attempt;
}

/** Tests: forget the open and the journal mode, and load through `next` (the shell's plugin when omitted). */
export function resetHistoryCache(next: HistoryDatabaseLoader = shellLoader): void {
  loader = next;
  opening = null;
  mode = null;
}
