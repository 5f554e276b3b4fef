// Where alert firings and plan transitions leave their marks: the day's journal and the page's
// event log.
export {
  addJournalEntry,
  EMPTY_JOURNAL,
  journalDay,
  sessionDay,
  type CompassSnapshot,
  type Journal,
  type JournalEntry,
} from '../journal/journal';
export { EventLog, type ChartEvent as LoggedEvent } from '../journal/eventLog';
