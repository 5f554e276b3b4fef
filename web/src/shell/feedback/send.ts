import type { Category } from './report';

export interface FeedbackPost {
  category: Category;
  /** Already cut to the service's limit. */
  note: string;
  context: string;
  html: string;
}

export interface FeedbackChannel {
  url: string;
  /** Build access token for "X-BX-Beta"; no header when empty. */
  token: string;
}

export type SendResult = { ok: true } | { ok: false; reason: string };

/** The reason shown to the user for a failed send. */
export function failureReason(err: unknown): string {
  // fetch rejects with a TypeError for every failure to reach the service, worded by the engine.
  if (err instanceof TypeError) return 'network blocked or unreachable';
  if (err instanceof Error) return err.message || 'unknown error';
  if (typeof err === 'string' && err) return err;
  return 'unknown error';
}

export function statusReason(status: number): string {
  return status === 401 || status === 403
    ? 'the sender could not be verified'
    : `the channel returned ${status}`;
}

/** Posts one multipart form; never throws. */
export async function sendFeedback(
  post: FeedbackPost,
  channel: FeedbackChannel,
  fetchImpl: typeof fetch = fetch,
): Promise<SendResult> {
  // Without an address a post would go to the page's own origin and could come back "sent".
  if (!channel.url) return { ok: false, reason: 'no feedback address in this build' };
  const form = new FormData();
  form.append('category', post.category);
  form.append('note', post.note);
  form.append('context', post.context);
  form.append('file', new Blob([post.html], { type: 'text/html' }), 'feedback.html');
  const headers: Record<string, string> = {};
  if (channel.token) headers['X-BX-Beta'] = channel.token;
  try {
    const res = await fetchImpl(channel.url, { method: 'POST', body: form, headers });
    if (!res.ok) return { ok: false, reason: statusReason(res.status) };
    return { ok: true };
  } catch (err) {
    return { ok: false, reason: failureReason(err) };
  }
}
