// The page's event log: what happened on the chart (alerts fired, references traded, balance-area
// events, plan transitions, chip changes), kept in memory for the page and per symbol and day in
// storage for 30 days.
import {
  decodeStored,
  getText,
  removeKey,
  setText,
  STORED_VERSION,
  storedKeys,
  writeStored,
} from '../../state/storage';
import { dayNumberOfKey, keyOfDayNumber } from '../../zevirov/clock';

export type ChartEventKind =
  | 'alert-fired'
  | 'ref-event'
  | 'bracket-edge-test'
  | 'bracket-look-fail'
  | 'bracket-acceptance'
  | 'scenario-armed'
  | 'scenario-active'
  | 'scenario-achieved'
  | 'scenario-invalidated'
  | 'chip-change';

export interface ChartEvent {
  id: string;
  kind: ChartEventKind | string;
  at: number;
  day: string;
  symbol: string;
  price?: number;
  level?: number;
  label: string;
  meta?: Record<string, string>;
}

export type ChartEventInput = Omit<ChartEvent, 'id'>;
export interface EventFilter {
  kinds?: readonly string[];
  symbol?: string;
}

export const EVENTS_KEEP = 500;
export const EVENT_DAYS_KEPT = 30;
const COUNTER_WRAP = 1_000_000;
const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;

export function eventsKey(symbol: string, day: string): string {
  return `events:${symbol}:${day}`;
}

function eventsOfText(text: string | null): ChartEvent[] {
  const v = decodeStored(text);
  return Array.isArray(v) ? (v as ChartEvent[]) : [];
}

function storedEvents(key: string): ChartEvent[] {
  return eventsOfText(getText(key));
}

const HEAD = `{"v":${STORED_VERSION},"data":[`;
const TAIL = ']}';
/** Days whose written text the log keeps, to append to them without reading them again. */
const WRITTEN_KEPT = 8;

/**
 * The stored text of `list` (the events of `text`) with `out` appended and the oldest beyond 500
 * dropped, spliced into `text` where it is the envelope as written here; whole otherwise.
 */
function appendedText(text: string | null, list: ChartEvent[], out: ChartEvent): string | null {
  list.push(out);
  let body: string | null = null;
  if (text !== null && text.startsWith(HEAD) && text.endsWith(TAIL)) {
    const own = JSON.stringify(out);
    body = list.length === 1 ? own : `${text.slice(HEAD.length, -TAIL.length)},${own}`;
  }
  while (list.length > EVENTS_KEEP) {
    const first = JSON.stringify(list.shift());
    if (body === null) continue;
    body = body.startsWith(`${first},`) ? body.slice(first.length + 1) : null;
  }
  return body === null ? null : HEAD + body + TAIL;
}

export interface ChartEventLog {
  publish(e: ChartEventInput): ChartEvent;
  subscribe(filter: EventFilter, cb: (e: ChartEvent) => void): () => void;
  recent(): readonly ChartEvent[];
  dayLog(symbol: string, day: string): ChartEvent[];
}

/** Removes the stored days of a symbol earlier than `day` minus 30 days. */
export function pruneEventDays(symbol: string, day: string): void {
  const cut = keyOfDayNumber(dayNumberOfKey(day) - EVENT_DAYS_KEPT);
  const prefix = `events:${symbol}:`;
  for (const k of storedKeys()) {
    if (!k.startsWith(prefix)) continue;
    const d = k.slice(prefix.length);
    if (d.includes(':')) continue;
    if (d < cut) removeKey(k);
  }
}

export function createEventLog(): ChartEventLog {
  const recent: ChartEvent[] = [];
  const subscribers = new Set<{ filter: EventFilter; cb: (e: ChartEvent) => void }>();
  const pruned = new Set<string>();
  let counter = 0;
  // The text each day was last written with and its events: while storage still holds that text
  // (no other window wrote the day since), the day is not parsed again, and the new event is
  // spliced into the text rather than the whole day being written out again.
  const written = new Map<string, { text: string; list: ChartEvent[] }>();
  const append = (key: string, out: ChartEvent) => {
    const raw = getText(key);
    const known = written.get(key);
    written.delete(key);
    const list = known && raw === known.text ? known.list : eventsOfText(raw);
    let text: string | null = null;
    try {
      text = appendedText(raw, list, out);
    } catch {
      // Not writable as text: below, the whole day is tried and fails the same way.
    }
    if (text === null) {
      writeStored(key, list);
      return;
    }
    if (!setText(key, text)) return;
    written.set(key, { text, list });
    if (written.size > WRITTEN_KEPT) written.delete(written.keys().next().value!);
  };
  return {
    publish(e) {
      counter = (counter + 1) % COUNTER_WRAP;
      const out: ChartEvent = { id: `${e.at}-${counter}`, ...e };
      recent.push(out);
      if (recent.length > EVENTS_KEEP) recent.splice(0, recent.length - EVENTS_KEEP);
      if (!pruned.has(e.symbol) && DAY_KEY.test(e.day) && Number.isFinite(dayNumberOfKey(e.day))) {
        pruned.add(e.symbol);
        pruneEventDays(e.symbol, e.day);
      }
      append(eventsKey(e.symbol, e.day), out);
      for (const s of subscribers) {
        if (s.filter.kinds && !s.filter.kinds.includes(out.kind)) continue;
        if (s.filter.symbol !== undefined && s.filter.symbol !== out.symbol) continue;
        try {
          s.cb(out);
        } catch {
          // One broken listener does not stop the others.
        }
      }
      return out;
    },
    subscribe(filter, cb) {
      const s = { filter, cb };
      subscribers.add(s);
      return () => {
        subscribers.delete(s);
      };
    },
    recent: () => recent,
    dayLog: (symbol, day) => storedEvents(eventsKey(symbol, day)),
  };
}

/** The one log of the page. */
export const EventLog: ChartEventLog = createEventLog();
