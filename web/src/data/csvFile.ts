// Reading a CSV file the user picked or dropped. A large file is parsed in a worker, so that the
// window stays responsive and can show how far the read has got; a small one, and any page
// where a worker cannot start, is parsed in place.
import type { Bar } from '../zevirov/types';
import { parseCsvBars, type CsvMapping, type CsvParseResult, type CsvZone } from './csv';

/** Files from this size on are parsed off the main thread. */
export const WORKER_MIN_BYTES = 1 << 20;

export interface CsvJob {
  file: Blob;
  zone: CsvZone;
}

export type CsvJobMessage =
  | { kind: 'progress'; fraction: number }
  /** `columns`: time, open, high, low, close and volume of each bar in turn. */
  | { kind: 'done'; columns: Float64Array; warnings: string[]; mapping: CsvMapping }
  | { kind: 'failed'; message: string };

const FIELDS = 6;

// A million bar records cost seconds to copy between threads; six numbers a bar in one
// transferred buffer cost nothing to send and little to rebuild.
export function packBars(bars: readonly Bar[]): Float64Array {
  const out = new Float64Array(bars.length * FIELDS);
  for (let i = 0, k = 0; i < bars.length; i++, k += FIELDS) {
    const b = bars[i];
    out[k] = b.time;
    out[k + 1] = b.open;
    out[k + 2] = b.high;
    out[k + 3] = b.low;
    out[k + 4] = b.close;
    out[k + 5] = b.volume;
  }
  return out;
}

export function unpackBars(columns: Float64Array): Bar[] {
  const bars: Bar[] = new Array<Bar>(Math.floor(columns.length / FIELDS));
  for (let i = 0, k = 0; i < bars.length; i++, k += FIELDS) {
    bars[i] = {
      time: columns[k],
      open: columns[k + 1],
      high: columns[k + 2],
      low: columns[k + 3],
      close: columns[k + 4],
      volume: columns[k + 5],
    };
  }
  return bars;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The worker's job: read and parse the file, telling progress, then the packed result. */
export async function runCsvJob(
  job: CsvJob,
  post: (message: CsvJobMessage, transfer?: Transferable[]) => void,
): Promise<void> {
  try {
    const text = await job.file.text();
    const r = parseCsvBars(text, {
      zone: job.zone,
      onProgress: (fraction) => post({ kind: 'progress', fraction }),
    });
    const columns = packBars(r.bars);
    post({ kind: 'done', columns, warnings: r.warnings, mapping: r.mapping }, [columns.buffer]);
  } catch (e) {
    post({ kind: 'failed', message: messageOf(e) });
  }
}

export type CsvWorkerFactory = () => Worker;

const moduleWorker: CsvWorkerFactory = () =>
  new Worker(new URL('./csvWorker.ts', import.meta.url), { type: 'module', name: 'csv-import' });

/** The parse in a worker; rejects when the worker cannot start or run, so the caller parses in place. */
function inWorker(
  job: CsvJob,
  onProgress: ((fraction: number) => void) | undefined,
  makeWorker: CsvWorkerFactory,
): Promise<CsvParseResult> {
  return new Promise((resolve, reject) => {
    const worker = makeWorker();
    const end = () => worker.terminate();
    worker.onmessage = (e: MessageEvent<CsvJobMessage>) => {
      const m = e.data;
      if (m.kind === 'progress') {
        onProgress?.(m.fraction);
        return;
      }
      end();
      if (m.kind === 'done')
        resolve({ bars: unpackBars(m.columns), warnings: m.warnings, mapping: m.mapping });
      else reject(new Error(m.message));
    };
    worker.onerror = (e) => {
      e.preventDefault?.();
      end();
      reject(new Error(e.message || 'the CSV worker stopped'));
    };
    worker.postMessage(job);
  });
}

export interface CsvFileOptions {
  zone?: CsvZone;
  onProgress?: (fraction: number) => void;
  /** Tests: the worker to parse in. */
  makeWorker?: CsvWorkerFactory;
}

/** The parse of a CSV file; rejects only when the file cannot be read. */
export async function readCsvFile(file: Blob, options: CsvFileOptions = {}): Promise<CsvParseResult> {
  const zone = options.zone ?? 'local';
  const makeWorker = options.makeWorker ?? (typeof Worker === 'function' ? moduleWorker : null);
  if (file.size >= WORKER_MIN_BYTES && makeWorker) {
    try {
      return await inWorker({ file, zone }, options.onProgress, makeWorker);
    } catch (e) {
      console.warn('[csv] parsing in a worker failed; parsing here instead:', messageOf(e));
    }
  }
  return parseCsvBars(await file.text(), { zone, onProgress: options.onProgress });
}
