// The generations of the subscriptions the running Rithmic session holds: only trades of one of
// them are ever stored, so a batch of another session's or an old subscription never is. A test
// or paper session stores nothing, so it knows none.

import type { RthLiveStatus } from '../../native/rithmic';
import { isPracticeSystem } from '../connectFlows';

export interface RthStatusLike {
  running?: boolean;
  systemName?: unknown;
  subs?: readonly { generation?: unknown }[];
}

export class KnownGenerations {
  private known = new Set<number>();
  dropped = { batches: 0, trades: 0 };

  constructor(private readonly status: () => Promise<RthLiveStatus | RthStatusLike>) {}

  /** Takes the generations of a status record the page received. */
  update(status: RthStatusLike | null | undefined): void {
    const next = new Set<number>();
    const name = typeof status?.systemName === 'string' ? status.systemName : '';
    if (status?.running && !isPracticeSystem(name))
      for (const s of status.subs ?? []) if (typeof s.generation === 'number') next.add(s.generation);
    this.known = next;
  }

  /** One status call; a failure empties the set. */
  async refresh(): Promise<void> {
    try {
      this.update(await this.status());
    } catch {
      this.known = new Set();
    }
  }

  has(generation: number | undefined | null): boolean {
    return generation != null && this.known.has(generation);
  }

  /** Counts a batch that was not kept. */
  drop(trades: number): void {
    this.dropped.batches++;
    this.dropped.trades += trades;
  }
}
