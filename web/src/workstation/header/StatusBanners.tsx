import { useCallback, useState } from 'react';
import { LoadingHourglass } from '../../shell/ui';
import { settleDismissals, type BannerId, type LoadingBanner, type NoticeBanner } from './banners';

/** Banner dismissals for this page load; the failure notice's ends when the IB phase leaves "failed". */
export function useBannerDismissals(ibPhase: string): [ReadonlySet<BannerId>, (id: BannerId) => void] {
  const [dismissed, setDismissed] = useState<ReadonlySet<BannerId>>(() => new Set());
  const settled = settleDismissals(dismissed, ibPhase);
  // Written back during render so that a later return to "failed" finds the notice undismissed.
  if (settled !== dismissed) setDismissed(settled);
  const dismiss = useCallback((id: BannerId) => setDismissed((d) => new Set(d).add(id)), []);
  return [settled, dismiss];
}

export interface StatusBannersProps {
  loading: LoadingBanner | null;
  notice: NoticeBanner | null;
  onDismiss: (id: BannerId) => void;
  onStopHistory: () => void;
  onOpenDoctor: () => void;
  onOpenConnections: () => void;
}

function CloseButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      title="Hide this and use your charts"
      aria-label={label}
      className="ml-1 rounded px-1.5 text-[15px] leading-none text-mist hover:bg-swell hover:text-fog"
      onClick={onClick}
    >
      ×
    </button>
  );
}

export function StatusBanners(p: StatusBannersProps) {
  if (!p.loading && !p.notice) return null;
  return (
    <div className="pointer-events-none fixed left-1/2 top-14 z-[60] flex -translate-x-1/2 flex-col items-center gap-2">
      {p.loading && (
        <div
          role="status"
          className="reading-zoom pointer-events-auto flex items-center gap-3 rounded-lg border border-swell bg-deck/95 px-4 py-2.5 shadow-2xl"
        >
          <LoadingHourglass />
          <div className="min-w-0">
            <div className="text-[13px] font-semibold text-gold">Loading the skiff before ye set sail...</div>
            <div className="mt-0.5 text-[12px] text-fog">{p.loading.stage}</div>
          </div>
          {p.loading.stop && (
            <button
              type="button"
              className="rounded-md border border-swell px-2 py-1 text-[12px] text-fog hover:bg-swell"
              onClick={p.onStopHistory}
            >
              Stop
            </button>
          )}
          <CloseButton label="Hide loading banner" onClick={() => p.onDismiss(p.loading!.id)} />
        </div>
      )}
      {p.notice && (
        <div
          role="status"
          className="reading-zoom pointer-events-auto flex max-w-[640px] items-center gap-3 rounded-lg border border-swell bg-deck/95 px-4 py-2.5 shadow-2xl"
        >
          <span className="inline-block h-2 w-2 shrink-0 rounded-full bg-gold" />
          <div className="min-w-0 text-[12.5px]">
            <span className="font-semibold text-fog">IB Gateway</span>{' '}
            <span className="text-fog">{p.notice.text}</span>
          </div>
          <button
            type="button"
            className="shrink-0 rounded-md bg-gold px-2.5 py-1 text-[12px] font-semibold text-abyss hover:bg-brass"
            onClick={p.notice.action === 'doctor' ? p.onOpenDoctor : p.onOpenConnections}
          >
            {p.notice.action === 'doctor' ? 'Open Connection Doctor' : 'Open Connections'}
          </button>
          <CloseButton label="Hide connection banner" onClick={() => p.onDismiss(p.notice!.id)} />
        </div>
      )}
    </div>
  );
}
