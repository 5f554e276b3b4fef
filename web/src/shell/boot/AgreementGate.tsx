// Nothing of the page shows until the user has accepted the current agreement version.
import { useState, type ReactNode } from 'react';
import { inShell } from '../../native/bridge';
import { quitApp } from '../../native/shell';
import { KEYS } from '../../state/keys';
import { isPlainObject, readStored, removeKey, writeStored } from '../../state/storage';
import { AgreementViewer } from '../../workstation/dialogs/AgreementViewer';
import { AGREEMENT_VERSION } from '../../workstation/dialogs/agreement';
import { PLAIN_BUTTON, PRIMARY_BUTTON } from '../../workstation/dialogs/buttons';
import { BlockedHint, useBlockedPress } from '../ui';

/** Whether "tp:eula2" holds an acceptance of this version; anything unreadable is not one. */
export function agreementAccepted(): boolean {
  const v = readStored(KEYS.eula2);
  return isPlainObject(v) && v.v === AGREEMENT_VERSION;
}

export function acceptAgreement(now: number = Date.now()): void {
  writeStored(KEYS.eula2, { v: AGREEMENT_VERSION, at: now });
  removeKey(KEYS.eula);
}

export function AgreementGate({ children }: { children?: ReactNode }) {
  // Read once: another window's later change does not lock a running page.
  const [accepted, setAccepted] = useState(agreementAccepted);
  if (accepted) return <>{children}</>;
  return (
    <AgreementScreen
      onAccept={() => {
        acceptAgreement();
        setAccepted(true);
      }}
    />
  );
}

function AgreementScreen({ onAccept }: { onAccept: () => void }) {
  const [ticked, setTicked] = useState(false);
  const [declined, setDeclined] = useState(false);
  const agree = useBlockedPress(ticked ? null : 'Tick the box above first.');
  return (
    <div
      data-testid="agreement-gate"
      className="fixed inset-0 flex items-center justify-center bg-abyss p-4 text-fog"
    >
      <div className="flex max-h-[86vh] w-full max-w-[720px] flex-col rounded-lg border border-swell bg-deck shadow-xl">
        <header className="border-b border-swell px-5 py-3">
          <div className="text-[15px] font-semibold">Welcome aboard DevuverUziz</div>
          <div className="text-[11px] text-mist">End User License Agreement and Terms of Service</div>
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">
          {declined ? (
            <div className="flex flex-col gap-2 text-[13px]">
              <p className="font-semibold">No problem. DevuverUziz needs your agreement to run.</p>
              <p className="text-mist">
                Close the app now, or go back if you would like to read the terms again.
              </p>
            </div>
          ) : (
            <AgreementViewer />
          )}
        </div>
        <footer className="border-t border-swell px-5 py-3">
          {declined ? (
            <div className="flex items-center gap-2">
              <button type="button" className={PLAIN_BUTTON} onClick={() => setDeclined(false)}>
                Back to the terms
              </button>
              {inShell() && (
                <button type="button" className={PLAIN_BUTTON} onClick={() => void quitApp()}>
                  Quit DevuverUziz
                </button>
              )}
            </div>
          ) : (
            <>
              <label className="mb-2 flex items-center gap-2 text-[12.5px]">
                <input type="checkbox" checked={ticked} onChange={(e) => setTicked(e.target.checked)} />I have
                read and agree to these terms
              </label>
              <div className="flex items-center gap-2">
                <button
                  type="button"
                  className={PRIMARY_BUTTON}
                  aria-disabled={!ticked}
                  onClick={() => {
                    if (!agree.press()) onAccept();
                  }}
                >
                  I agree
                </button>
                <button
                  type="button"
                  className={`${PLAIN_BUTTON} hover:border-blood hover:text-blood`}
                  onClick={() => setDeclined(true)}
                >
                  Decline
                </button>
                <span className="ml-auto text-[11px] text-mist">v{AGREEMENT_VERSION}</span>
              </div>
              <BlockedHint text={agree.shown} />
            </>
          )}
        </footer>
      </div>
    </div>
  );
}
