// What a chart shows before it has data: the mark, a line on what to do, the two ways in.
import { modifierLabel } from '../../shell/ui';

export const EMPTY_HEADING = 'Read the auction at a glance';
export const EMPTY_BODY =
  'TPO profile + volume analytics for futures. Load a sample session or drop a CSV of bars to begin. The Daro’d Ozev reads the day for you.';
export const CSV_FORMAT_HELP =
  'A CSV of bars with a header row: time, open, high, low, close, volume (any order; Date/Time, Last, and Vol also work). Timestamps as dates, ISO strings, or epoch seconds.';

export interface EmptyChartProps {
  onSample: () => void;
  onImport: () => void;
  markSrc: string;
  heading?: string;
  body?: string;
}

export function EmptyChart({ onSample, onImport, markSrc, heading, body }: EmptyChartProps) {
  const palette = modifierLabel() === '⌘' ? '⌘K' : 'Ctrl+K';
  return (
    <div
      className="reading-zoom flex h-full flex-col items-center justify-center gap-3 px-6 text-center"
      data-testid="empty-chart"
    >
      <img src={markSrc} alt="" style={{ height: 56, opacity: 0.85 }} />
      <h2 className="text-[17px] font-semibold text-fog">{heading ?? EMPTY_HEADING}</h2>
      <p className="max-w-[440px] text-[12.5px] leading-relaxed text-mist">{body ?? EMPTY_BODY}</p>
      <div className="mt-1 flex gap-2">
        <button
          type="button"
          className="rounded-md bg-gold px-3.5 py-1.5 text-[12.5px] font-semibold text-abyss hover:bg-brass"
          onClick={onSample}
        >
          Load sample session
        </button>
        <button
          type="button"
          title={CSV_FORMAT_HELP}
          className="rounded-md border border-swell px-3.5 py-1.5 text-[12.5px] text-fog hover:bg-swell"
          onClick={onImport}
        >
          Import CSV
        </button>
      </div>
      <p className="text-[11px] text-mist">{`Tip: press ${palette} for the command palette, ? for shortcuts.`}</p>
    </div>
  );
}
