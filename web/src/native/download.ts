// Saving a file the page made (an export, a report). Inside the desktop shell the shell writes it
// into the user's download folder and answers where, or why it could not; in a browser the
// browser's own download takes it.
import { inShell, listen } from './bridge';

export const DOWNLOAD_EVENT = 'bx-download';
/** How long a save may take before the page stops waiting for the shell's answer. */
export const SAVE_WAIT_MS = 30_000;

export type SaveOutcome = { ok: true; path?: string; file?: string } | { ok: false; error: string };

interface DownloadEvent {
  name: string;
  ok: boolean;
  path?: string;
  file?: string;
  error?: string;
}

function isDownloadEvent(p: unknown): p is DownloadEvent {
  return typeof p === 'object' && p !== null && typeof (p as DownloadEvent).ok === 'boolean';
}

interface Pending {
  name: string;
  settle: (o: SaveOutcome) => void;
}
const pending: Pending[] = [];
let unlisten: (() => void) | null = null;

// The shell answers each download once; an answer goes to the save of the same name, or to the
// oldest save waiting when the name came back changed.
function onAnswer(payload: unknown): void {
  if (!isDownloadEvent(payload) || pending.length === 0) return;
  let i = pending.findIndex((p) => p.name === payload.name);
  if (i < 0) i = 0;
  const [p] = pending.splice(i, 1);
  p.settle(
    payload.ok
      ? { ok: true, path: payload.path, file: payload.file }
      : { ok: false, error: payload.error || `Could not save ${p.name}.` },
  );
}

function clickDownload(href: string, fileName: string): void {
  const a = document.createElement('a');
  a.href = href;
  a.download = fileName;
  document.body.appendChild(a);
  a.click();
  a.remove();
}

/** Saves `data` (a blob, or a data: address) under `fileName`; answers once the file is written. */
export function saveFile(fileName: string, data: Blob | string, waitMs = SAVE_WAIT_MS): Promise<SaveOutcome> {
  const href = typeof data === 'string' ? data : URL.createObjectURL(data);
  const done = () => {
    if (typeof data !== 'string') setTimeout(() => URL.revokeObjectURL(href), 0);
  };
  if (!inShell()) {
    clickDownload(href, fileName);
    done();
    return Promise.resolve({ ok: true });
  }
  if (!unlisten) unlisten = listen(DOWNLOAD_EVENT, onAnswer);
  return new Promise<SaveOutcome>((resolve) => {
    const entry: Pending = {
      name: fileName,
      settle: (o) => {
        clearTimeout(timer);
        done();
        resolve(o);
      },
    };
    const timer = setTimeout(() => {
      const i = pending.indexOf(entry);
      if (i >= 0) pending.splice(i, 1);
      entry.settle({ ok: false, error: `Could not save ${fileName}: the app did not answer.` });
    }, waitMs);
    pending.push(entry);
    clickDownload(href, fileName);
  });
}
