// The settings modal's "Reset all settings" block.
import { useState } from 'react';

export function ResetSettings({ onReset }: { onReset: () => void }) {
  const [confirm, setConfirm] = useState(false);
  const btn = 'rounded-md px-3 py-1.5 text-[12px] font-semibold';
  return (
    <section className="mt-4 border-t border-swell pt-3">
      <h3 className="text-[12.5px] font-semibold text-fog">Reset all settings</h3>
      <p className="mt-1 text-[11.5px] text-mist">
        Restores the default layout, theme, and toggles. Keeps your reading font and zoom, saved workspaces,
        and lines.
      </p>
      <div className="mt-2 flex gap-2">
        {confirm ? (
          <>
            <button
              type="button"
              className={`${btn} text-white`}
              style={{ background: '#DE4B53' }}
              onClick={onReset}
            >
              Confirm reset
            </button>
            <button type="button" className={`${btn} bg-swell text-fog`} onClick={() => setConfirm(false)}>
              Cancel
            </button>
          </>
        ) : (
          <button type="button" className={`${btn} bg-swell text-fog`} onClick={() => setConfirm(true)}>
            Reset to defaults
          </button>
        )}
      </div>
    </section>
  );
}
