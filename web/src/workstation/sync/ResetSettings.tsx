// The settings modal's "Reset all settings" block.
import { useEffect, useRef, useState } from 'react';

/**
 * `asked` counts the requests to reset from elsewhere (the command palette): from the first, the
 * block shows its confirmation and is scrolled into view.
 */
export function ResetSettings({ onReset, asked = 0 }: { onReset: () => void; asked?: number }) {
  const [confirm, setConfirm] = useState(asked > 0);
  const block = useRef<HTMLElement>(null);
  useEffect(() => {
    if (asked === 0) return;
    setConfirm(true);
    // After the dialog has put the focus on its first control, which scrolls it to the top.
    const frame = requestAnimationFrame(() => block.current?.scrollIntoView?.({ block: 'nearest' }));
    return () => cancelAnimationFrame(frame);
  }, [asked]);
  const btn = 'rounded-md px-3 py-1.5 text-[12px] font-semibold';
  return (
    <section ref={block} className="mt-4 border-t border-swell pt-3">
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
