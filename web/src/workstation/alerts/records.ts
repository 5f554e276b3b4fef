// Where alert firings leave their marks: the day's journal and the page's event log. Both are
// held in memory here until the journal and its event log keep them for good.
import { tradingDayKey } from '../../zevirov/session';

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
}

export interface Journal {
  days: Record<string, JournalEntry[]>;
}

export const EMPTY_JOURNAL: Journal = { days: {} };

let entryCounter = 0;

export function addJournalEntry(
  journal: Journal,
  day: string,
  e: { at: number; kind: JournalEntry['kind']; text: string; price?: number; compass?: CompassSnapshot },
): Journal {
  if (e.text.trim() === '') return journal;
  entryCounter = (entryCounter + 1) % 1_000_000;
  const entry: JournalEntry = { id: `${e.at}-${entryCounter}`, ...e };
  return { days: { ...journal.days, [day]: [...(journal.days[day] ?? []), entry] } };
}

/** The journal day of an instant: its trading day. */
export function journalDay(at: number): string {
  return tradingDayKey(at, 16 * 60);
}

export interface LoggedEvent {
  id: string;
  kind: string;
  at: number;
  day: string;
  symbol: string;
  price?: number;
  level?: number;
  label: string;
  meta?: Record<string, string>;
}

type Subscriber = (e: LoggedEvent) => void;
const RECENT_KEEP = 500;
const recent: LoggedEvent[] = [];
const subscribers = new Set<{ kinds?: readonly string[]; symbol?: string; cb: Subscriber }>();
let eventCounter = 0;

/** The page's event log. */
export const EventLog = {
  publish(e: Omit<LoggedEvent, 'id'>): LoggedEvent {
    eventCounter = (eventCounter + 1) % 1_000_000;
    const out = { id: `${e.at}-${eventCounter}`, ...e };
    recent.push(out);
    if (recent.length > RECENT_KEEP) recent.shift();
    for (const s of subscribers) {
      if (s.kinds && !s.kinds.includes(out.kind)) continue;
      if (s.symbol !== undefined && s.symbol !== out.symbol) continue;
      try {
        s.cb(out);
      } catch {
        // One broken listener does not stop the others.
      }
    }
    return out;
  },
  subscribe(filter: { kinds?: readonly string[]; symbol?: string }, cb: Subscriber): () => void {
    const s = { ...filter, cb };
    subscribers.add(s);
    return () => subscribers.delete(s);
  },
  recent(): readonly LoggedEvent[] {
    return recent;
  },
};
