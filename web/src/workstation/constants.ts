// Tables the workstation and its panels share: display zones, reading fonts, the base profile
// style and set, reference colours, age buckets, and a few small helpers built on them.
import { FUTURES_CATALOG, INDEX_ROOTS, pricePrecisionOf } from '../data/catalog';
import { FALLBACK_SET_STYLE, type SetStyle } from '../zevirov-chart/display';

export type TimeZoneId = 'local' | 'utc' | 'et' | 'ct' | 'pt' | 'lon' | 'fra' | 'tok' | 'syd';

export interface TimeZoneEntry {
  id: TimeZoneId;
  label: string;
  /** Empty for "local": the system's short zone name is used, else "LOCAL". */
  abbr: string;
  /** Minutes east of UTC, used when the zone's current offset cannot be computed. */
  fallbackOffset: number;
  /** The IANA zone; null for UTC and for "local" (the computer's own zone). */
  zone: string | null;
}

export const TIME_ZONES: readonly TimeZoneEntry[] = Object.freeze([
  { id: 'local', label: 'Local (computer)', abbr: '', fallbackOffset: 0, zone: null },
  { id: 'utc', label: 'UTC', abbr: 'UTC', fallbackOffset: 0, zone: null },
  { id: 'et', label: 'New York (ET)', abbr: 'ET', fallbackOffset: -240, zone: 'America/New_York' },
  { id: 'ct', label: 'Chicago (CT)', abbr: 'CT', fallbackOffset: -300, zone: 'America/Chicago' },
  { id: 'pt', label: 'Los Angeles (PT)', abbr: 'PT', fallbackOffset: -420, zone: 'America/Los_Angeles' },
  { id: 'lon', label: 'London', abbr: 'LON', fallbackOffset: 60, zone: 'Europe/London' },
  { id: 'fra', label: 'Frankfurt', abbr: 'FRA', fallbackOffset: 120, zone: 'Europe/Berlin' },
  { id: 'tok', label: 'Tokyo (JST)', abbr: 'JST', fallbackOffset: 540, zone: 'Asia/Tokyo' },
  { id: 'syd', label: 'Sydney', abbr: 'SYD', fallbackOffset: 600, zone: 'Australia/Sydney' },
] satisfies TimeZoneEntry[]);

export const TIME_ZONE_IDS: readonly string[] = TIME_ZONES.map((z) => z.id);

export function timeZoneEntry(id: string): TimeZoneEntry | undefined {
  return TIME_ZONES.find((z) => z.id === id);
}

export const DEFAULT_FONT_STACK = "'Inter', ui-sans-serif, system-ui, -apple-system, sans-serif";

export interface ReadingFont {
  id: string;
  label: string;
  /** Empty for the standard face, which is the default stack itself. */
  stack: string;
}

export const READING_FONTS: readonly ReadingFont[] = Object.freeze([
  { id: 'standard', label: 'Standard (Inter)', stack: '' },
  { id: 'atkinson', label: 'Atkinson Hyperlegible', stack: "'Atkinson Hyperlegible'" },
  { id: 'opendyslexic', label: 'OpenDyslexic', stack: "'OpenDyslexic'" },
  { id: 'roboto', label: 'Roboto', stack: "'Roboto'" },
  { id: 'opensans', label: 'Open Sans', stack: "'Open Sans'" },
  { id: 'lato', label: 'Lato', stack: "'Lato'" },
  { id: 'nunito', label: 'Nunito Sans', stack: "'Nunito Sans'" },
  { id: 'verdana', label: 'Verdana (system)', stack: 'Verdana, Geneva' },
  { id: 'georgia', label: 'Georgia (system serif)', stack: "Georgia, 'Times New Roman'" },
]);

export const READING_FONT_IDS: readonly string[] = READING_FONTS.map((f) => f.id);

/** The `--font-sans` value of a reading font: its face before the default stack. */
export function fontStackOf(id: string): string {
  const font = READING_FONTS.find((f) => f.id === id);
  return font && font.stack !== '' ? `${font.stack}, ${DEFAULT_FONT_STACK}` : DEFAULT_FONT_STACK;
}

/** The base of every profile-set style and of the composite style. */
export const DEFAULT_SET_STYLE: Readonly<SetStyle> = Object.freeze({
  ...FALLBACK_SET_STYLE,
  showValueArea: true,
  tpoColorScheme: 'tovrin',
  openSize: 2.5,
  closeSize: 1.5,
});

export type AgeBucket = 'today' | 'yesterday' | 'thisWeek' | 'thisMonth' | 'everythingElse';

export const AGE_BUCKETS: readonly { id: AgeBucket; label: string; short: string }[] = Object.freeze([
  { id: 'today', label: 'Today', short: 'Today' },
  { id: 'yesterday', label: 'Yesterday', short: 'Yest' },
  { id: 'thisWeek', label: 'This week', short: 'Week' },
  { id: 'thisMonth', label: 'This month', short: 'Month' },
  { id: 'everythingElse', label: 'Everything else', short: 'Else' },
]);

export type BucketDisplay = Record<AgeBucket, boolean>;

export const ALL_BUCKETS_ON: Readonly<BucketDisplay> = Object.freeze({
  today: true,
  yesterday: true,
  thisWeek: true,
  thisMonth: true,
  everythingElse: true,
});

/** The bucket of a day that lies `n` sessions before the newest loaded one. */
export function ageBucketOf(n: number): AgeBucket {
  if (n <= 0) return 'today';
  if (n === 1) return 'yesterday';
  if (n <= 4) return 'thisWeek';
  if (n <= 21) return 'thisMonth';
  return 'everythingElse';
}

/** "All", "None", or the short names of the buckets that are on; a missing bucket counts as on. */
export function bucketSummary(display: Partial<Record<string, unknown>> | undefined): string {
  const on = AGE_BUCKETS.filter((b) => display?.[b.id] !== false);
  if (on.length === AGE_BUCKETS.length) return 'All';
  if (on.length === 0) return 'None';
  return on.map((b) => b.short).join(', ');
}

export interface ZevirovSet {
  id: string;
  name: string;
  enabled: boolean;
  color: string;
  sessionStart: number;
  sessionEnd: number;
  periodMinutes: number;
  ticksPerLevel: number;
  display: Partial<BucketDisplay>;
  style: SetStyle;
  span?: string;
  [key: string]: unknown;
}

export const DEFAULT_ZEVIROV_SET: Readonly<ZevirovSet> = Object.freeze({
  id: 'rth',
  name: 'RTH',
  enabled: true,
  color: '#3a86ff',
  sessionStart: 570,
  sessionEnd: 960,
  periodMinutes: 30,
  ticksPerLevel: 1,
  display: ALL_BUCKETS_ON,
  style: DEFAULT_SET_STYLE,
});

export const REF_LINE_COLORS: Readonly<Record<string, string>> = Object.freeze({
  virgin: 'set',
  weakHigh: '#9aa0a6',
  weakLow: '#9aa0a6',
  poorHigh: '#9aa0a6',
  poorLow: '#9aa0a6',
  sessionhilo: '#9aa0a6',
  singleprint: '#9aa0a6',
  lvn: '#9aa0a6',
  gap: '#ffffff',
  priorHigh: '#8fb3d9',
  priorLow: '#8fb3d9',
  priorVah: '#8fb3d9',
  priorVal: '#8fb3d9',
  priorPoc: '#8fb3d9',
  priorVpoc: '#8fb3d9',
  cessation: '#a855f7',
});

export const REF_TEXT_COLORS: Readonly<Record<string, string>> = Object.freeze({
  virgin: 'set',
  weak: 'auto',
  poor: 'auto',
  gap: 'auto',
  sessionhilo: '#ffffff',
  singleprint: '#ffd23f',
  lvn: '#8fd0ff',
  cessation: '#a855f7',
});

/** What "Return to default" of the balance map restores. */
export const BALANCE_MAP_DEFAULTS = Object.freeze({
  bmShow: 'all',
  bmFade: false,
  bmFillColor: '',
  bmFillOpacity: 0.09,
  bmEdgeColor: '',
  bmEdgeWidth: 0,
  bmRangeColor: '',
  bmRangeWidth: 1,
});

/** Roots that chart spliced continuous history unless the user removed them. */
export const DEFAULT_CONTINUOUS_ROOTS: readonly string[] = INDEX_ROOTS;

/** Period-paced replay speeds (ms per period); index 3 is "1×". */
export const REPLAY_PERIOD_SPEEDS: readonly { label: string; ms: number }[] = Object.freeze([
  { label: '⅛×', ms: 5200 },
  { label: '¼×', ms: 2600 },
  { label: '0.5×', ms: 1300 },
  { label: '1×', ms: 650 },
  { label: '2×', ms: 325 },
  { label: '4×', ms: 160 },
]);

/** The chunk length of the Rithmic catch-up replay. */
export const ONE_HOUR_MS = 3_600_000;
const RITHMIC_TOP_UP_DEFAULT_DAYS = 10;
const RITHMIC_TOP_UP_MAX_DAYS = 400;

/** Days a Rithmic top-up fetches: 10 without a count (or a negative one), 0 none, else at most 400. */
export function rithmicTopUpDays(count: number | null | undefined): number {
  if (typeof count !== 'number' || !Number.isFinite(count) || count < 0) return RITHMIC_TOP_UP_DEFAULT_DAYS;
  return Math.min(RITHMIC_TOP_UP_MAX_DAYS, Math.floor(count));
}

export interface RithmicSubSummary {
  symbol: unknown;
  storeKey: unknown;
  subscribed: boolean;
  rejected: unknown;
  lastTradeMs: number;
}

export interface RithmicStatusSummary {
  running: unknown;
  connected: unknown;
  loggedIn: boolean;
  systemName: string;
  forcedLogout: boolean;
  lastError: unknown;
  lastTradeMs: number;
  subs: RithmicSubSummary[];
}

const orNull = (v: unknown): unknown => (v === undefined ? null : v);
const orZero = (v: unknown): number => (typeof v === 'number' ? v : 0);

/** The diagnostic summary of a Rithmic live status. */
export function rithmicStatusSummary(
  status: Record<string, unknown> | null | undefined,
): RithmicStatusSummary {
  const s = status ?? {};
  const subs = Array.isArray(s.subs) ? (s.subs as unknown[]) : [];
  return {
    running: s.running,
    connected: s.connected,
    loggedIn: s.loggedIn === true,
    systemName: typeof s.systemName === 'string' ? s.systemName : '',
    forcedLogout: s.forcedLogout === true,
    lastError: orNull(s.lastError),
    lastTradeMs: orZero(s.lastTradeMs),
    subs: subs.map((raw) => {
      const sub = (typeof raw === 'object' && raw !== null ? raw : {}) as Record<string, unknown>;
      return {
        symbol: sub.symbol,
        storeKey: sub.storeKey,
        subscribed: sub.subscribed === true,
        rejected: orNull(sub.rejected),
        lastTradeMs: orZero(sub.lastTradeMs),
      };
    }),
  };
}

/** The CSV "Import as" choices: one per catalog root with its tick at the root's decimals. */
export const IMPORT_INSTRUMENTS: readonly { root: string; label: string }[] = Object.freeze(
  Object.entries(FUTURES_CATALOG).map(([root, row]) => ({
    root,
    label: `${root} · ${row.tickSize.toFixed(pricePrecisionOf(row.tickSize))}`,
  })),
);
export const DEFAULT_IMPORT_ROOT = 'ES';

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const SHORT_DATE = /^(\d{1,2})\/(\d{1,2})\/(\d{2})$/;

/** "2026-03-05" shows as "3/5/26". */
export function shortDateText(iso: string): string {
  const m = ISO_DATE.exec(iso);
  if (!m) return iso;
  return `${Number(m[2])}/${Number(m[3])}/${m[1].slice(2)}`;
}

/** The UTC midnight of a "M/D/YY" text (20YY); NaN when malformed. */
export function parseShortDate(text: string): number {
  const m = SHORT_DATE.exec(text.trim());
  if (!m) return NaN;
  return Date.UTC(2000 + Number(m[3]), Number(m[1]) - 1, Number(m[2]));
}
