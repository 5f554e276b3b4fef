// The trader's day log per symbol: typed notes and the entries alerts and plans write, by
// journal day, with the copy text of a day.
import { isPlainObject, readStored, STORED_VERSION } from '../../state/storage';
import { holidayOf } from '../../zevirov/calendar';
import { DAY_MS, ROLL_MINUTE, newYorkOffsetMs, tradingDayKey, weekdayOfDayNumber } from '../../zevirov/clock';
import { keyOfDayNumber, dayNumberOfKey } from '../../zevirov/clock';
import { formatPrice } from '../alerts/format';

export interface CompassSnapshot {
  long: string;
  short: string;
  factors: string[];
}

export interface JournalEntry {
  id: string;
  at: number;
  kind: 'alert' | 'note';
  text: string;
  price?: number;
  compass?: CompassSnapshot;
  shot?: string;
}

export interface Journal {
  days: Record<string, JournalEntry[]>;
}

export type JournalInput = Omit<JournalEntry, 'id'>;

export const EMPTY_JOURNAL: Journal = { days: {} };
export const DAY_ENTRIES_MAX = 500;
export const CREDIT_LINE = 'DevuverUziz · Tovrin Traders';

export function journalKey(storeSymbol: string): string {
  return `journal:${storeSymbol}`;
}

const COUNTER_WRAP = 1_000_000;
let counter = 0;

/** "j:<at>:<n>", n running 1..999,999 and then wrapping to 0. */
export function journalEntryId(at: number): string {
  counter = (counter + 1) % COUNTER_WRAP;
  return `j:${at}:${counter}`;
}

/** The journal day of an instant: its trading day, or its New York date on a weekend or a closed holiday. */
export function journalDay(at: number): string {
  const day = tradingDayKey(at, ROLL_MINUTE);
  const weekday = weekdayOfDayNumber(dayNumberOfKey(day));
  if (weekday !== 0 && weekday !== 6 && holidayOf(day)?.kind !== 'closed') return day;
  return keyOfDayNumber(Math.floor((at + newYorkOffsetMs(at)) / DAY_MS));
}

/**
 * The journal day of a session, from its first period's start: its trading day. Read as an
 * instant's day, a session on a closed holiday would take the date its first period starts on,
 * the evening before under a window that opens then, and so share the previous session's day and
 * move from day to day as another profile set drives the chart.
 */
export function sessionDay(start: number): string {
  return tradingDayKey(start, ROLL_MINUTE);
}

/** The day with the entry appended (at most 500 a day, the oldest dropped); unchanged for an empty text. */
export function addJournalEntry(journal: Journal, day: string, e: JournalInput): Journal {
  const text = e.text.trim();
  if (text === '') return journal;
  const entry: JournalEntry = { id: journalEntryId(e.at), at: e.at, kind: e.kind, text };
  if (typeof e.price === 'number' && Number.isFinite(e.price)) entry.price = e.price;
  if (e.compass) entry.compass = e.compass;
  if (e.shot) entry.shot = e.shot;
  const list = [...(journal.days[day] ?? []), entry];
  if (list.length > DAY_ENTRIES_MAX) list.splice(0, list.length - DAY_ENTRIES_MAX);
  return { days: { ...journal.days, [day]: list } };
}

/** The journal without the entry; a day left empty goes with it. */
export function removeJournalEntry(journal: Journal, day: string, id: string): Journal {
  const list = journal.days[day];
  if (!list || !list.some((e) => e.id === id)) return journal;
  const rest = list.filter((e) => e.id !== id);
  const days = { ...journal.days };
  if (rest.length > 0) days[day] = rest;
  else delete days[day];
  return { days };
}

function compassOf(v: unknown): CompassSnapshot | undefined {
  if (!isPlainObject(v) || typeof v.long !== 'string' || typeof v.short !== 'string') return undefined;
  const factors = Array.isArray(v.factors) ? v.factors.filter((f): f is string => typeof f === 'string') : [];
  return { long: v.long, short: v.short, factors: factors.slice(0, 2) };
}

/** A stored journal value read leniently: only entries with a text and a numeric time remain. */
export function journalOf(value: unknown): Journal {
  if (!isPlainObject(value) || !isPlainObject(value.days)) return { days: {} };
  const days: Record<string, JournalEntry[]> = {};
  for (const [day, list] of Object.entries(value.days)) {
    if (!Array.isArray(list)) continue;
    const kept: JournalEntry[] = [];
    for (const raw of list) {
      if (!isPlainObject(raw) || typeof raw.text !== 'string' || typeof raw.at !== 'number') continue;
      const e: JournalEntry = {
        id: typeof raw.id === 'string' && raw.id !== '' ? raw.id : journalEntryId(raw.at),
        at: raw.at,
        kind: raw.kind === 'alert' ? 'alert' : 'note',
        text: raw.text,
      };
      if (typeof raw.price === 'number' && Number.isFinite(raw.price)) e.price = raw.price;
      const c = compassOf(raw.compass);
      if (c) e.compass = c;
      if (typeof raw.shot === 'string' && raw.shot !== '') e.shot = raw.shot;
      kept.push(e);
    }
    if (kept.length > 0) days[day] = kept.slice(-DAY_ENTRIES_MAX);
  }
  return { days };
}

// The stored text of each day's list, by the list: a new entry leaves the other days' lists as
// they were, so writing the journal whole encodes one day again, not all of them.
const dayText = new WeakMap<readonly JournalEntry[], string>();

/** The storage envelope text of a journal, the same text `encodeStored` gives. */
export function encodeJournal(journal: Journal): string {
  const parts: string[] = [];
  for (const [day, list] of Object.entries(journal.days)) {
    let t = dayText.get(list);
    if (t === undefined) dayText.set(list, (t = JSON.stringify(list)));
    parts.push(`${JSON.stringify(day)}:${t}`);
  }
  return `{"v":${STORED_VERSION},"data":{"days":{${parts.join(',')}}}}`;
}

export function readJournal(storeSymbol: string): Journal {
  return journalOf(readStored(journalKey(storeSymbol)));
}

const two = (n: number) => String(n).padStart(2, '0');

/** HH:MM of an instant in the page's local time. */
export function localClock(at: number): string {
  const d = new Date(at);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** The day's notes as clean text, for the clipboard. */
export function journalText(
  _day: string,
  entries: readonly JournalEntry[],
  o: { symbol: string; dayLabel: string; precision: number },
): string {
  const head = (o.symbol ? `NOTES · ${o.symbol} · ${o.dayLabel}` : `NOTES · ${o.dayLabel}`).trim();
  const lines = [head];
  if (entries.length === 0) lines.push('(no entries)');
  for (const e of entries) {
    const price = e.price !== undefined ? ` @ ${formatPrice(e.price, o.precision)}` : '';
    lines.push(`${localClock(e.at)}${price} · ${e.text}`);
  }
  lines.push('', CREDIT_LINE);
  return lines.join('\n');
}

/** The sorted distinct journal days of sessions (`start`: the session's first period's). */
export function journalDays(sessions: readonly { start: number }[]): string[] {
  const set = new Set<string>();
  for (const s of sessions) if (Number.isFinite(s.start)) set.add(sessionDay(s.start));
  return [...set].sort();
}

export function adjacentDays(days: readonly string[], day: string): { prev?: string; next?: string } {
  let prev: string | undefined;
  let next: string | undefined;
  for (const d of days) {
    if (d < day) prev = d;
    else if (d > day && next === undefined) next = d;
  }
  return { prev, next };
}

/** "3/5/26" for 2026-03-05. */
export function shortDayText(key: string): string {
  const y = key.slice(2, 4);
  return `${Number(key.slice(5, 7))}/${Number(key.slice(8, 10))}/${y}`;
}
