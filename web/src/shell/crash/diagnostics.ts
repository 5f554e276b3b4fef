// What a crash report and "tp:lastCrash" say about an error: the diagnostics text, and the key
// that tells one error from another for the report throttle.
import { inShell } from '../../native/bridge';
import { PREFS_KEY, WORKSPACES_KEY } from '../../state/keys';
import { getText, isPlainObject, readStored } from '../../state/storage';

export interface CrashError {
  name: string;
  message: string;
  stack?: string;
}

export type CrashKind = 'render' | 'uncaught';

const KIND_LINE: Record<CrashKind, string> = {
  render: 'kind: render crash (crash screen shown)',
  uncaught: 'kind: uncaught error (the app kept running)',
};

export interface DiagnosticsEnv {
  now?: number;
  userAgent?: string;
  inShell?: boolean;
}

/** A thrown value as an error with a name and a message. */
export function asCrashError(thrown: unknown): CrashError {
  if (thrown instanceof Error) {
    return { name: thrown.name || 'Error', message: thrown.message, stack: thrown.stack };
  }
  return { name: 'Error', message: String(thrown) };
}

// The stored records the report may describe, by their shape only: field names and a count.
function storedLines(): string[] {
  const lines: string[] = [];
  try {
    if (getText(PREFS_KEY) !== null) {
      const prefs = readStored(PREFS_KEY);
      if (!isPlainObject(prefs)) return ['prefs: unreadable'];
      const keys = Object.keys(prefs);
      lines.push(`prefs keys (${keys.length}): ${keys.join(', ')}`);
    }
    if (getText(WORKSPACES_KEY) !== null) {
      const list = readStored(WORKSPACES_KEY);
      if (!Array.isArray(list)) return ['prefs: unreadable'];
      lines.push(`workspaces: ${list.length}`);
    }
  } catch {
    return ['prefs: unreadable'];
  }
  return lines;
}

export function diagnosticsText(error: CrashError, kind: CrashKind, env: DiagnosticsEnv = {}): string {
  const agent = env.userAgent ?? (typeof navigator === 'undefined' ? '' : navigator.userAgent);
  const lines = [
    'DevuverUziz diagnostics',
    `time: ${new Date(env.now ?? Date.now()).toISOString()}`,
    KIND_LINE[kind],
    `agent: ${agent || 'n/a'}`,
    `desktop app: ${(env.inShell ?? inShell()) ? 'yes' : 'no'}`,
    `error: ${error.name}: ${error.message}`,
  ];
  if (error.stack) lines.push(error.stack);
  lines.push(...storedLines());
  return lines.join('\n');
}

/** name|message|the first frame of the stack, cut to 200 characters. */
export function errorKey(error: CrashError): string {
  const frame =
    (error.stack ?? '')
      .split('\n')
      .map((l) => l.trim())
      .find((l) => l.startsWith('at ') || /\S@/.test(l)) ?? '';
  return `${error.name}|${error.message}|${frame}`.slice(0, 200);
}
