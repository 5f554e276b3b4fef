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
