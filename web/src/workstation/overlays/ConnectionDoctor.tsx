import { useEffect, useRef, useState } from 'react';
import { Modal } from '../../shell/ui';
import { doctorTitle, frontMonthText, type Diagnosis, type DoctorKind, type FrontMonthLine } from './doctor';

export interface ConnectionDoctorProps {
  open: boolean;
  onClose: () => void;
  kind: DoctorKind;
  /** A Rithmic diagnosis of the live status exists. */
  rithmicDiagnosis: boolean;
  diagnosis: Diagnosis;
  /** The support report, when one can be written. */
  report: string | null;
  /** Rithmic only. */
  frontMonth?: FrontMonthLine | null;
  rithmicLoggedIn?: boolean;
  inShell: boolean;
  /**
   * Runs the IB doctor check and stores its result; null while this build has no check. A
   * failing check leaves the previous result, so its rejection is only swallowed here.
   */
  runCheck: (() => Promise<unknown>) | null;
  copyText?: (text: string) => Promise<void>;
}

const COPIED_MS = 1600;

function clipboardWrite(text: string): Promise<void> {
  return navigator.clipboard.writeText(text);
}

export function ConnectionDoctor(p: ConnectionDoctorProps) {
  const [checking, setChecking] = useState(false);
  const [copied, setCopied] = useState(false);
  const running = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  const d = p.diagnosis;
  const rithmic = p.kind === 'rithmic';
  const title = doctorTitle(p.kind, p.rithmicDiagnosis);
  const front = rithmic ? frontMonthText(p.frontMonth ?? null, !!p.rithmicLoggedIn) : null;
  const runCheck = p.runCheck;

  const run = () => {
    if (!runCheck || running.current) return;
    running.current = true;
    setChecking(true);
    runCheck()
      .catch(() => {})
      .finally(() => {
        running.current = false;
        setChecking(false);
      });
  };
  const copy = () => {
    if (p.report === null) return;
    (p.copyText ?? clipboardWrite)(p.report)
      .then(() => {
        setCopied(true);
        if (timer.current !== null) clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), COPIED_MS);
      })
      .catch(() => {});
  };

  return (
    <Modal open={p.open} onClose={p.onClose} title={title} width={560}>
      <div className="space-y-3 text-[12.5px] text-fog">
        <div className="text-[14px] font-semibold text-gold">{d.title}</div>
        {d.steps.length > 0 && (
          <ol className="list-decimal space-y-1 pl-5">
            {d.steps.map((s, i) => (
              <li key={i}>{s}</li>
            ))}
          </ol>
        )}
        {d.ibSupportLine && (
          <div className="rounded-md border border-gold/60 px-3 py-2 text-fog">{d.ibSupportLine}</div>
        )}
        {front && <div style={{ color: front.color }}>{front.text}</div>}
        {p.report !== null ? (
          <pre className="max-h-56 overflow-auto whitespace-pre-wrap rounded-md bg-abyss p-3 font-mono text-[11px] text-mist">
            {p.report}
          </pre>
        ) : (
          d.raw && <pre className="whitespace-pre-wrap font-mono text-[11px] text-mist">{d.raw}</pre>
        )}
        {p.inShell && (
          <div className="space-y-2 border-t border-swell pt-3">
            <div className="flex items-center gap-2">
              {!rithmic &&
                (runCheck ? (
                  <button
                    type="button"
                    className="rounded-md bg-gold px-3 py-1.5 text-[12.5px] font-semibold text-abyss hover:bg-brass"
                    onClick={run}
                  >
                    {checking ? 'Checking...' : 'Run check'}
                  </button>
                ) : (
                  <span className="text-[12px] text-mist">
                    The connection check is not available in this build yet.
                  </span>
                ))}
              {p.report !== null && (
                <button
                  type="button"
                  className="rounded-md border border-swell px-3 py-1.5 text-[12.5px] text-fog hover:bg-swell"
                  onClick={copy}
                >
                  {copied ? 'Copied' : 'Copy report'}
                </button>
              )}
            </div>
            <div className="text-[11.5px] text-mist">
              The report is what support needs; one paste answers the first four questions.
            </div>
          </div>
        )}
      </div>
    </Modal>
  );
}
