// Errors that escape the page's code: kept as "tp:lastCrash" for the feedback dialog, and sent as
// automatic crash reports when the user opted in. Network noise is left alone.
import { KEYS } from '../../state/keys';
import { isPlainObject, setText } from '../../state/storage';
import { crashReportsOn } from './crashSetting';
import { asCrashError, diagnosticsText, type CrashError } from './diagnostics';
import { sendCrashReport } from './report';

export const MAX_CAPTURED_PER_LOAD = 5;
const REASON_TEXT_MAX = 500;

const NOISE = [
  'resizeobserver loop',
  'failed to fetch',
  'networkerror',
  'load failed',
  'econnrefused',
  'network request failed',
];

export function isNoise(error: CrashError): boolean {
  if (error.name === 'AbortError') return true;
  const message = error.message.toLowerCase();
  return NOISE.some((n) => message.includes(n));
}

export interface Captured {
  /** What "tp:lastCrash" keeps. */
  error: CrashError;
  /** What a report may carry: the same, except that a rejected object is named by its keys only. */
  reported: CrashError;
}

function jsonText(value: unknown): string {
  try {
    const text = JSON.stringify(value);
    if (typeof text === 'string') return text;
  } catch {
    // a cycle or a BigInt: its plain text form below
  }
  try {
    return String(value);
  } catch {
    return 'unprintable value';
  }
}

/** The error a rejection's reason stands for. */
export function fromRejection(reason: unknown): Captured {
  if (reason instanceof Error) {
    const error = { name: reason.name || 'Error', message: reason.message, stack: reason.stack };
    return { error, reported: error };
  }
  if (typeof reason === 'string') {
    const error = { name: 'Error', message: reason };
    return { error, reported: error };
  }
  const error = { name: 'Error', message: jsonText(reason).slice(0, REASON_TEXT_MAX) };
  // An object's values can be the user's notes or symbols, which reports never carry.
  const message = isPlainObject(reason)
    ? `rejected with an object (keys: ${Object.keys(reason).join(', ')})`.slice(0, REASON_TEXT_MAX)
    : `rejected with a value of type ${Array.isArray(reason) ? 'array' : typeof reason}`;
  return { error, reported: { name: 'Error', message } };
}

/** The error an error event stands for. */
export function fromErrorEvent(event: Pick<ErrorEvent, 'error' | 'message'>): Captured {
  const error =
    event.error instanceof Error
      ? asCrashError(event.error)
      : { name: 'Error', message: event.message || 'Unknown error' };
  return { error, reported: error };
}

export interface CaptureEnv {
  reportsOn?: () => boolean;
  send?: typeof sendCrashReport;
  store?: (text: string) => void;
}

/** Listens on `target` for uncaught errors and rejections; answers the function that stops it. */
export function installErrorCapture(target: Window, env: CaptureEnv = {}): () => void {
  let handled = 0;
  const reportsOn = env.reportsOn ?? crashReportsOn;
  const send = env.send ?? sendCrashReport;
  const store = env.store ?? ((text: string) => void setText(KEYS.lastCrash, text));

  const handle = (captured: Captured): void => {
    if (isNoise(captured.error) || handled >= MAX_CAPTURED_PER_LOAD) return;
    handled++;
    try {
      store(diagnosticsText(captured.error, 'uncaught'));
      if (reportsOn()) void send(captured.reported, diagnosticsText(captured.reported, 'uncaught'), true);
    } catch {
      // the capture itself must never throw into the page
    }
  };
  const onError = (e: ErrorEvent): void => handle(fromErrorEvent(e));
  const onRejection = (e: PromiseRejectionEvent): void => handle(fromRejection(e.reason));
  target.addEventListener('error', onError);
  target.addEventListener('unhandledrejection', onRejection);
  return () => {
    target.removeEventListener('error', onError);
    target.removeEventListener('unhandledrejection', onRejection);
  };
}
