// The header's session numbers and read chips.

export interface StatProfile {
  poc: number;
  vah: number;
  val: number;
  rangeHigh: number;
  rangeLow: number;
  open: number;
  close: number;
  totalVolume: number;
}

export interface HeaderStats {
  label: 'Composite POC' | 'Last';
  last: string;
  /** Absent in composite view. */
  change: { up: boolean; text: string } | null;
  poc: string | null;
  value: string;
  range: string;
  volume: string;
}

export interface StatsInput {
  profile: StatProfile;
  composite: boolean;
  /** The live price while a feed is live, else null. */
  livePrice: number | null;
  /** An earlier day than the latest is selected. */
  earlierDay: boolean;
  decimals: number;
}

/** "<x.xx>M" from a million, "<n>k" from a thousand, else the rounded number. */
export function compactCount(n: number): string {
  if (!Number.isFinite(n)) return '–';
  const a = Math.abs(n);
  if (a >= 1e6) return `${(n / 1e6).toFixed(2)}M`;
  if (a >= 1e3) return `${Math.round(n / 1e3)}k`;
  return String(Math.round(n));
}

export function headerStats(s: StatsInput): HeaderStats {
  const p = s.profile;
  const d = s.decimals;
  const value = `${p.val.toFixed(d)}–${p.vah.toFixed(d)}`;
  const range = (p.rangeHigh - p.rangeLow).toFixed(d);
  const volume = compactCount(p.totalVolume);
  if (s.composite) {
    return { label: 'Composite POC', last: p.poc.toFixed(d), change: null, poc: null, value, range, volume };
  }
  const live = s.livePrice !== null && Number.isFinite(s.livePrice);
  const last = live ? (s.livePrice as number) : p.close;
  const reference = live && s.earlierDay ? p.close : p.open;
  const diff = last - reference;
  const pct = reference !== 0 ? (diff / reference) * 100 : 0;
  const up = diff >= 0;
  const text = `${up ? '+' : ''}${diff.toFixed(d)} (${pct.toFixed(2)}%)`;
  return {
    label: 'Last',
    last: last.toFixed(d),
    change: { up, text },
    poc: p.poc.toFixed(d),
    value,
    range,
    volume,
  };
}

export interface ReadChip {
  id: string;
  text: string;
  tone: string;
  tip?: string;
}

// These belong to the drawer's day character, not the header.
const DRAWER_CHIPS = new Set([
  'inside',
  'value',
  'anom-range',
  'anom-volume',
  'anom-vaw',
  'anom-ibw',
  'tempo-pace',
]);

export function headerChips(chips: readonly ReadChip[]): ReadChip[] {
  return chips.filter((c) => !DRAWER_CHIPS.has(c.id));
}

export function chipToneClass(tone: string): string {
  switch (tone) {
    case 'up':
      return 'text-kelp border-kelp/40';
    case 'down':
      return 'text-blood border-blood/40';
    case 'warn':
      return 'text-gold border-gold/40';
    case 'live':
      return 'text-fog border-fog/30';
    default:
      return 'text-mist border-swell';
  }
}

export function alertBadgeText(n: number): string {
  return n === 1 ? '1 alert' : `${n} alerts`;
}
