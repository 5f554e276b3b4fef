// The offer of a newer release: skip it, be reminded later, or install and restart.
import { Modal } from '../../shell/ui';
import type { UpdateOffer } from '../startChecks';
import { PLAIN_BUTTON, PRIMARY_BUTTON } from './buttons';

export interface UpdateDialogProps {
  offer: UpdateOffer | null;
  busy: boolean;
  /** "Remind me later", or the dialog closed while not busy: the offer is dropped until the next check. */
  onClose: () => void;
  onSkip: (o: UpdateOffer) => void;
  onInstall: (o: UpdateOffer) => void;
}

const DAY_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;

function dayOf(text: string): Date | null {
  const m = DAY_ONLY.exec(text);
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return d.getMonth() === Number(m[2]) - 1 ? d : null;
}

/**
 * The offer's date as a long local date. A bare year-month-day is that calendar day; any other
 * text is read as a time, and failing that, its leading year-month-day; else no date.
 */
export function updateDateText(date: string | null, locale?: string): string | null {
  if (!date) return null;
  const text = date.trim();
  let when = dayOf(text);
  if (!when && !DAY_ONLY.test(text)) {
    const t = Date.parse(text);
    when = Number.isNaN(t) ? dayOf(text.slice(0, 10)) : new Date(t);
  }
  if (!when) return null;
  return when.toLocaleDateString(locale, { year: 'numeric', month: 'long', day: 'numeric' });
}

export function UpdateDialog({ offer, busy, onClose, onSkip, onInstall }: UpdateDialogProps) {
  const date = offer ? updateDateText(offer.date) : null;
  return (
    <Modal open={offer !== null} onClose={() => !busy && onClose()} title="Update available" width={460}>
      {offer && (
        <div className="flex flex-col gap-3 text-[12.5px] text-fog">
          <p className="flex items-baseline gap-2">
            <span className="text-[14px] font-semibold">DevuverUziz {offer.version}</span>
            {date && <span className="text-mist">{date}</span>}
          </p>
          <p>A newer version is ready. Installing downloads it and restarts the app.</p>
          {offer.notes !== '' && (
            <div className="max-h-[40vh] overflow-auto rounded-md border border-swell bg-deck-2 p-2.5">
              <div className="mb-1 text-[10px] uppercase tracking-wide text-mist">What&apos;s new</div>
              <pre className="whitespace-pre-wrap font-sans">{offer.notes}</pre>
            </div>
          )}
          <div className="flex items-center gap-2 pt-1">
            <button type="button" className={PLAIN_BUTTON} disabled={busy} onClick={() => onSkip(offer)}>
              Skip this update
            </button>
            <span className="flex-1" />
            <button type="button" className={PLAIN_BUTTON} disabled={busy} onClick={onClose}>
              Remind me later
            </button>
            <button type="button" className={PRIMARY_BUTTON} disabled={busy} onClick={() => onInstall(offer)}>
              {busy ? 'Downloading...' : 'Update now'}
            </button>
          </div>
        </div>
      )}
    </Modal>
  );
}
