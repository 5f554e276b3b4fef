// The offer of a newer release: skip it, be reminded later, or install and restart.
import { Modal } from '../../shell/ui';
import type { UpdateOffer } from '../startChecks';

export interface UpdateDialogProps {
  offer: UpdateOffer | null;
  busy: boolean;
  onClose: () => void;
  onSkip: (o: UpdateOffer) => void;
  onInstall: (o: UpdateOffer) => void;
}

export function UpdateDialog({ offer, busy, onClose, onSkip, onInstall }: UpdateDialogProps) {
  return (
    <Modal open={offer !== null} onClose={() => !busy && onClose()} title="Update available" width={460}>
      {offer && (
        <div className="flex flex-col gap-3 text-sm">
          <p>
            <span className="font-semibold">DevuverUziz {offer.version}</span>{' '}
            {offer.date && <span className="text-mist">{offer.date}</span>}
          </p>
          <p>A newer version is ready. Installing downloads it and restarts the app.</p>
          {offer.notes !== '' && (
            <pre className="max-h-[40vh] overflow-auto whitespace-pre-wrap">{offer.notes}</pre>
          )}
          <div className="flex items-center gap-2">
            <button type="button" disabled={busy} onClick={() => onSkip(offer)}>
              Skip this update
            </button>
            <span className="flex-1" />
            <button type="button" disabled={busy} onClick={onClose}>
              Remind me later
            </button>
            <button type="button" disabled={busy} className="text-gold" onClick={() => onInstall(offer)}>
              {busy ? 'Downloading...' : 'Update now'}
            </button>
          </div>
        </div>
      )}
    </Modal>
  );
}
