// What the page shows once it failed to draw. Its colours are fixed: the theme may be what broke.
import { useState, type CSSProperties } from 'react';
import { SUPPORT_EMAIL } from '../../config/feedback';
import { prefsKeyFor } from '../../state/keys';
import { windowLabel } from '../../native/bridge';
import { restoreSettingsBackup, type BackupEntry } from '../../workstation/backup';
import { resetToDefaults } from '../../workstation/sync/reset';
import type { CrashError } from './diagnostics';
import { sendCrashReport, type CrashSendResult } from './report';
import { restorePoint } from './streak';

export const CRASH_COLOURS = {
  background: '#0a0e17',
  text: '#d6deea',
  muted: '#8a97ab',
  outline: '#1d2737',
  gold: '#e8b04b',
  danger: '#DE4B53',
} as const;

const C = CRASH_COLOURS;
const button: CSSProperties = {
  border: `1px solid ${C.outline}`,
  borderRadius: 6,
  padding: '6px 12px',
  background: 'transparent',
  color: C.text,
  fontSize: 12.5,
  cursor: 'pointer',
};
const primary: CSSProperties = {
  ...button,
  background: C.gold,
  borderColor: C.gold,
  color: '#0a0e17',
  fontWeight: 600,
};
const danger: CSSProperties = {
  ...button,
  background: C.danger,
  borderColor: C.danger,
  color: '#fff',
  fontWeight: 600,
};

type SendState = 'idle' | 'sending' | 'sent' | 'failed';

const SEND_LABEL: Record<SendState, string> = {
  idle: 'Send to Tovrin Traders',
  sending: 'Sending...',
  sent: 'Sent',
  failed: 'Retry send',
};

async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // Without the clipboard API (or its permission), the older copy command.
    try {
      const area = document.createElement('textarea');
      area.value = text;
      document.body.appendChild(area);
      area.select();
      const ok = document.execCommand('copy');
      area.remove();
      return ok;
    } catch {
      return false;
    }
  }
}

export interface CrashScreenProps {
  error: CrashError;
  diagnostics: string;
  /** Crashes in a row, this one included (0 until counted). */
  streak: number;
  /** When the streak began. */
  first: number;
  backups: readonly BackupEntry[];
  /** How the automatic report went, when one was sent. */
  auto: CrashSendResult | null;
  reload: () => void;
}

export function CrashScreen({ error, diagnostics, streak, first, backups, auto, reload }: CrashScreenProps) {
  const [copied, setCopied] = useState(false);
  const [send, setSend] = useState<SendState>('idle');
  const [confirming, setConfirming] = useState(false);
  const [restoreGone, setRestoreGone] = useState(false);
  const point = streak >= 2 && !restoreGone ? restorePoint(backups, first) : null;

  const copy = async () => setCopied(await copyText(diagnostics));
  const sendNow = async () => {
    if (send === 'sending' || send === 'sent') return;
    setSend('sending');
    setSend((await sendCrashReport(error, diagnostics, false)) === 'sent' ? 'sent' : 'failed');
  };
  const restore = async () => {
    if (!point) return;
    if ((await restoreSettingsBackup(point.at)) > 0) reload();
    else setRestoreGone(true);
  };

  return (
    <div
      role="alert"
      data-testid="crash-screen"
      style={{
        position: 'fixed',
        inset: 0,
        overflow: 'auto',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        background: C.background,
        color: C.text,
        fontFamily: "'Inter', ui-sans-serif, system-ui, sans-serif",
        fontSize: 13,
        padding: 24,
      }}
    >
      <div style={{ maxWidth: 560, display: 'flex', flexDirection: 'column', gap: 12 }}>
        <div style={{ fontSize: 17, fontWeight: 600 }}>Something broke on this screen.</div>
        <div style={{ color: C.muted }}>
          Your settings, workspaces, and drawings are safe. Reload to pick up where you left off.
        </div>
        <pre
          style={{
            margin: 0,
            padding: 8,
            border: `1px solid ${C.outline}`,
            borderRadius: 6,
            whiteSpace: 'pre-wrap',
            wordBreak: 'break-word',
            fontSize: 12,
            maxHeight: 160,
            overflow: 'auto',
          }}
        >
          {`${error.name}: ${error.message}`}
        </pre>
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          <button type="button" style={primary} onClick={reload}>
            Reload
          </button>
          <button type="button" style={button} onClick={() => void copy()}>
            {copied ? 'Copied' : 'Copy diagnostics'}
          </button>
          <button
            type="button"
            style={{ ...button, opacity: send === 'sent' ? 0.5 : 1 }}
            disabled={send === 'sending' || send === 'sent'}
            onClick={() => void sendNow()}
          >
            {SEND_LABEL[send]}
          </button>
        </div>
        {streak >= 2 && (
          <div
            style={{
              display: 'flex',
              flexDirection: 'column',
              gap: 8,
              borderTop: `1px solid ${C.outline}`,
              paddingTop: 12,
            }}
          >
            <div>This keeps happening. Your settings may be the cause.</div>
            <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
              {point && (
                <button type="button" style={button} onClick={() => void restore()}>
                  Restore last backup
                </button>
              )}
              {confirming ? (
                <>
                  <button
                    type="button"
                    style={danger}
                    onClick={() => resetToDefaults(prefsKeyFor(windowLabel()), reload)}
                  >
                    Confirm reset
                  </button>
                  <button type="button" style={button} onClick={() => setConfirming(false)}>
                    Cancel
                  </button>
                </>
              ) : (
                <button type="button" style={button} onClick={() => setConfirming(true)}>
                  Reset settings
                </button>
              )}
            </div>
            <div style={{ color: C.muted, fontSize: 12 }}>
              Starts your charts fresh. Keeps your workspace.
            </div>
          </div>
        )}
        <div style={{ color: C.muted, fontSize: 12 }}>
          {SUPPORT_EMAIL
            ? `If it happens again, write to ${SUPPORT_EMAIL} and paste the diagnostics (Copy diagnostics above).`
            : 'If it happens again, reload, choose Help, Send Feedback, and paste the diagnostics (Copy diagnostics above).'}
        </div>
        {auto === 'sent' && (
          <div style={{ color: C.muted, fontSize: 12 }}>
            Crash report sent automatically. This is opt-in: Settings, Privacy.
          </div>
        )}
        {(auto === 'failed' || send === 'failed') && (
          <div style={{ color: C.muted, fontSize: 12 }}>
            Send failed (offline?). Copy diagnostics still works.
          </div>
        )}
      </div>
    </div>
  );
}
