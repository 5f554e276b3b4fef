// The worker that parses large CSV files (see csvFile.ts).
import { runCsvJob, type CsvJob, type CsvJobMessage } from './csvFile';

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<CsvJob>) => void) | null;
  postMessage(message: CsvJobMessage, transfer: Transferable[]): void;
};

scope.onmessage = (e) =>
  void runCsvJob(e.data, (message, transfer) => scope.postMessage(message, transfer ?? []));
