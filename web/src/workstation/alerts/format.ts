// Number texts the whole page shares: prices with fixed decimals, volumes in K and M, wholes.

const DASH = '–';

export function formatPrice(value: number, decimals: number): string {
  return Number.isFinite(value) ? value.toFixed(Math.max(0, Math.min(20, Math.round(decimals)))) : DASH;
}

export function formatVolume(value: number): string {
  if (!Number.isFinite(value)) return DASH;
  if (Math.abs(value) >= 1_000_000) return `${(value / 1_000_000).toFixed(2)}M`;
  if (Math.abs(value) >= 1_000) return `${(value / 1_000).toFixed(1)}K`;
  return String(Math.round(value));
}

export function formatWhole(value: number): string {
  return Number.isFinite(value) ? String(Math.round(value)) : DASH;
}

/** A price on the instrument's tick grid, to 8 decimals; odd inputs pass unchanged. */
export function roundPriceToTick(price: number, tick: number): number {
  if (!Number.isFinite(price) || !Number.isFinite(tick) || tick <= 0) return price;
  return Number((Math.round(price / tick) * tick).toFixed(8));
}
