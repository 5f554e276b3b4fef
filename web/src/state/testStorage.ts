// An in-memory web storage for tests, able to fail the way real ones do (quota, disabled).

export interface StorageFaults {
  /** getItem and key enumeration throw (storage disabled by policy). */
  failGet?: boolean;
  /** setItem throws a quota error. */
  failSet?: boolean | ((key: string, value: string) => boolean);
}

export class MemoryStorage implements Storage {
  private readonly map = new Map<string, string>();
  faults: StorageFaults = {};

  constructor(entries: Record<string, string> = {}) {
    for (const [k, v] of Object.entries(entries)) this.map.set(k, v);
  }

  get length(): number {
    if (this.faults.failGet) throw new DOMException('denied', 'SecurityError');
    return this.map.size;
  }

  key(i: number): string | null {
    if (this.faults.failGet) throw new DOMException('denied', 'SecurityError');
    return [...this.map.keys()][i] ?? null;
  }

  getItem(key: string): string | null {
    if (this.faults.failGet) throw new DOMException('denied', 'SecurityError');
    return this.map.get(key) ?? null;
  }

  setItem(key: string, value: string): void {
    const f = this.faults.failSet;
    if (f === true || (typeof f === 'function' && f(key, String(value)))) {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    }
    this.map.set(key, String(value));
  }

  removeItem(key: string): void {
    this.map.delete(key);
  }

  clear(): void {
    this.map.clear();
  }

  /** Every entry, for comparing whole stores. */
  dump(): Record<string, string> {
    return Object.fromEntries([...this.map.entries()].sort(([a], [b]) => (a < b ? -1 : 1)));
  }
}
