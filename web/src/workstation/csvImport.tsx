// The CSV import of a window: the file read (in a worker when it is large) with the share read
// so far shown, and every way it can fail told in a toast rather than lost.
import { useSyncExternalStore } from 'react';
import { readCsvFile, WORKER_MIN_BYTES, type CsvFileOptions } from '../data/csvFile';
import { csvLoadResult, type LoadResult } from '../data/sources';
import { notify } from '../shell/ui';

export interface ImportProgress {
  fileName: string;
  /** 0 to 1. */
  fraction: number;
}

let progress: ImportProgress | null = null;
const listeners = new Set<() => void>();

function showProgress(next: ImportProgress | null): void {
  progress = next;
  for (const l of [...listeners]) l();
}

const subscribe = (l: () => void) => {
  listeners.add(l);
  return () => listeners.delete(l);
};

/**
 * The file's bars grouped into trading days, or null after a toast saying why it could not be
 * read. A result without sessions is the caller's to report (its warnings say why).
 */
export async function loadCsvFile(
  file: File,
  options: Pick<CsvFileOptions, 'makeWorker'> & { zone?: CsvFileOptions['zone'] } = {},
): Promise<LoadResult | null> {
  const shown = file.size >= WORKER_MIN_BYTES;
  if (shown) showProgress({ fileName: file.name, fraction: 0 });
  try {
    const parsed = await readCsvFile(file, {
      zone: options.zone ?? 'local',
      makeWorker: options.makeWorker,
      onProgress: shown ? (fraction) => showProgress({ fileName: file.name, fraction }) : undefined,
    });
    return csvLoadResult(file.name, parsed);
  } catch (e) {
    notify(`Could not import “${file.name}”: ${e instanceof Error ? e.message : String(e)}`, 'error');
    return null;
  } finally {
    if (shown) showProgress(null);
  }
}

/** "Importing <file>… <n>%" while a large file is read. */
export function CsvImportProgress() {
  const p = useSyncExternalStore(subscribe, () => progress);
  if (!p) return null;
  const percent = Math.min(100, Math.round(p.fraction * 100));
  return (
    <div
      role="status"
      aria-label="CSV import progress"
      className="reading-zoom pointer-events-none fixed bottom-4 left-4 z-[100] flex w-[260px] flex-col gap-1.5 rounded-md border border-swell bg-deck px-3 py-2 text-[12.5px] text-fog shadow-lg"
    >
      <span className="truncate">
        Importing {p.fileName}… {percent}%
      </span>
      <span className="h-1 overflow-hidden rounded bg-abyss">
        <span className="block h-full bg-gold" style={{ width: `${percent}%` }} />
      </span>
    </div>
  );
}
