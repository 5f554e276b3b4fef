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

  async execute(query: string, values: readonly BindValue[] = []): Promise<QueryResult> {
    requireShell(FEATURE);
    return invoke<QueryResult>('plugin:sql|execute', { db: this.path, query, values });
  }

  async close(): Promise<boolean> {
    requireShell(FEATURE);
    return invoke<boolean>('plugin:sql|close', { db: this.path });
  }
}
