// The page's event log: what happened on the chart (alerts fired, references traded, balance-area
// events, plan transitions, chip changes), kept in memory for the page and per symbol and day in
// storage for 30 days.
import { readStored, removeKey, storedKeys, writeStored } from '../../state/storage';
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

function storedEvents(key: string): ChartEvent[] {
  const v = readStored(key);
  return Array.isArray(v) ? (v as ChartEvent[]) : [];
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
      const key = eventsKey(e.symbol, e.day);
      const list = storedEvents(key);
      list.push(out);
      writeStored(key, list.length > EVENTS_KEEP ? list.slice(-EVENTS_KEEP) : list);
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
