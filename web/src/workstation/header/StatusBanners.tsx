import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from 'react';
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

/** Marks the header and the bands under it (sample banner, balance strip) that the fixed banners stay below. */
export const HEADER_BAND_ATTR = 'data-header-band';
/** Space between the header (or the lowest band under it) and the fixed banners. */
export const BANNER_GAP_PX = 12;
/** Where the fixed banners sit before anything has been measured. */
const DEFAULT_TOP_PX = 56;

/** Top of the fixed banners: below the lowest of the given bottom edges, or the default when none is known. */
export function bannersTop(bottoms: readonly number[]): number {
  const known = bottoms.filter((b) => Number.isFinite(b) && b > 0);
  return known.length > 0 ? Math.ceil(Math.max(...known)) + BANNER_GAP_PX : DEFAULT_TOP_PX;
}

// The header wraps on narrow windows and the sample banner wraps its text, so the banners' place
// is measured rather than fixed: the header and the bands of this chart instance, after every
// render, on window resizes and whenever one of them changes size.
function useBannersTop(shown: boolean): [RefObject<HTMLDivElement | null>, number] {
  const ref = useRef<HTMLDivElement | null>(null);
  const [top, setTop] = useState(DEFAULT_TOP_PX);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!shown || !el) return;
    const scope: ParentNode = el.closest('[data-chart-instance]') ?? document;
    const targets = (): Element[] => [...scope.querySelectorAll(`[${HEADER_BAND_ATTR}]`)];
    const measure = () => {
      const next = bannersTop(targets().map((t) => t.getBoundingClientRect().bottom));
      setTop((t) => (t === next ? t : next));
    };
    measure();
    window.addEventListener('resize', measure);
    const ro = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    for (const t of targets()) ro?.observe(t);
    return () => {
      window.removeEventListener('resize', measure);
      ro?.disconnect();
    };
  });
  return [ref, top];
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
  const shown = !!p.loading || !!p.notice;
  const [ref, top] = useBannersTop(shown);
  if (!shown) return null;
  return (
    <div
      ref={ref}
      className="pointer-events-none fixed left-1/2 z-[60] flex -translate-x-1/2 flex-col items-center gap-2"
      style={{ top }}
      data-testid="status-banners"
    >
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
