// Tests and benchmarks: the SQL plugin's database over better-sqlite3, so the cache's own
// statements run against real SQLite with the schema the shell registers. It behaves as
// the plugin does: values cross as JSON, "$N" placeholders bind to the N-th value, loading
// applies each migration once with its record, and calls run one after another; a columns
// read is packed as the plugin packs it and unpacked by the page's own reader.

import { readFileSync } from 'node:fs';
import BetterSqlite3 from 'better-sqlite3';
import {
  unpackColumns,
  type BindValue,
  type NumberColumns,
  type PackedColumns,
  type QueryResult,
  type SqlStatement,
} from '../../native/plugins/sql';
import type { SqlConnection } from './historyCache';

export interface Migration {
  version: number;
  description: string;
  sql: string;
}

const SCHEMA_SOURCE = new URL('../../../../native/src/webview/plugins/history_schema.cpp', import.meta.url);

// The shell's migration list is the single source of the schema; read it from the C++
// source so a change there reaches these tests unchanged.
function readShellMigrations(): Migration[] {
  const source = readFileSync(SCHEMA_SOURCE, 'utf8');
  const entry = /\{\s*(\d+)\s*,\s*"((?:[^"\\]|\\.)*)"\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\}/g;
  const literal = /"((?:[^"\\]|\\.)*)"/g;
  const unescape = (s: string) =>
    s.replace(/\\(.)/g, (_, c: string) => (c === 'n' ? '\n' : c === 't' ? '\t' : c));
  const list: Migration[] = [];
  for (const m of source.matchAll(entry)) {
    const sql = [...m[3].matchAll(literal)].map((l) => unescape(l[1])).join('');
    list.push({ version: Number(m[1]), description: unescape(m[2]), sql });
  }
  if (list.length === 0) throw new Error(`no migrations found in ${SCHEMA_SOURCE.pathname}`);
  return list;
}

/** The history cache's migrations as the shell registers them. */
export const HISTORY_MIGRATIONS: readonly Migration[] = Object.freeze(readShellMigrations());

export interface NodeSqlOptions {
  /** Migrations applied on load (default: all of the history cache's). */
  migrations?: readonly Migration[];
  /** As the plugin's 5 s by default; tests of lock contention use a short one. */
  busyTimeoutMs?: number;
  /** Called with each statement text just before it runs (to stage contention). */
  beforeRun?: (query: string) => void;
}

// The plugin's rewrite: in-order "$1, $2, …" become "?", otherwise "?N", never inside quotes
// or comments.
function placeholders(sql: string): { text: string; inOrder: boolean; numbers: number[] } {
  const numbers: number[] = [];
  const spots: [number, number][] = [];
  const ident = /[A-Za-z0-9_$\u0080-\uffff]/;
  for (let i = 0; i < sql.length; i++) {
    const c = sql[i];
    if (c === "'" || c === '"' || c === '`' || c === '[') {
      const close = c === '[' ? ']' : c;
      for (i++; i < sql.length && sql[i] !== close; i++);
    } else if (c === '-' && sql[i + 1] === '-') {
      while (i < sql.length && sql[i] !== '\n') i++;
    } else if (c === '/' && sql[i + 1] === '*') {
      i = sql.indexOf('*/', i + 2);
      if (i < 0) break;
      i++;
    } else if (c === '$' && /[1-9]/.test(sql[i + 1] ?? '') && (i === 0 || !ident.test(sql[i - 1]))) {
      let j = i + 1;
      while (j < sql.length && sql[j] >= '0' && sql[j] <= '9') j++;
      if (j === sql.length || !ident.test(sql[j])) {
        spots.push([i, j]);
        numbers.push(Number(sql.slice(i + 1, j)));
      }
      i = j - 1;
    }
  }
  const inOrder = numbers.every((n, k) => n === k + 1);
  let text = '';
  let from = 0;
  for (const [a, b] of spots) {
    text += sql.slice(from, a) + (inOrder ? '?' : `?${sql.slice(a + 1, b)}`);
    from = b;
  }
  return { text: text + sql.slice(from), inOrder, numbers };
}

// Values cross the bridge as JSON: NaN becomes null, whole numbers bind as integers.
function bindable(v: BindValue): number | bigint | string | null {
  if (v === null || typeof v === 'string') return v;
  if (typeof v === 'boolean') return v ? 1 : 0;
  if (!Number.isFinite(v)) return null;
  return Number.isSafeInteger(v) ? BigInt(v) : v;
}

function boundArgs(values: readonly BindValue[], inOrder: boolean, numbers: number[]): unknown[] {
  const bound = values.map(bindable);
  const args: unknown[] = [];
  if (numbers.length) {
    if (inOrder) args.push(bound.slice(0, numbers.length));
    else args.push(Object.fromEntries([...new Set(numbers)].map((n) => [String(n), bound[n - 1] ?? null])));
  }
  return args;
}

const asNumber = (x: unknown): number =>
  typeof x === 'number' ? x : typeof x === 'bigint' ? Number(x) : Number.NaN;

/** A loaded history database in Node, with the plugin database's `select`, `execute` and `close`. */
export class NodeSqlDatabase implements SqlConnection {
  /** The better-sqlite3 connection, for tests that stage rows the page would never write. */
  readonly raw: BetterSqlite3.Database;
  private readonly beforeRun?: (query: string) => void;
  private queue: Promise<unknown> = Promise.resolve();
  // Compiled statements, most recent last, as the plugin keeps its 32 most recent.
  private readonly statements = new Map<string, BetterSqlite3.Statement>();

  private constructor(raw: BetterSqlite3.Database, beforeRun?: (query: string) => void) {
    this.raw = raw;
    this.beforeRun = beforeRun;
  }

  /** Opens (creating) `file` (":memory:" by default) and applies the pending migrations. */
  static load(file = ':memory:', options: NodeSqlOptions = {}): NodeSqlDatabase {
    const raw = new BetterSqlite3(file, { timeout: options.busyTimeoutMs ?? 5000 });
    raw.exec('PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;');
    raw.exec(
      'CREATE TABLE IF NOT EXISTS _bx_migrations (version INTEGER PRIMARY KEY, description TEXT NOT NULL, applied_at INTEGER NOT NULL)',
    );
    const applied = new Set(
      raw
        .prepare('SELECT version FROM _bx_migrations')
        .all()
        .map((r) => (r as { version: number }).version),
    );
    const list = [...(options.migrations ?? HISTORY_MIGRATIONS)].sort((a, b) => a.version - b.version);
    for (const m of list) {
      if (applied.has(m.version)) continue;
      raw.transaction(() => {
        raw.exec(m.sql);
        raw
          .prepare('INSERT INTO _bx_migrations (version, description, applied_at) VALUES (?, ?, ?)')
          .run(m.version, m.description, Date.now());
      })();
    }
    return new NodeSqlDatabase(raw, options.beforeRun);
  }

  /** Like the plugin's worker: one call at a time, in the order they were made. */
  private queued<T>(body: () => T): Promise<T> {
    const next = this.queue.then(body);
    this.queue = next.catch(() => undefined);
    return next;
  }

  private run<T>(query: string, values: readonly BindValue[], rows: boolean): Promise<T> {
    return this.queued(() => this.runNow<T>(query, values, rows));
  }

  private runNow<T>(query: string, values: readonly BindValue[], rows: boolean): T {
    this.beforeRun?.(query);
    const { text, inOrder, numbers } = placeholders(query);
    const stmt = this.prepared(text);
    const args = boundArgs(values, inOrder, numbers);
    if (stmt.reader) {
      const out = stmt.all(...args);
      return (rows ? out : { rowsAffected: 0, lastInsertId: 0 }) as T;
    }
    const info = stmt.run(...args);
    return (rows ? [] : { rowsAffected: info.changes, lastInsertId: Number(info.lastInsertRowid) }) as T;
  }

  private prepared(text: string): BetterSqlite3.Statement {
    let stmt = this.statements.get(text);
    if (stmt) this.statements.delete(text);
    else stmt = this.raw.prepare(text);
    this.statements.set(text, stmt);
    if (this.statements.size > 32) this.statements.delete(this.statements.keys().next().value!);
    return stmt;
  }

  select<Row = Record<string, unknown>>(query: string, values: readonly BindValue[] = []): Promise<Row[]> {
    return this.run<Row[]>(query, values, true);
  }

  selectColumns(query: string, values: readonly BindValue[] = []): Promise<NumberColumns> {
    return this.queued(() => unpackColumns(this.packColumns(query, values)));
  }

  /** The plugin's answer to a columns read: one reading statement, each column base64 of float64s. */
  packColumns(query: string, values: readonly BindValue[] = []): PackedColumns {
    this.beforeRun?.(query);
    const { text, inOrder, numbers } = placeholders(query);
    let stmt: BetterSqlite3.Statement;
    try {
      stmt = this.prepared(text);
    } catch (e) {
      if (e instanceof RangeError && /more than one statement/.test(e.message))
        throw new Error('A columns read takes one statement; the query holds more.', { cause: e });
      if (e instanceof RangeError && /no statements/.test(e.message))
        throw new Error('The query holds no statement.', { cause: e });
      throw e;
    }
    if (!stmt.reader || !stmt.readonly)
      throw new Error('A columns read takes only a statement that reads rows.');
    const names = stmt.columns().map((c) => c.name);
    const lists: number[][] = names.map(() => []);
    stmt.raw(true);
    try {
      for (const row of stmt.iterate(...boundArgs(values, inOrder, numbers)) as Iterable<unknown[]>)
        for (let c = 0; c < names.length; c++) lists[c].push(asNumber(row[c]));
    } finally {
      stmt.raw(false);
    }
    const columns: Record<string, string> = {};
    names.forEach((name, c) => {
      const packed = new Float64Array(lists[c]);
      const bytes = Buffer.from(packed.buffer, packed.byteOffset, packed.byteLength);
      if (!new Uint8Array(new Uint16Array([1]).buffer)[0]) bytes.swap64();
      columns[name] = bytes.toString('base64');
    });
    return { rows: lists[0]?.length ?? 0, columns };
  }

  execute(query: string, values: readonly BindValue[] = []): Promise<QueryResult> {
    return this.run<QueryResult>(query, values, false);
  }

  batch(statements: readonly SqlStatement[]): Promise<QueryResult> {
    return this.queued(() => {
      let rowsAffected = 0;
      let at = 0;
      try {
        this.raw
          .transaction(() => {
            for (; at < statements.length; at++) {
              const s = statements[at];
              rowsAffected += this.runNow<QueryResult>(s.query, s.values ?? [], false).rowsAffected;
            }
          })
          .immediate();
      } catch (e) {
        throw new Error(
          `batch rolled back at statement ${at + 1}: ${e instanceof Error ? e.message : String(e)}`,
          { cause: e },
        );
      }
      return { rowsAffected, lastInsertId: 0 };
    });
  }

  async close(): Promise<boolean> {
    await this.queue;
    this.raw.close();
    return true;
  }
}
