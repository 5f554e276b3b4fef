// The release notes: opened at start after an upgrade, or from the Help menu.
import { Modal } from '../../shell/ui';
import { openLinkTarget } from '../menu';
import { PRIMARY_BUTTON } from './buttons';
import { releasesSince } from './changelog';

export interface WhatsNewDialogProps {
  open: boolean;
  onClose: () => void;
  /** The version the user last saw; none shows the newest release only. */
  sinceVersion?: string | null;
}

export function WhatsNewDialog({ open, onClose, sinceVersion = null }: WhatsNewDialogProps) {
  const releases = releasesSince(sinceVersion);
  return (
    <Modal open={open} onClose={onClose} title="What's new" width={520}>
      <div className="flex max-h-[60vh] flex-col gap-4 overflow-y-auto pr-1">
        {releases.map((r) => (
          <section key={r.version}>
            <div className="flex items-baseline gap-2">
              <span className="text-[13px] font-semibold text-gold">{r.version}</span>
              <span className="text-[11px] text-mist">{r.date}</span>
            </div>
            <ul className="mt-1.5 flex flex-col gap-1">
              {r.items.map((item) => (
                <li key={item} className="flex gap-2 text-[12px] leading-relaxed text-fog">
                  <span aria-hidden className="mt-[0.55em] h-1 w-1 shrink-0 rounded-full bg-gold" />
                  <span>{item}</span>
                </li>
              ))}
            </ul>
          </section>
        ))}
      </div>
      <div className="mt-4 flex items-center justify-between border-t border-swell pt-3">
        <button
          type="button"
          className="text-[12.5px] text-gold hover:underline"
          onClick={() => openLinkTarget('changelog')}
        >
          See all updates
        </button>
        <button type="button" className={PRIMARY_BUTTON} onClick={onClose}>
          Aye, got it
        </button>
      </div>
    </Modal>
  );
}
