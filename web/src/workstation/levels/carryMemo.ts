// Lines carried from day to day until a later day trades to them (single-print bases, LVNs),
// kept between runs: while the days before the newest keep their profiles, what they left open
// is reused and only the newest day is carried on from it.

interface CarriedDay<S> {
  date: string;
  sets: readonly S[];
}

interface CarriedSet {
  setId: string;
  generates: boolean;
  high: number;
  low: number;
}

interface Origin {
  date: string;
  setId: string;
}

/**
 * Carries `days` with `carry`, reusing the closed days' open lines while `closedKey` (their
 * profiles by identity and the settings) is the same. The open lines stand in as one day of
 * sets, each generating one line, ahead of the newest day; each line keeps its own date.
 */
export class CarryMemo<S extends CarriedSet, R extends Origin> {
  #key: readonly unknown[] | null = null;
  #open: R[] = [];
  /** The open lines by key, and as the day of sets ahead of the newest. */
  #origin = new Map<string, R>();
  #before: CarriedDay<S> = { date: '', sets: [] };

  constructor(
    private readonly carry: (days: readonly CarriedDay<S>[]) => R[],
    /** The set that generates exactly one carried line. */
    private readonly asSet: (line: R) => S,
    private readonly keyOf: (line: R) => string,
  ) {}

  /** Carries the `count` days `dayAt` builds; only the newest is built while the closed ones keep. */
  run(count: number, dayAt: (i: number) => CarriedDay<S>, closedKey: readonly unknown[]): R[] {
    if (count === 0) return [];
    if (!this.#key || !sameKey(this.#key, closedKey)) {
      const closed: CarriedDay<S>[] = [];
      for (let i = 0; i < count - 1; i++) closed.push(dayAt(i));
      const open = this.carry(closed);
      this.#open = open;
      this.#key = closedKey;
      this.#origin = new Map();
      for (const r of open) this.#origin.set(this.keyOf(r), r);
      this.#before = { date: '', sets: open.map((r) => this.asSet(r)) };
    }
    const last = dayAt(count - 1);
    if (this.#open.length === 0) return this.carry([last]);
    const origin = this.#origin;
    return this.carry([this.#before, last]).map((r) =>
      r.date === '' ? (origin.get(this.keyOf(r)) ?? r) : r,
    );
  }
}

function sameKey(a: readonly unknown[], b: readonly unknown[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}
