// The product's mark, name and version, with its links; on builds with the Rithmic choices, the
// attribution Rithmic asks for.
import { APP_VERSION } from '../../config/appConfig';
import { Modal } from '../../shell/ui';
import { RITHMIC_UI } from '../legacy';
import { openLinkTarget } from '../menu';
import { PRIMARY_BUTTON } from './buttons';

export interface AboutDialogProps {
  open: boolean;
  onClose: () => void;
  /** The logo mark for the current app mode (see `aboutImages`). */
  markSrc?: string;
  /** Shows the Rithmic attribution; the build setting by default. */
  rithmic?: boolean;
  /** The "Powered by OMNE" mark for the current app mode. */
  pboSrc?: string;
}

/** The images that suit the app's mode: dark ones on the light mode, light ones otherwise. */
export function aboutImages(shellMode: string): { markSrc: string; pboSrc: string } {
  return shellMode === 'light'
    ? { markSrc: '/bx-logo-mark-black.png', pboSrc: '/rithmic-pbo-dark.png' }
    : { markSrc: '/bx-logo-mark-white.png', pboSrc: '/rithmic-pbo-white.png' };
}

const LINKS = [
  ['Website', 'website'],
  ['Changelog', 'changelog'],
  ['Support', 'support'],
] as const;

export function AboutDialog({
  open,
  onClose,
  markSrc = aboutImages('dark').markSrc,
  rithmic = RITHMIC_UI,
  pboSrc = aboutImages('dark').pboSrc,
}: AboutDialogProps) {
  return (
    <Modal open={open} onClose={onClose} width={380}>
      <div className="flex flex-col items-center gap-2 text-center">
        <img src={markSrc} alt="" className="h-14 w-auto" />
        <div className="text-[22px] font-extrabold uppercase tracking-[0.02em] text-fog">
          Brenvik<span className="text-gold">Edge</span>
        </div>
        <p className="text-[12.5px] text-mist">Version {APP_VERSION}</p>
        <p className="flex items-center gap-2 text-[12.5px]">
          {LINKS.map(([label, target], i) => (
            <span key={target} className="flex items-center gap-2">
              {i > 0 && (
                <span aria-hidden className="text-mist">
                  ·
                </span>
              )}
              <button
                type="button"
                className="text-gold hover:underline"
                onClick={() => openLinkTarget(target)}
              >
                {label}
              </button>
            </span>
          ))}
        </p>
        {rithmic && (
          <div className="mt-2 flex flex-col gap-1.5 border-t border-swell pt-3 text-left text-[10px] leading-snug text-mist">
            <p>The R | Protocol API software is Copyright © Rithmic, LLC. All rights reserved.</p>
            <p>Trading Platform by Rithmic is a trademark of Rithmic, LLC. All rights reserved.</p>
            <p>
              The OMNE software is Copyright © Omnesys, LLC and Omnesys Technologies, Inc. All rights
              reserved.
            </p>
            <p className="flex items-center gap-1.5">
              <img
                src={pboSrc}
                alt="Powered by OMNE"
                className="h-[13px] w-auto"
                onError={(e) => (e.currentTarget.style.display = 'none')}
              />
              <span>Powered by OMNE is a trademark of Omnesys, LLC and Omnesys Technologies, Inc.</span>
            </p>
          </div>
        )}
        <button type="button" className={`${PRIMARY_BUTTON} mt-3`} onClick={onClose}>
          Aye, got it
        </button>
      </div>
    </Modal>
  );
}
