// The feedback report: validation of the form, the texts sent and copied, and the HTML file.

import { APP_VERSION } from '../../config/appConfig';

export const CATEGORIES = ['Bug', 'Question', 'Idea', 'Confusing', 'Praise'] as const;
export type Category = (typeof CATEGORIES)[number];

/** What the workstation tells the dialog about the chart in front of the user. */
export interface FeedbackContext {
  view: string;
  symbol: string;
  feedStatus: string;
}

export const NOTE_LIMIT = 1500;

const EMAIL = /^\S+@\S+\.\S+$/;

export function isValidEmail(text: string): boolean {
  return EMAIL.test(text.trim());
}

export interface FormProblem {
  field: 'note' | 'email';
  message: string;
}

/** The first reason the form cannot be sent, in the order the user should fix them. */
export function checkFeedback(category: Category, note: string, email: string): FormProblem | null {
  if (category !== 'Praise' && note.trim() === '') {
    return { field: 'note', message: 'Please describe the issue before sending.' };
  }
  if (category === 'Question') {
    if (!isValidEmail(email)) {
      return { field: 'email', message: 'Add a reply email so we can answer your question.' };
    }
  } else if (email.trim() !== '' && !isValidEmail(email)) {
    return { field: 'email', message: 'That email does not look right. Fix it or clear it.' };
  }
  return null;
}

/** The note as the service receives it: with the reply address in front, cut to the limit. */
export function noteField(note: string, email: string): string {
  const reply = email.trim();
  const full = reply ? `Reply to: ${reply}\n\n${note}` : note;
  return full.slice(0, NOTE_LIMIT);
}

export function contextField(ctx: FeedbackContext, version = APP_VERSION): string {
  return `v${version} · ${ctx.symbol} (${ctx.view})`;
}

/** Reads web storage without ever failing; each part is left out when it cannot be read. */
export interface StorageLike {
  getItem(key: string): string | null;
}

export interface DiagnosticsEnv {
  version?: string;
  now?: Date;
  userAgent?: string;
  inShell: boolean;
  storage?: StorageLike | null;
}

function safeGet(storage: StorageLike | null | undefined, key: string): string | null {
  try {
    return storage ? storage.getItem(key) : null;
  } catch {
    return null;
  }
}

export function diagnosticsText(ctx: FeedbackContext, env: DiagnosticsEnv): string {
  const lines = [
    `version: ${env.version ?? APP_VERSION}`,
    `time: ${(env.now ?? new Date()).toISOString()}`,
    `agent: ${env.userAgent || 'n/a'}`,
    `desktop shell: ${env.inShell ? 'yes' : 'no'}`,
    `view: ${ctx.view} · symbol: ${ctx.symbol} · feed: ${ctx.feedStatus}`,
  ];
  const prefs = safeGet(env.storage, 'tp:prefs');
  let prefsKeys: number | null = null;
  let unreadable = false;
  if (prefs !== null) {
    try {
      const parsed: unknown = JSON.parse(prefs);
      // Stored records sit in an envelope {v, data}; an older bare record counts as its own data.
      const data =
        parsed && typeof parsed === 'object' && 'data' in parsed
          ? (parsed as { data: unknown }).data
          : parsed;
      if (!data || typeof data !== 'object') throw new Error('not a record');
      prefsKeys = Object.keys(data).length;
    } catch {
      unreadable = true;
    }
  }
  if (unreadable) {
    lines.push('prefs: unreadable');
  } else {
    if (prefsKeys !== null) lines.push(`prefs keys: ${prefsKeys}`);
    const crash = safeGet(env.storage, 'tp:lastCrash');
    if (crash !== null) lines.push(`last crash:\n${crash}`);
  }
  return lines.join('\n');
}

/** Escapes text for HTML content and for quoted attribute values. */
export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

export interface ReportInput {
  category: Category;
  note: string;
  email: string;
  /** The diagnostics text when that box is on. */
  diagnostics?: string | null;
  /** The chart picture as a data URL when the snapshot box is on and a picture exists. */
  snapshot?: string | null;
  version?: string;
  now?: Date;
}

const REPORT_STYLE = [
  'body{background:#0a0e17;color:#d6deea;font:14px/1.6 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;max-width:900px;margin:24px auto;padding:0 16px}',
  'h1{font-size:18px}',
  'h2{font-size:13px;text-transform:uppercase;letter-spacing:.06em;color:#8a97ab;margin-top:24px}',
  'pre{background:#111722;border:1px solid #1d2737;border-radius:8px;padding:12px;white-space:pre-wrap;word-wrap:break-word;font-size:12px}',
  'img{max-width:100%;border:1px solid #1d2737;border-radius:8px}',
  '.meta{color:#8a97ab;font-size:12px}',
].join('');

/** One self-contained HTML file; every text in it, the user's and the machine's, is escaped. */
export function reportHtml(input: ReportInput): string {
  const e = escapeHtml;
  const now = input.now ?? new Date();
  const reply = input.email.trim();
  const out = [
    '<!doctype html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="utf-8">',
    '<title>DevuverUziz feedback</title>',
    `<style>${REPORT_STYLE}</style>`,
    '</head>',
    '<body>',
    `<h1>DevuverUziz feedback: ${e(input.category)}</h1>`,
    `<div class="meta">${e(now.toLocaleString())} · v${e(input.version ?? APP_VERSION)}</div>`,
  ];
  if (reply) out.push('<h2>Reply to</h2>', `<p>${e(reply)}</p>`);
  out.push('<h2>Note</h2>', `<pre>${input.note.trim() ? e(input.note) : '(none)'}</pre>`);
  if (input.diagnostics) out.push('<h2>Diagnostics</h2>', `<pre>${e(input.diagnostics)}</pre>`);
  if (input.snapshot) {
    out.push('<h2>Chart snapshot</h2>', `<img src="${e(input.snapshot)}" alt="chart snapshot">`);
  }
  out.push('</body>', '</html>');
  return out.join('\n');
}

/** "devuveruziz-feedback-YYYY-MM-DD-HH-MM.html" in UTC. */
export function reportFileName(now: Date = new Date()): string {
  const p = (n: number) => String(n).padStart(2, '0');
  const stamp = `${now.getUTCFullYear()}-${p(now.getUTCMonth() + 1)}-${p(now.getUTCDate())}-${p(
    now.getUTCHours(),
  )}-${p(now.getUTCMinutes())}`;
  return `devuveruziz-feedback-${stamp}.html`;
}

/** What "Copy details" puts on the clipboard. */
export function copyText(
  category: Category,
  note: string,
  email: string,
  diagnostics: string | null,
): string {
  const reply = email.trim();
  const head = `[${category}] ${reply ? `Reply to: ${reply}\n` : ''}${note}`;
  return `${head}\n\n${diagnostics ?? ''}`.trim();
}
