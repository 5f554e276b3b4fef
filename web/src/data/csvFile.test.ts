import { describe, expect, it, vi } from 'vitest';
import { parseCsvBars } from './csv';
import { readCsvFile, runCsvJob, WORKER_MIN_BYTES, type CsvJob, type CsvJobMessage } from './csvFile';

/** A file of one-minute bars just over the worker threshold. */
function bigCsv(): string {
  const rows = ['time,open,high,low,close,volume'];
  let t = 1_773_840_600;
  while (rows.length * 40 < WORKER_MIN_BYTES * 1.5) {
    rows.push(`${t},5300.25,5301.5,5299.75,5300.5,${rows.length % 900}`);
    t += 60;
  }
  return rows.join('\n');
}

/** A worker that runs the job on this thread, as the real one does on its own. */
class ThreadWorker {
  onmessage: ((e: MessageEvent<CsvJobMessage>) => void) | null = null;
  onerror: ((e: ErrorEvent) => void) | null = null;
  terminated = false;
  postMessage(job: CsvJob) {
    setTimeout(
      () => void runCsvJob(job, (data) => this.onmessage?.({ data } as MessageEvent<CsvJobMessage>)),
      0,
    );
  }
  terminate() {
    this.terminated = true;
  }
}

/** A worker whose script failed to load. */
class BrokenWorker extends ThreadWorker {
  override postMessage() {
    setTimeout(
      () => this.onerror?.({ message: 'script failed to load', preventDefault() {} } as ErrorEvent),
      0,
    );
  }
}

describe('readCsvFile', () => {
  const text = bigCsv();
  const direct = parseCsvBars(text, { zone: 'utc' });

  it('parses a large file in the worker with progress, giving what the parse in place gives', async () => {
    const worker = new ThreadWorker();
    const progress: number[] = [];
    const r = await readCsvFile(new Blob([text]), {
      zone: 'utc',
      makeWorker: () => worker as unknown as Worker,
      onProgress: (f) => progress.push(f),
    });
    expect(r).toEqual(direct);
    expect(r.bars.length).toBeGreaterThan(30_000);
    expect(progress.length).toBeGreaterThan(0);
    expect(progress.every((f, i) => f > 0 && f <= 1 && (i === 0 || f > progress[i - 1]))).toBe(true);
    expect(worker.terminated).toBe(true);
  });

  it.each([
    ['a worker that cannot load', () => new BrokenWorker() as unknown as Worker],
    [
      'a worker that cannot start',
      () => {
        throw new Error('no workers here');
      },
    ],
  ])('parses in place after %s', async (_, makeWorker) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await readCsvFile(new Blob([text]), { zone: 'utc', makeWorker })).toEqual(direct);
  });

  it('parses a small file in place and rejects a file that cannot be read', async () => {
    const makeWorker = vi.fn(() => new ThreadWorker() as unknown as Worker);
    const small = 'time,open,high,low,close\n1773840600,1,2,1,2';
    expect((await readCsvFile(new Blob([small]), { makeWorker })).bars).toHaveLength(1);
    expect(makeWorker).not.toHaveBeenCalled();
    const unreadable = {
      size: 10,
      text: () => Promise.reject(new Error('permission denied')),
    } as unknown as Blob;
    await expect(readCsvFile(unreadable)).rejects.toThrow('permission denied');
  });
});
