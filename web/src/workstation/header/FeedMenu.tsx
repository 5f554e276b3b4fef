// The feed list of the symbol-and-feed pill: where this chart reads its prices from.
import { useEffect, useRef, useState } from 'react';
import { Icon } from '../../shell/ui';
import type { FeedId } from '../settings';

/** A feed's connection phase as the feed state store reports it. */
export type FeedPhase = 'on' | 'connecting' | 'failed' | 'off';
export type FeedListStatus = 'live' | 'connecting' | 'not connected';

/** The feeds the pill offers, in this order. */
export const FEED_LIST: readonly FeedId[] = ['ib', 'databento'];

const LONG_LABEL: Record<FeedId, string> = { ib: 'IB Gateway', databento: 'Databento', rithmic: 'Rithmic' };

export interface FeedListItem {
  feed: FeedId;
  label: string;
  status: FeedListStatus;
  /** Only a feed that is on can take the chart; any other opens Connections. */
  pickable: boolean;
  current: boolean;
}

export function feedListItems(
  current: FeedId,
  phases: Readonly<Partial<Record<FeedId, FeedPhase>>>,
): FeedListItem[] {
  return FEED_LIST.map((feed) => {
    const phase = phases[feed];
    const status: FeedListStatus =
      phase === 'on' ? 'live' : phase === 'connecting' ? 'connecting' : 'not connected';
    return { feed, label: LONG_LABEL[feed], status, pickable: phase === 'on', current: feed === current };
  });
}

export interface FeedMenuProps {
  /** The ticker shown in the menu's heading. */
  ticker: string;
  statusLine: string;
  /** The status line offers the Connection doctor. */
  doctor: boolean;
  items: readonly FeedListItem[];
  onPick: (feed: FeedId) => void;
  onConnections: () => void;
  onDoctor: () => void;
}

export function FeedMenu(p: FeedMenuProps) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLSpanElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && e.target instanceof Node && !box.current.contains(e.target)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    window.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const run = (act: () => void) => {
    setOpen(false);
    act();
  };
  const heading = `Read ${p.ticker} from`;

  return (
    <span ref={box} className="relative inline-flex">
      <button
        type="button"
        aria-label="Choose the feed"
        aria-haspopup="menu"
        aria-expanded={open}
        className="flex items-center rounded-r-full py-1 pl-1 pr-2 text-mist hover:bg-swell/60 hover:text-fog"
        onClick={() => setOpen((o) => !o)}
      >
        <Icon name="chevron-down" size={12} />
      </button>
      {open && (
        <div
          role="menu"
          aria-label={heading}
          className="absolute left-0 top-full z-50 mt-1 w-64 rounded-md border border-swell bg-deck py-1 text-[12px] shadow-xl"
        >
          <div className="px-3 py-1.5 text-mist">
            {p.statusLine}
            {p.doctor && (
              <button
                type="button"
                role="menuitem"
                className="mt-1 block text-gold hover:underline"
                onClick={() => run(p.onDoctor)}
              >
                Open Connection Doctor
              </button>
            )}
          </div>
          <div className="border-t border-swell px-3 pb-1 pt-1.5 text-[11px] font-semibold text-mist">
            {heading}
          </div>
          {p.items.map((it) => (
            <button
              key={it.feed}
              type="button"
              role="menuitem"
              data-feed={it.feed}
              className="flex w-full items-center gap-2 px-3 py-1.5 text-left hover:bg-swell/60"
              onClick={() => run(() => (it.pickable ? p.onPick(it.feed) : p.onConnections()))}
            >
              <span className={`flex-1 ${it.current ? 'font-semibold text-fog' : 'text-fog'}`}>
                {it.current ? '● ' : ''}
                {it.label}
              </span>
              <span className={it.pickable ? 'text-kelp' : 'text-mist'}>{it.status}</span>
            </button>
          ))}
          <button
            type="button"
            role="menuitem"
            className="block w-full border-t border-swell px-3 py-1.5 text-left text-fog hover:bg-swell/60"
            onClick={() => run(p.onConnections)}
          >
            Connections...
          </button>
        </div>
      )}
    </span>
  );
}

/** The phases as far as a list of the feeds that are on tells them. */
export function phasesOfFeedsOn(on: readonly FeedId[]): Partial<Record<FeedId, FeedPhase>> {
  const out: Partial<Record<FeedId, FeedPhase>> = {};
  for (const f of on) out[f] = 'on';
  return out;
}
