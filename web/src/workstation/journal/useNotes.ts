// The journal of one chart instance: loaded per store symbol and written back on change, the day
// on screen, and the operations of the Notes tab (add with a snapshot, remove, copy, PDF).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { notify } from '../../shell/ui';
import { writeSymbolStore } from '../../state/symbolStore';
import { saveFile, type SaveOutcome } from '../../native/download';
import {
  deleteNoteShot,
  getNoteShot,
  newShotKey,
  noteShotBlob,
  pruneNoteShots,
  putNoteShot,
} from '../../zevirov-chart/noteShots';
import { loadPdfWriter, type PdfWriter } from '../brief/pdfWriter';
import {
  addJournalEntry,
  adjacentDays,
  encodeJournal,
  sessionDay,
  journalKey,
  journalText,
  readJournal,
  removeJournalEntry,
  shortDayText,
  type CompassSnapshot,
  type Journal,
  type JournalEntry,
  type JournalInput,
} from './journal';
import { blobDataUrl, notesPdfDoc, notesPdfName } from './notesPdf';

export const SHOT_FAILED_TEXT = 'Note saved, but the chart snapshot could not be stored.';

export interface NotesSession {
  label: string;
  /** Start of the session's first period; NaN when it has none. */
  start: number;
  /** It has levels (a profile was built). */
  hasLevels: boolean;
}

export interface NotesInputs {
  storeSymbol: string;
  token: string;
  precision: number;
  sessions: readonly NotesSession[];
  focused: number;
  /** Live price, else the focused session's close. */
  lastPrice: number | null;
  snapOn: boolean;
  onToggleSnap: (on: boolean) => void;
  compass: () => CompassSnapshot | undefined;
  /** The chart's frame canvas and the theme's background, for the snapshot. */
  canvas: () => HTMLCanvasElement | null;
  background: string;
  drawerOpen: boolean;
  /** Asks the view to follow the newest session. */
  followNewest: () => void;
  /** The chosen selection value of the view. */
  selIndex: number;
  /** A replay cuts the sessions: their newest day is not the live one. */
  replaying?: boolean;
  now?: () => number;
  save?: (name: string, blob: Blob) => Promise<SaveOutcome>;
  loadWriter?: () => Promise<PdfWriter>;
}

export interface JournalTabData {
  dayLabel: string;
  onPrevDay?: () => void;
  onNextDay?: () => void;
  entries: readonly JournalEntry[];
  lastPrice: number | null;
  precision: number;
  snapOn: boolean;
  onToggleSnap: (on: boolean) => void;
  onAdd: (text: string, price?: number) => Promise<void>;
  onRemove: (id: string) => void;
  onCopy: () => void;
  onPdf: () => Promise<void>;
  building: boolean;
}

/** Copies text: the clipboard, else a hidden text area and the copy command. */
export async function copyToClipboard(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // Refused or missing: the old way below.
  }
  try {
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    area.select();
    const ok = document.execCommand('copy');
    area.remove();
    return ok;
  } catch {
    return false;
  }
}

async function readShot(key: string): Promise<string | null> {
  const blob = await getNoteShot(key);
  return blob ? blobDataUrl(blob) : null;
}

export function useNotes(o: NotesInputs) {
  const latest = useRef(o);
  latest.current = o;
  const now = o.now ?? Date.now;
  const [journal, setJournalState] = useState<Journal>(() => readJournal(o.storeSymbol));
  const ref = useRef(journal);
  const loadedFor = useRef(o.storeSymbol);
  const skip = useRef(true);
  const [chosen, setChosen] = useState<string | null>(null);
  const [building, setBuilding] = useState(false);

  const setJournal = useCallback((f: (j: Journal) => Journal) => {
    const next = f(ref.current);
    if (next === ref.current) return;
    ref.current = next;
    setJournalState(next);
  }, []);

  // A new store symbol loads its journal; that load is not written back.
  useEffect(() => {
    if (loadedFor.current === o.storeSymbol) return;
    loadedFor.current = o.storeSymbol;
    skip.current = true;
    ref.current = readJournal(o.storeSymbol);
    setJournalState(ref.current);
  }, [o.storeSymbol]);
  useEffect(() => {
    if (skip.current) {
      skip.current = false;
      return;
    }
    writeSymbolStore(journalKey(loadedFor.current), encodeJournal(journal), latest.current.token);
  }, [journal]);

  /** Another window or instance wrote the journal. */
  const reload = useCallback(() => {
    const next = readJournal(loadedFor.current);
    if (JSON.stringify(next) === JSON.stringify(ref.current)) return;
    skip.current = true;
    ref.current = next;
    setJournalState(next);
  }, []);

  // Snapshots older than 30 days go at start.
  useEffect(() => {
    void pruneNoteShots(now());
    // Once per instance.
  }, []);

  // Closing the drawer forgets the chosen day.
  useEffect(() => {
    if (!o.drawerOpen) setChosen(null);
  }, [o.drawerOpen]);

  // A new newest session (the day roll) takes the focus along when it was on the newest one.
  const newest = useRef<{ start: number; index: number } | null>(null);
  useEffect(() => {
    let index = -1;
    for (let i = o.sessions.length - 1; i >= 0; i--)
      if (o.sessions[i].hasLevels) {
        index = i;
        break;
      }
    const before = newest.current;
    const start = index >= 0 ? o.sessions[index].start : NaN;
    newest.current = index >= 0 ? { start, index } : null;
    if (latest.current.replaying) newest.current = null;
    if (!before || index < 0 || !Number.isFinite(start) || !Number.isFinite(before.start)) return;
    if (latest.current.replaying) return;
    if (sessionDay(start) === sessionDay(before.start) || start <= before.start) return;
    if (latest.current.focused === before.index && latest.current.selIndex < 999)
      latest.current.followNewest();
  }, [o.sessions]);

  const days = useMemo(() => {
    const set = new Set<string>();
    for (const s of o.sessions) if (Number.isFinite(s.start)) set.add(sessionDay(s.start));
    return [...set].sort();
  }, [o.sessions]);
  const focusedSession = o.sessions[o.focused];
  const focusedDay =
    focusedSession && Number.isFinite(focusedSession.start) ? sessionDay(focusedSession.start) : null;
  const day = chosen ?? focusedDay;
  let dayLabel = '';
  if (chosen) {
    const first = o.sessions.find((s) => Number.isFinite(s.start) && sessionDay(s.start) === chosen);
    dayLabel = first?.label ?? shortDayText(chosen);
  } else dayLabel = focusedSession?.label ?? day ?? '';

  const chooseDay = useCallback(
    (d: string | null) => setChosen(d !== null && d === focusedDay ? null : d),
    [focusedDay],
  );

  /** Adds an entry to a day; false when it was not added (an empty text). */
  const addEntry = useCallback(
    (d: string, e: JournalInput): boolean => {
      const before = ref.current;
      setJournal((j) => addJournalEntry(j, d, e));
      return ref.current !== before;
    },
    [setJournal],
  );

  const entries = (day && journal.days[day]) || NO_ENTRIES;
  const latestDay = days.at(-1);
  const near = day ? adjacentDays(days, day) : {};

  const tab: JournalTabData | null = day
    ? {
        dayLabel,
        onPrevDay: near.prev ? () => chooseDay(near.prev!) : undefined,
        onNextDay: near.next && latestDay && near.next <= latestDay ? () => chooseDay(near.next!) : undefined,
        entries,
        lastPrice: o.lastPrice,
        precision: o.precision,
        snapOn: o.snapOn,
        onToggleSnap: o.onToggleSnap,
        building,
        onAdd: async (text, price) => {
          if (text.trim() === '') return;
          const l = latest.current;
          const at = now();
          const compass = l.compass();
          let shot: string | undefined;
          if (l.snapOn) {
            try {
              const canvas = l.canvas();
              if (!canvas) throw new Error('no chart canvas');
              const blob = await noteShotBlob(canvas, l.background);
              const key = newShotKey(at);
              await putNoteShot({ key, symbol: l.storeSymbol, at, blob });
              shot = key;
            } catch {
              notify(SHOT_FAILED_TEXT, 'error');
            }
          }
          addEntry(day, {
            at,
            kind: 'note',
            text,
            ...(price !== undefined && Number.isFinite(price) ? { price } : {}),
            ...(compass ? { compass } : {}),
            ...(shot ? { shot } : {}),
          });
        },
        onRemove: (id) => {
          const e = ref.current.days[day]?.find((x) => x.id === id);
          if (e?.shot) void deleteNoteShot(e.shot);
          setJournal((j) => removeJournalEntry(j, day, id));
        },
        onCopy: () => {
          const text = journalText(day, entries, {
            symbol: latest.current.storeSymbol,
            dayLabel,
            precision: latest.current.precision,
          });
          void copyToClipboard(text).then((ok) =>
            ok ? notify('Notes copied', 'success') : notify('Copy failed', 'error'),
          );
        },
        onPdf: async () => {
          const l = latest.current;
          setBuilding(true);
          try {
            const writer = await (l.loadWriter ?? loadPdfWriter)();
            const doc = await notesPdfDoc(
              { symbol: l.storeSymbol, dayLabel, precision: l.precision, entries },
              writer,
              readShot,
            );
            const saved = await (l.save ?? saveFile)(
              notesPdfName(l.storeSymbol, dayLabel),
              doc.output('blob'),
            );
            if (saved.ok) notify('Notes saved to Downloads', 'success');
            else throw new Error(saved.error);
          } catch (err) {
            console.error('Notes PDF failed', err);
            notify('Could not build the PDF.', 'error');
          } finally {
            setBuilding(false);
          }
        },
      }
    : null;

  return { journal, setJournal, reload, tab, day, focusedDay, chooseDay, addEntry };
}

const NO_ENTRIES: readonly JournalEntry[] = [];

export type Notes = ReturnType<typeof useNotes>;
