// Risk, reward and their ratio of a long or short position drawn as entry, stop and target.

export type PositionSide = 'long' | 'short';

export interface PositionFigures {
  risk: number;
  reward: number;
  /** reward / risk, or null when the risk is not positive. */
  ratio: number | null;
}

export function positionFigures(
  side: PositionSide,
  entry: number,
  stop: number,
  target: number,
): PositionFigures {
  const risk = side === 'long' ? entry - stop : stop - entry;
  const reward = side === 'long' ? target - entry : entry - target;
  return { risk, reward, ratio: risk > 0 ? reward / risk : null };
}

/** "R:R " and the ratio with 2 decimals, or "—" without one. */
export function ratioText(ratio: number | null): string {
  return `R:R ${ratio === null ? '—' : ratio.toFixed(2)}`;
}
