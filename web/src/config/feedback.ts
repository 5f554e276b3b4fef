// Build settings of the feedback channel, read from the environment when the page is built
// (VITE_FEEDBACK_URL, VITE_FEEDBACK_TOKEN, VITE_SUPPORT_EMAIL). The access token only tells the
// service which build a report came from; it is shipped in the page and is not a secret.

function setting(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

/** HTTPS address that receives feedback and crash reports; empty when the build has none. */
export const FEEDBACK_URL: string = setting(import.meta.env.VITE_FEEDBACK_URL);

/** Sent as "X-BX-Beta"; 32 lowercase hex digits or empty (then no header is sent). */
export const FEEDBACK_TOKEN: string = setting(import.meta.env.VITE_FEEDBACK_TOKEN);

/** Where users write for anything urgent. */
export const SUPPORT_EMAIL: string = setting(import.meta.env.VITE_SUPPORT_EMAIL);
