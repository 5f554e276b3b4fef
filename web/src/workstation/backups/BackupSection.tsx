// The settings' "Backup & transfer" block: every setting to a file and back, and (inside the
// desktop shell) the automatic backups with a way to restore one.
import { useEffect, useRef, useState } from 'react';
import { inShell as shellPresent } from '../../native/bridge';
import {
  exportSettingsFile,
  importSettingsFile,
  listSettingsBackups,
  restoreSettingsBackup,
  type BackupEntry,
} from '../backup';

/** How long a message stays readable before the page reloads into the new settings. */
export const RELOAD_AFTER_MS = 700;

const BUTTON = 'rounded-md bg-swell px-3 py-1.5 text-[12px] font-semibold text-fog disabled:opacity-50';

export interface BackupSectionProps {
  reload?: () => void;
  inShell?: () => boolean;
  /** Only the controls and the backup list, for a settings block that has its own title and text. */
  bare?: boolean;
}

function backupLabel(b: BackupEntry): string {
  return `${new Date(b.at).toLocaleString()} · ${b.keys} settings`;
}

export function BackupSection({
  reload = () => location.reload(),
  inShell = shellPresent,
  bare = false,
}: BackupSectionProps) {
  const shell = inShell();
  const [message, setMessage] = useState('');
  const [backups, setBackups] = useState<BackupEntry[] | null>(null);
  const [chosen, setChosen] = useState<number | null>(null);
  const [restoreMessage, setRestoreMessage] = useState('');
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!shell) return;
    let live = true;
    void listSettingsBackups({ inShell }).then((list) => {
      if (!live) return;
      setBackups(list);
      setChosen(list[0]?.at ?? null);
    });
    return () => {
      live = false;
    };
  }, [shell, inShell]);

  const reloadSoon = () => window.setTimeout(reload, RELOAD_AFTER_MS);

  const exportNow = async () => {
    const saved = await exportSettingsFile();
    setMessage(
      saved.ok
        ? 'Saved to Downloads. Import this file to move your settings to another machine.'
        : saved.error,
    );
  };
  const importFile = async (file: File | undefined) => {
    if (!file) return;
    const r = await importSettingsFile(file);
    if (!r.ok) {
      setMessage('That file is not a DevuverUziz settings backup.');
      return;
    }
    setMessage(`Imported ${r.written} settings. Reloading...`);
    reloadSoon();
  };
  const restore = async () => {
    if (chosen === null) return;
    const n = await restoreSettingsBackup(chosen, { inShell });
    if (n > 0) {
      setRestoreMessage(`Restored ${n} settings. Reloading...`);
      reloadSoon();
    } else setRestoreMessage('Nothing restored.');
  };

  return (
    <section className={bare ? '' : 'mt-4 border-t border-swell pt-3'} data-testid="backup-section">
      {!bare && (
        <>
          <h3 className="text-[12.5px] font-semibold text-fog">Backup &amp; transfer</h3>
          <p className="mt-1 text-[11.5px] text-mist">
            Save every setting, workspace, saved level, and drawing to a file, or load one back. Use this to
            move your settings to another machine, or just to keep a backup.
          </p>
        </>
      )}
      <div className="mt-2 flex gap-2">
        <button type="button" className={BUTTON} onClick={() => void exportNow()}>
          Export settings
        </button>
        <button type="button" className={BUTTON} onClick={() => fileInput.current?.click()}>
          Import settings
        </button>
        <input
          ref={fileInput}
          type="file"
          accept="application/json,.json"
          className="hidden"
          data-testid="settings-file-input"
          onChange={(e) => {
            const file = e.target.files?.[0];
            e.target.value = '';
            void importFile(file);
          }}
        />
      </div>
      {message && <p className="mt-1.5 text-[11.5px] text-gold">{message}</p>}
      {shell && (
        <div className="mt-3">
          <h4 className="text-[12px] font-semibold text-fog">Automatic backups</h4>
          <p className="mt-1 text-[11.5px] text-mist">
            Taken quietly at launch into the app&apos;s own database (which survives a storage wipe or
            reinstall); the last 7 are kept. Restoring snapshots your current settings first, so nothing is
            ever lost.
          </p>
          {backups !== null && backups.length === 0 && (
            <p className="mt-1.5 text-[11.5px] text-mist">
              No automatic backups yet; the first one lands at the next launch.
            </p>
          )}
          {backups !== null && backups.length > 0 && (
            <div className="mt-2 flex gap-2">
              <select
                aria-label="Automatic backup"
                className="min-w-0 flex-1 rounded-md border border-swell bg-deck px-2 py-1 text-[12px] text-fog"
                value={chosen ?? ''}
                onChange={(e) => setChosen(Number(e.target.value))}
              >
                {backups.map((b) => (
                  <option key={b.at} value={b.at}>
                    {backupLabel(b)}
                  </option>
                ))}
              </select>
              <button type="button" className={BUTTON} onClick={() => void restore()}>
                Restore
              </button>
            </div>
          )}
          {restoreMessage && <p className="mt-1.5 text-[11.5px] text-gold">{restoreMessage}</p>}
        </div>
      )}
    </section>
  );
}
