// What the rail's controls turn their text into, and the lines they show: pure helpers, so each
// control's reading of odd input can be checked on its own.
import { compositeRange, type CompositeDefinition } from '../../zevirov/composites';
import type { ZevirovSet } from '../constants';

export const RED = '#DE4B53';
export const GREEN = '#2EB773';

/** "9:30", " 09:30 " → the New York minute of the day (at most 1439); anything else null. */
export function replayStartMinute(text: string): number | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!m) return null;
  return Math.min(1439, Number(m[1]) * 60 + Number(m[2]));
}

export const REPLAY_START_REFUSED = 'Start time reads HH:MM, ET';

/** The "Vertical squeeze" slider's percent and the stored row scale. */
export function vScaleOfSqueeze(percent: number): number {
  return Math.round((1 - percent / 100) * 100) / 100;
}

export function squeezeOfVScale(vScale: unknown): number {
  const v = typeof vScale === 'number' && Number.isFinite(vScale) ? vScale : 1;
  return Math.min(70, Math.max(0, Math.round(((1 - v) * 100) / 5) * 5));
}

/** The IB back-fill's days: the field's number held to 1 … 730, 90 when empty or 0. */
export function backfillDaysOf(text: string): number {
  const n = Number.parseInt(text.replace(/\D/g, ''), 10);
  if (!Number.isFinite(n) || n <= 0) return 90;
  return Math.min(730, n);
}

/** The tick fill's days: the field's number held to 1 … 730, 60 when empty or 0. */
export function tickDaysOf(text: string): number {
  const n = Number.parseInt(text.replace(/\D/g, ''), 10);
  if (!Number.isFinite(n) || n <= 0) return 60;
  return Math.min(730, n);
}

/** The "IB extension days" field on leaving it: null for no number, else 8 … max(8, available). */
export function ibConeDaysOf(text: string, available: number): number | null {
  const t = text.trim();
  if (t === '') return null;
  const n = Number(t);
  if (!Number.isFinite(n)) return null;
  return Math.min(Math.max(8, available), Math.max(8, Math.round(n)));
}

/** A "Days to load" field: at least 1, whole; 1 when not a number. */
export function daysToLoadOf(text: string): number {
  const n = Math.trunc(Number(text));
  return Number.isFinite(n) && text.trim() !== '' ? Math.max(1, n) : 1;
}

/** A volume threshold field: at least 0, whole; 0 when not a number. */
export function thresholdOf(text: string): number {
  const n = Math.trunc(Number(text));
  return Number.isFinite(n) ? Math.max(0, n) : 0;
}

/** The IB zone line thickness field: 1 for no number, then held to 0.5 … 4. */
export function zoneLineWidthOf(text: string): number {
  const n = Number(text);
  const v = text.trim() === '' || !Number.isFinite(n) ? 1 : n;
  return Math.min(4, Math.max(0.5, v));
}

/** Today's UTC calendar date, for "End = current (today)" being unchecked. */
export function utcToday(nowMs: number): string {
  return new Date(nowMs).toISOString().slice(0, 10);
}

/** "HH:MM" of a minute of the day. */
export function clockText(minute: number): string {
  const m = ((Math.round(minute) % 1440) + 1440) % 1440;
  return `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
}

/** "HH:MM" → minute of the day, or null. */
export function minuteOfClock(text: string): number | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!m) return null;
  const h = Number(m[1]);
  const mm = Number(m[2]);
  if (h > 23 || mm > 59) return null;
  return h * 60 + mm;
}

// ---- Composites --------------------------------------------------------------------------------

export interface LoadedDays {
  first: string;
  /** The last loaded day that is not a closed-day stub. */
  last: string;
}

export function effectiveRange(def: CompositeDefinition, days: LoadedDays): { lo: string; hi: string } {
  return compositeRange(def, days.first, days.last);
}

/** Editing one date of a composite: it turns custom and the other end stays where it shows. */
export function editCompositeDate(
  def: CompositeDefinition,
  which: 'start' | 'end',
  value: string,
  days: LoadedDays,
): CompositeDefinition {
  const r = effectiveRange(def, days);
  return which === 'start'
    ? { mode: 'custom', start: value, end: r.hi }
    : { mode: 'custom', start: r.lo, end: value };
}

/** A quick button: its period, or back to custom when it was the active one. */
export function quickMode(def: CompositeDefinition, mode: 'week' | 'month' | 'year'): CompositeDefinition {
  return { ...def, mode: def.mode === mode ? 'custom' : mode };
}

// ---- Profile sets ------------------------------------------------------------------------------

export interface SetButtons {
  up: boolean;
  down: boolean;
  duplicate: boolean;
  remove: boolean;
}

/** Which of a set's row buttons can be pressed. */
export function setButtons(index: number, count: number, limit = 8): SetButtons {
  return { up: index > 0, down: index < count - 1, duplicate: count < limit, remove: count > 1 };
}

/** "Style: Tovrin, vol, exp, cp, data, VA" with only what is on. */
export function setStyleSummary(set: Pick<ZevirovSet, 'style'>): string {
  const s = (set.style ?? {}) as unknown as Record<string, unknown>;
  let out = s.tpoColorScheme === 'tovrin' ? 'Tovrin' : 'Classic';
  if (s.showVolume) out += ', vol';
  if (s.showExpanded) out += ', exp';
  if (s.showCurrentVol) out += ', cp';
  if (s.showData) out += ', data';
  if (s.showValueArea) out += ', VA';
  return `Style: ${out}`;
}

// ---- Lines -------------------------------------------------------------------------------------

/** "2 ticks = $0.50 / letter". */
export function tickValueLine(n: number, tickSize: number, decimals: number): string {
  return `${n} ${n === 1 ? 'tick' : 'ticks'} = $${(n * tickSize).toFixed(decimals)} / letter`;
}

export function autoCenterWord(bias: number): string {
  if (bias <= 0.4) return 'high (room below)';
  if (bias >= 0.6) return 'low (room above)';
  return 'centered';
}

const STREAM_TROUBLE = ['unavailable', 'no stored', 'stream stopped', 'stream lost', 'did not start'];

/** The live stream status line's colour: red on trouble, green otherwise. */
export function streamLineColor(text: string): string {
  const t = text.toLowerCase();
  return STREAM_TROUBLE.some((w) => t.includes(w)) ? RED : GREEN;
}

export const CONTINUOUS_CAPABLE = ['ES', 'MES', 'NQ', 'MNQ', 'RTY', 'M2K', 'YM', 'MYM'] as const;

/** Whether the IB section offers "Continuous history" for a root. */
export function offersContinuous(root: string | null): boolean {
  return root !== null && (CONTINUOUS_CAPABLE as readonly string[]).includes(root);
}

function count(n: number, one: string, many = `${one}s`): string {
  return `${n} ${n === 1 ? one : many}`;
}

const AGE_WORDS: Readonly<Record<string, string>> = {
  '3m': '3 months',
  '6m': '6 months',
  '1y': '1 year',
  '3y': '3 years',
};

/** The clear confirmation's question. */
export function clearQuestion(c: {
  scope: 'bars' | 'daily' | 'tick';
  preset: string;
  days: number;
  contracts: number;
  root: string | null;
}): string {
  const across = `across ${count(c.contracts, 'contract')}`;
  const older = `older than ${AGE_WORDS[c.preset] ?? c.preset}`;
  if (c.scope === 'bars')
    return `Delete ${count(c.days, 'cached day')} ${across}, ${older}? This cannot be undone.`;
  if (c.scope === 'daily')
    return `Delete ${count(c.days, 'stored day')} of daily history ${across}, ${older}? This cannot be undone.`;
  const when = c.preset === 'all' ? 'every day before today' : older;
  return `Delete ${c.days} stored ${c.root ? `${c.root} ` : ''}tick ${c.days === 1 ? 'day' : 'days'} ${across}, ${when}? This cannot be undone.`;
}

/** "Start fill: 5 ES day(s) ($1.25)". */
export function startFillLabel(days: number, root: string, usd: number): string {
  return `Start fill: ${days} ${root} day(s) ($${usd.toFixed(2)})`;
}

/** "Off" for a zero thickness, else the value. */
export function thicknessText(v: number): string {
  return v === 0 ? 'Off' : String(v);
}
