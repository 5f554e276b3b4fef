// One-timeframing: periods stepping in one direction after the initial balance, held until a
// period trades two letters through the prior period's extreme.
import type { Dir } from './singles';
import { atLeast } from './rows';

export interface PeriodBox {
  letter: string;
  high: number;
  low: number;
}

export interface OneTimeframing {
  dir: Dir | null;
  run: number;
  brokenBy?: string;
  brokenDir?: Dir;
}

export function oneTimeframing(
  periods: readonly PeriodBox[],
  o: { rowHeight: number; ibPeriods?: number },
): OneTimeframing {
  // Compared with slack: 70.03 − 70.01 is 0.019999999999996 in floats, still two 0.01 letters.
  const d = 2 * (o.rowHeight > 0 ? o.rowHeight : 0.25);
  const s = Math.max(1, o.ibPeriods ?? 2);
  let dir: Dir | null = null;
  let start = -1;
  let broken: { by: string; dir: Dir } | null = null;
  for (let i = 1; i < periods.length; i++) {
    const prev = periods[i - 1];
    const cur = periods[i];
    broken = null;
    if (dir === 'up' && atLeast(prev.low - cur.low, d)) {
      broken = { by: cur.letter, dir };
      dir = null;
    } else if (dir === 'down' && atLeast(cur.high - prev.high, d)) {
      broken = { by: cur.letter, dir };
      dir = null;
    }
    if (dir === null && i >= s) {
      if (cur.high > prev.high && cur.low > prev.low) {
        dir = 'up';
        start = i;
      } else if (cur.high < prev.high && cur.low < prev.low) {
        dir = 'down';
        start = i;
      }
    }
  }
  const out: OneTimeframing = { dir, run: dir ? periods.length - start : 0 };
  if (broken) {
    out.brokenBy = broken.by;
    out.brokenDir = broken.dir;
  }
  return out;
}
