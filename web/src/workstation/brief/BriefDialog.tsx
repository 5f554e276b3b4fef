// The Morning Brief dialog: the brief's sections, "Arm" on rows that carry a plan, copy and PDF.
import { useEffect, useState, type ReactNode } from 'react';
import { Icon, Modal, Tooltip } from '../../shell/ui';
import type { BriefPrefill } from '../plans/model';
import { briefText, type MorningBrief } from './build';
import { briefPdf } from './pdf';

export interface BriefDialogProps {
  open: boolean;
  onClose: () => void;
  /** Null while no completed session can be read. */
  brief: MorningBrief | null;
  onArmScenario: (prefill: BriefPrefill, rowText: string) => void;
}

const TONE: Record<string, string> = {
  up: 'text-emerald-400',
  down: 'text-rose-400',
  warn: 'text-amber-400',
  neutral: '',
};
const btn = 'rounded border border-white/15 px-3 py-1 text-[12px] hover:bg-white/10 disabled:opacity-50';

/** Copies text: the clipboard, else a hidden text area and the copy command; failures are quiet. */
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // Refused: the old way below.
  }
  try {
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    area.select();
    document.execCommand('copy');
    area.remove();
  } catch {
    // Nothing to show for a failed copy.
  }
}

export function BriefDialog({ open, onClose, brief, onArmScenario }: BriefDialogProps) {
  const [copied, setCopied] = useState(false);
  const [pdf, setPdf] = useState<'idle' | 'saving' | 'saved'>('idle');
  useEffect(() => {
    if (open) return;
    setCopied(false);
    setPdf('idle');
  }, [open]);
  const title: ReactNode = (
    <span className="flex items-center gap-2">
      <Icon name="morning-brief-alt" size={16} />
      Morning Brief
    </span>
  );
  const savePdf = async (b: MorningBrief) => {
    setPdf('saving');
    try {
      const r = await briefPdf(b);
      if (!r.ok) throw new Error(r.error);
      setPdf('saved');
    } catch (e) {
      console.error('Save PDF failed', e);
      setPdf('idle');
    }
  };
  return (
    <Modal open={open} onClose={onClose} title={title} width={620}>
      {!brief ? (
        <p className="text-[12.5px] text-mist">
          The brief needs at least one completed session. Load more history, or wait for the session to
          finish.
        </p>
      ) : (
        <div className="flex max-h-[70vh] flex-col gap-3 overflow-y-auto text-[12.5px]" data-brief>
          <div>
            <div className="font-semibold">{brief.symbol} · Morning Brief</div>
            <div className="text-mist">
              Reads {brief.dateLabel}
              {brief.generatedAt ? ` · generated ${brief.generatedAt}` : ''}
            </div>
          </div>
          {brief.sections.map((s) => (
            <section key={s.id} data-section={s.id}>
              <div className="mb-1 text-[11px] font-semibold uppercase tracking-wide text-amber-400">
                {s.title}
              </div>
              {s.lines.map((l, i) => (
                <div key={i} className="flex items-start gap-2">
                  <span className="w-[70px] shrink-0 text-right text-mist">{l.label ?? ''}</span>
                  <span className={`flex-1 ${TONE[l.tone ?? 'neutral']}`}>{l.text}</span>
                  {l.arm && (
                    <Tooltip text="Prefill a battle plan scenario from this row">
                      <button type="button" className={btn} onClick={() => onArmScenario(l.arm!, l.text)}>
                        Arm
                      </button>
                    </Tooltip>
                  )}
                </div>
              ))}
              {s.footnote && <div className="mt-1 text-[11px] text-mist">{s.footnote}</div>}
            </section>
          ))}
          <div className="text-[11px] text-mist">{brief.disclaimer}</div>
          <div className="flex items-center gap-2">
            <button
              type="button"
              className={btn}
              onClick={() => void copyText(briefText(brief)).then(() => setCopied(true))}
            >
              {copied ? 'Copied' : 'Copy brief'}
            </button>
            <button
              type="button"
              className={btn}
              disabled={pdf === 'saving'}
              onClick={() => void savePdf(brief)}
            >
              {pdf === 'saving' ? 'Saving…' : pdf === 'saved' ? 'Saved' : 'Save PDF'}
            </button>
            <span className="text-[11px] text-mist">Copy pastes clean text for Discord or a daily post.</span>
          </div>
        </div>
      )}
    </Modal>
  );
}
