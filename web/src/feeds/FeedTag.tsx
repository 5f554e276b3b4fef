// The feed tag beside a chart's (or a cell's) ticker: a dot in the feed's tone, the feed's short
// name when shown, and the menu of feeds the chart can read from.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { Icon } from '../shell/ui';
import type { FeedListItem } from '../workstation/header/FeedMenu';
import type { PillTone } from '../workstation/header/status';
import type { FeedId } from '../workstation/settings';
import { onFeedNameChange, showFeedName } from './feedName';
import { FEED_LONG, FEED_SHORT } from './labels';

const DOT: Record<PillTone, string> = {
  live: 'bg-kelp',
  quiet: 'bg-gold',
  trouble: 'bg-blood',
  off: 'bg-mist/60',
  loading: 'bg-gold animate-pulse',
};

const TEXT: Record<PillTone, string> = {
  live: 'text-fog',
  quiet: 'text-gold',
  trouble: 'text-blood',
  off: 'text-mist',
  loading: 'text-gold',
};

export interface FeedTagProps {
  feed: FeedId;
  /** The chart's ticker; a data set name is cut at " · ". */
  ticker: string;
  tone: PillTone;
  statusLine: string;
  feeds: readonly FeedListItem[];
  onPick(feed: FeedId): void;
  onConnections(): void;
  /** Offered when the feed's trouble has a Connection doctor. */
  onDoctor?: () => void;
  showName: boolean;
  /** The chart's own connect line beneath the status line in the menu (a trade feed's progress). */
  detail?: string | null;
}

/** What the tag's button says: the short name (when shown) and " off" or " loading". */
export function feedTagText(feed: FeedId, tone: PillTone, showName: boolean): string {
  const word = tone === 'off' ? 'off' : tone === 'loading' ? 'loading' : '';
  if (!showName) return word;
  return word ? `${FEED_SHORT[feed]} ${word}` : FEED_SHORT[feed];
}

/** The feed-name setting, following changes here and in other windows. */
export function useShowFeedName(): boolean {
  return useSyncExternalStore(onFeedNameChange, showFeedName);
}

export function FeedTag(p: FeedTagProps) {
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
  const ticker = p.ticker.split(' · ')[0];
  const heading = `Read ${ticker} from`;
  const text = feedTagText(p.feed, p.tone, p.showName);

  return (
    <span
      ref={box}
      className="relative inline-flex items-center"
      data-tone={p.tone}
      data-status={p.statusLine}
      data-testid="feed-tag"
    >
      <button
        type="button"
        aria-label={`Feed: ${FEED_LONG[p.feed]}, ${p.tone === 'off' ? 'off' : p.statusLine}`}
        title={p.statusLine}
        aria-haspopup="menu"
        aria-expanded={open}
        className={`flex items-center gap-1.5 rounded-full px-2.5 py-1 hover:bg-swell/60 ${TEXT[p.tone]}`}
        onClick={() => setOpen((o) => !o)}
      >
        <span className={`inline-block h-2 w-2 rounded-full ${DOT[p.tone]}`} />
        {text && <span>{text}</span>}
        <Icon name="chevron-down" size={12} />
      </button>
      {p.tone === 'off' && (
        <button
          type="button"
          className="mr-1 rounded-full px-2 py-0.5 text-[11.5px] text-gold hover:bg-swell/60"
          onClick={p.onConnections}
        >
          Connect
        </button>
      )}
      {open && (
        <div
          role="menu"
          aria-label={heading}
          className="absolute left-0 top-full z-50 mt-1 w-64 rounded-md border border-swell bg-deck py-1 text-[12px] shadow-xl"
        >
          <div className="px-3 py-1.5 text-mist">
            {p.statusLine}
            {p.detail && <div className="mt-1 text-[11.5px]">{p.detail}</div>}
            {p.onDoctor && (
              <button
                type="button"
                role="menuitem"
                className="mt-1 block text-gold hover:underline"
                onClick={() => run(p.onDoctor!)}
              >
                Open Connection Doctor
              </button>
            )}
          </div>
          <div className="border-t border-swell px-3 pb-1 pt-1.5 text-[11px] font-semibold text-mist">
            {heading}
          </div>
          {p.feeds.map((it) => (
            <button
              key={it.feed}
              type="button"
              role="menuitem"
              data-feed={it.feed}
              className="flex w-full items-center gap-2 px-3 py-1.5 text-left hover:bg-swell/60"
              onClick={() => run(() => (it.pickable ? p.onPick(it.feed) : p.onConnections()))}
            >
              <span className={`flex-1 text-fog ${it.current ? 'font-semibold' : ''}`}>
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
