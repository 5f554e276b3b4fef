// Frozen reference copy of the profile engine (commit be3b30e); only the result comparison uses it. Do not edit.
// Price ↔ tick ↔ row conversions. Every rounding here goes half toward +infinity
// (Math.round), so that a price exactly between two rows lands in the upper one on
// both sides of zero and every consumer agrees on the row of a price.

/** Rounds to 8 decimals, enough to hide binary noise of tick arithmetic. */
export function round8(x: number): number {
  return Math.round(x * 1e8) / 1e8;
}

/** Tick index of a price. */
export function toTickIndex(price: number, tickSize: number): number {
  // `+ 0` turns the −0 of Math.round(−0.4) into 0, so row 0 never prints or keys as −0.
  return Math.round(price / tickSize) + 0;
}

/** Price of a tick index. */
export function fromTickIndex(index: number, tickSize: number): number {
  return round8(index * tickSize);
}

/** Row of a tick index when each row holds `ticksPerLevel` ticks (values below 1 count as 1). */
export function rowOfTickIndex(index: number, ticksPerLevel: number): number {
  return Math.round(index / ticksPerRow(ticksPerLevel)) + 0;
}

/** Row of a price. */
export function rowOfPrice(price: number, tickSize: number, ticksPerLevel: number): number {
  return rowOfTickIndex(toTickIndex(price, tickSize), ticksPerLevel);
}

/** Centre price of a row. */
export function priceOfRow(row: number, tickSize: number, ticksPerLevel: number): number {
  return round8(row * tickSize * ticksPerRow(ticksPerLevel));
}

/** Ticks per row as the engine uses it: missing, NaN or below 1 means one tick per row. */
export function ticksPerRow(ticksPerLevel: number | undefined): number {
  return ticksPerLevel !== undefined && ticksPerLevel >= 1 ? ticksPerLevel : 1;
}
