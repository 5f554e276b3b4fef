import { useEffect, useRef, useState } from 'react';
import { FEEDBACK_TOKEN, FEEDBACK_URL, SUPPORT_EMAIL } from '../../config/feedback';
import { inShell } from '../../native/bridge';
import { Modal } from '../ui/Modal';
import { saveFile } from '../../native/download';
import { notify } from '../ui/toast';
import {
  CATEGORIES,
  checkFeedback,
  contextField,
  copyText,
  diagnosticsText,
  isValidEmail,
  noteField,
  reportFileName,
  reportHtml,
  type Category,
  type FeedbackContext,
} from './report';
import { sendFeedback, type FeedbackChannel } from './send';

export interface FeedbackDialogProps {
  open: boolean;
  onClose: () => void;
  /** The chart canvas as a PNG data URL, or nothing. */
  capturePng?: () => string | null | undefined | Promise<string | null | undefined>;
  context: FeedbackContext;
  /** Where reports go; the build's channel unless a caller (a test) names another. */
  channel?: FeedbackChannel;
}

interface FormState {
  category: Category;
  note: string;
  email: string;
  withShot: boolean;
  withDiagnostics: boolean;
}

// The form outlives the dialog for as long as the page lives.
let kept: FormState = {
  category: 'Bug',
  note: '',
  email: '',
  withShot: true,
  withDiagnostics: true,
};

/** Clears what the dialog kept between openings; for tests. */
export function resetFeedbackForm(): void {
  kept = { category: 'Bug', note: '', email: '', withShot: true, withDiagnostics: true };
}

function webStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** The follow-up line of the sent view; a build without a support address leaves that part out. */
export function sentFollowUp(reply: string | null, support: string): string {
  if (reply) {
    const line = `If this needs a follow-up, we will reply to ${reply}.`;
    return support ? `${line} Anything urgent: ${support}.` : line;
  }
  return support ? `Anything urgent, or if you want a reply, email ${support}.` : '';
}

const BUTTON_PRIMARY =
  'rounded-md bg-gold px-3 py-1.5 text-[13px] font-semibold text-abyss hover:bg-brass disabled:opacity-60';
const BUTTON_SECONDARY =
  'rounded-md border border-swell px-3 py-1.5 text-[13px] text-fog hover:border-gold hover:text-gold';

export function FeedbackDialog({ open, onClose, capturePng, context, channel }: FeedbackDialogProps) {
  const [form, setForm] = useState<FormState>(kept);
  const [shot, setShot] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState<{ email: string | null } | null>(null);
  const [noteBad, setNoteBad] = useState(false);
  const [emailBad, setEmailBad] = useState(false);
  const noteRef = useRef<HTMLTextAreaElement>(null);
  const emailRef = useRef<HTMLInputElement>(null);

  const update = (patch: Partial<FormState>) => {
    setForm((f) => (kept = { ...f, ...patch }));
  };

  useEffect(() => {
    if (!open) return;
    let live = true;
    setShot(null);
    Promise.resolve()
      .then(() => capturePng?.())
      .then(
        (url) => live && setShot(typeof url === 'string' && url ? url : null),
        () => live && setShot(null),
      );
    return () => {
      live = false;
    };
    // The picture is taken anew at each opening, not when the caller's function changes.
  }, [open]);

  const diagnostics = () =>
    diagnosticsText(context, {
      userAgent: typeof navigator === 'undefined' ? '' : navigator.userAgent,
      inShell: inShell(),
      storage: webStorage(),
    });

  const buildReport = () =>
    reportHtml({
      category: form.category,
      note: form.note,
      email: form.email,
      diagnostics: form.withDiagnostics ? diagnostics() : null,
      snapshot: form.withShot ? shot : null,
    });

  const close = () => {
    setSent(null);
    onClose();
  };

  const send = async () => {
    if (sending) return;
    const problem = checkFeedback(form.category, form.note, form.email);
    if (problem) {
      if (problem.field === 'note') {
        setNoteBad(true);
        noteRef.current?.focus();
      } else {
        setEmailBad(true);
        emailRef.current?.focus();
      }
      notify(problem.message, 'error');
      return;
    }
    setSending(true);
    try {
      const result = await sendFeedback(
        {
          category: form.category,
          note: noteField(form.note, form.email),
          context: contextField(context),
          html: buildReport(),
        },
        channel ?? { url: FEEDBACK_URL, token: FEEDBACK_TOKEN },
      );
      if (!result.ok) {
        notify(`Send failed (${result.reason}). Use Download and attach the file instead.`, 'error');
        return;
      }
      setSent({ email: form.email.trim() || null });
      update({ note: '', email: '' });
    } finally {
      setSending(false);
    }
  };

  const download = async () => {
    const saved = await saveFile(reportFileName(), new Blob([buildReport()], { type: 'text/html' }));
    if (!saved.ok) {
      notify(saved.error, 'error');
      return;
    }
    notify('Feedback report downloaded. Send the file to Tovrin Traders.', 'success');
    close();
  };

  const copy = async () => {
    const text = copyText(form.category, form.note, form.email, form.withDiagnostics ? diagnostics() : null);
    try {
      if (!navigator.clipboard) throw new Error('no clipboard');
      await navigator.clipboard.writeText(text);
      notify('Copied. Paste it anywhere.', 'success');
    } catch {
      notify('Clipboard unavailable. Use Download instead.', 'error');
    }
  };

  const question = form.category === 'Question';
  const typedEmail = form.email.trim() !== '';

  return (
    <Modal open={open} onClose={close} title={sent ? 'Feedback sent' : 'Send feedback'} width={460}>
      {sent ? (
        <div className="space-y-3 text-[13px] text-fog">
          <p>Sent to Tovrin Traders. Thank you.</p>
          {sentFollowUp(sent.email, SUPPORT_EMAIL) && (
            <p className="text-mist">{sentFollowUp(sent.email, SUPPORT_EMAIL)}</p>
          )}
          <button type="button" className={BUTTON_PRIMARY} onClick={close}>
            Done
          </button>
        </div>
      ) : (
        <div className="space-y-3 text-[13px]">
          <div className="flex gap-1.5">
            {CATEGORIES.map((c) => (
              <button
                key={c}
                type="button"
                aria-pressed={form.category === c}
                onClick={() => {
                  update({ category: c });
                  setNoteBad(false);
                  setEmailBad(false);
                }}
                className={`flex-1 rounded-md border px-2 py-1 text-[12px] ${
                  form.category === c
                    ? 'border-gold bg-gold/15 text-gold'
                    : 'border-swell text-mist hover:text-fog'
                }`}
              >
                {c}
              </button>
            ))}
          </div>
          <div>
            <input
              ref={emailRef}
              type="email"
              aria-label="Reply email"
              value={form.email}
              placeholder={question ? 'Your email (so we can reply)' : 'Your email (optional, for a reply)'}
              onChange={(e) => {
                const v = e.target.value;
                update({ email: v });
                if (v.trim() === '' || isValidEmail(v)) setEmailBad(false);
              }}
              className={`w-full rounded-md border bg-deck-2 px-2.5 py-1.5 text-fog placeholder:text-mist/70 focus:outline-none ${
                emailBad ? 'border-gold' : 'border-swell focus:border-gold/60'
              }`}
            />
            {emailBad && (
              <div className="mt-1 text-[12px] text-gold">
                {question
                  ? 'Add your email so we can reply to your question.'
                  : 'That email does not look right. Fix it or clear it.'}
              </div>
            )}
          </div>
          <div>
            <textarea
              ref={noteRef}
              rows={4}
              aria-label="Note"
              value={form.note}
              placeholder="What happened, what you expected, anything at all. Short is fine."
              onChange={(e) => {
                const v = e.target.value;
                update({ note: v });
                if (v.trim() !== '') setNoteBad(false);
              }}
              className={`block w-full resize-y rounded-md border bg-deck-2 px-2.5 py-1.5 text-fog placeholder:text-mist/70 focus:outline-none ${
                noteBad ? 'border-gold' : 'border-swell focus:border-gold/60'
              }`}
            />
            {noteBad && (
              <div className="mt-1 text-[12px] text-gold">Add a short description so we can act on it.</div>
            )}
          </div>
          <div className="flex gap-4 text-mist">
            <label className="flex items-center gap-1.5">
              <input
                type="checkbox"
                className="accent-gold"
                checked={form.withShot}
                onChange={(e) => update({ withShot: e.target.checked })}
              />
              Chart snapshot
            </label>
            <label className="flex items-center gap-1.5">
              <input
                type="checkbox"
                className="accent-gold"
                checked={form.withDiagnostics}
                onChange={(e) => update({ withDiagnostics: e.target.checked })}
              />
              Diagnostics
            </label>
          </div>
          {form.withShot && shot && (
            <div className="overflow-hidden rounded-md border border-swell">
              <img
                src={shot}
                alt="Chart snapshot preview"
                className="block max-h-32 w-full object-cover object-left-top"
              />
            </div>
          )}
          <div className="flex flex-wrap gap-2">
            <button type="button" className={BUTTON_PRIMARY} disabled={sending} onClick={send}>
              {sending ? 'Sending...' : 'Send to Tovrin Traders'}
            </button>
            <button type="button" className={BUTTON_SECONDARY} onClick={() => void download()}>
              Download report
            </button>
            <button type="button" className={BUTTON_SECONDARY} onClick={copy}>
              Copy details
            </button>
          </div>
          <p className="text-[11px] leading-relaxed text-mist">
            The report is one HTML file: your note
            {typedEmail ? ', your email' : ''}
            {form.withDiagnostics ? ', diagnostics' : ''}
            {form.withShot ? ', and the chart image' : ''}. Nothing is sent anywhere until you choose to send
            it.
          </p>
        </div>
      )}
    </Modal>
  );
}
