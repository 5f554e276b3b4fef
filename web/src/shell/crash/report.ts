// Crash reports: one multipart form to the feedback service, automatic ones throttled so that a
// repeating error does not flood it.
import { FEEDBACK_TOKEN, FEEDBACK_URL } from '../../config/feedback';
import { APP_VERSION } from '../../config/appConfig';
import { inShell } from '../../native/bridge';
import { KEYS } from '../../state/keys';
import { isPlainObject, readStored, writeStored } from '../../state/storage';
import type { FeedbackChannel } from '../feedback/send';
import { errorKey, type CrashError } from './diagnostics';

export type CrashSendResult = 'sent' | 'failed' | 'throttled';

export const SAME_ERROR_QUIET_MS = 6 * 60 * 60 * 1000;
export const ANY_ERROR_QUIET_MS = 5 * 60 * 1000;

export interface CrashSendEnv {
  now?: number;
  channel?: FeedbackChannel;
  fetch?: typeof fetch;
  inShell?: boolean;
}

function lastSent(): { at: number; key: string } | null {
  const v = readStored(KEYS.crashSent);
  if (!isPlainObject(v) || typeof v.at !== 'number' || !Number.isFinite(v.at) || typeof v.key !== 'string') {
    return null;
  }
  return { at: v.at, key: v.key };
}

export function isThrottled(key: string, now: number): boolean {
  const last = lastSent();
  if (!last) return false;
  const since = now - last.at;
  return since < ANY_ERROR_QUIET_MS || (last.key === key && since < SAME_ERROR_QUIET_MS);
}

export function crashContext(automatic: boolean, desktop: boolean): string {
  const where = desktop ? 'desktop' : 'browser';
  const how = automatic ? 'auto report' : 'sent from crash screen';
  return `v${APP_VERSION} · ${where} · ${how}`.slice(0, 300);
}

export async function sendCrashReport(
  error: CrashError,
  diagnostics: string,
  automatic: boolean,
  env: CrashSendEnv = {},
): Promise<CrashSendResult> {
  const now = env.now ?? Date.now();
  const key = errorKey(error);
  if (automatic && isThrottled(key, now)) return 'throttled';
  writeStored(KEYS.crashSent, { at: now, key });
  const channel = env.channel ?? { url: FEEDBACK_URL, token: FEEDBACK_TOKEN };
  // Without an address a post would go to the page's own origin and could come back a success.
  if (!channel.url) return 'failed';
  try {
    const form = new FormData();
    form.append('category', 'Crash');
    form.append('note', `${error.name}: ${error.message}`.slice(0, 500));
    form.append('context', crashContext(automatic, env.inShell ?? inShell()));
    form.append('file', new Blob([diagnostics], { type: 'text/plain' }), 'crash.txt');
    const headers: Record<string, string> = {};
    if (channel.token) headers['X-BX-Beta'] = channel.token;
    const res = await (env.fetch ?? fetch)(channel.url, { method: 'POST', body: form, headers });
    return res.ok ? 'sent' : 'failed';
  } catch {
    return 'failed';
  }
}
