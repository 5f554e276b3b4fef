import type { KeyboardEvent } from 'react';
import { HELP_CARDS, HelpCard } from '../../shell/ui';

export interface ReplayTransportProps {
  playing: boolean;
  /** 1-based bar position and the number of bars. */
  position: number;
  bars: number;
  /** Where "Reset to open" goes (already past-the-end checked by the caller's rule). */
  resetPosition: number;
  periodLetter: string;
  timeText: string;
  zoneAbbr: string;
  fast: boolean;
  smooth: boolean;
  speedLabel: string;
  /** A debrief waits for the user's read. */
  locked: boolean;
  onPause: () => void;
  onTogglePlay: () => void;
  onSeek: (position: number) => void;
  /** One period, or one minute with `minute`. */
  onStep: (dir: -1 | 1, minute: boolean) => void;
  onSpeed: () => void;
  onFast: () => void;
  onSmooth: () => void;
}

// Drawn, not typed: the media-control characters are missing from the usual desktop fonts.
const GLYPH_PATHS: Record<string, string> = {
  '⏮': 'M3 2h2v12H3zM14 2v12L6 8z',
  '◀': 'M12 2v12L3 8z',
  '▶': 'M4 2v12l9-6z',
  '⏸': 'M4 2h3v12H4zM9 2h3v12H9z',
  '⏭': 'M11 2h2v12h-2zM2 2v12l8-6z',
};

function TButton({ title, glyph, onClick }: { title: string; glyph: string; onClick: () => void }) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      data-glyph={glyph}
      className="rounded px-2 py-1.5 text-fog hover:bg-swell"
      onClick={onClick}
    >
      <svg width="12" height="12" viewBox="0 0 16 16" fill="currentColor" aria-hidden="true">
        <path d={GLYPH_PATHS[glyph]} />
      </svg>
    </button>
  );
}

export function ReplayTransport(p: ReplayTransportProps) {
  // Every step pauses first, so a step never races a playing beat.
  const step = (dir: -1 | 1, minute: boolean) => {
    if (p.locked) return;
    p.onPause();
    p.onStep(dir, minute);
  };
  const seek = (pos: number) => {
    if (p.locked) return;
    p.onPause();
    p.onSeek(pos);
  };
  const guard = (f: () => void) => () => {
    if (!p.locked) f();
  };
  const onRangeKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight' && e.key !== 'ArrowUp' && e.key !== 'ArrowDown')
      return;
    e.preventDefault();
    step(e.key === 'ArrowLeft' || e.key === 'ArrowDown' ? -1 : 1, e.shiftKey);
  };
  return (
    <div className="absolute bottom-3 left-1/2 z-20 -translate-x-1/2" style={{ width: '70%' }}>
      <HelpCard card={HELP_CARDS.replayTransport} className="block">
        <div
          data-testid="replay-transport"
          title={p.locked ? 'The transport unlocks after your read' : undefined}
          inert={p.locked}
          aria-disabled={p.locked}
          className={`reading-zoom flex items-center gap-1.5 rounded-lg border border-swell bg-deck/95 px-2 py-1.5 shadow-xl ${
            p.locked ? 'pointer-events-none opacity-40' : ''
          }`}
        >
          <TButton title="Reset to open" glyph="⏮" onClick={() => seek(p.resetPosition)} />
          <TButton
            title="Step back a period (Left; Shift+Left: one minute)"
            glyph="◀"
            onClick={() => step(-1, false)}
          />
          <TButton title="Play / pause (P)" glyph={p.playing ? '⏸' : '▶'} onClick={guard(p.onTogglePlay)} />
          <TButton
            title="Step forward a period (Right; Shift+Right: one minute)"
            glyph="▶"
            onClick={() => step(1, false)}
          />
          <TButton title="To end" glyph="⏭" onClick={() => seek(p.bars)} />
          <input
            type="range"
            aria-label="Replay position"
            min={1}
            max={Math.max(1, p.bars)}
            value={Math.min(Math.max(1, p.position), Math.max(1, p.bars))}
            onChange={(e) => seek(Number(e.target.value))}
            onKeyDown={onRangeKey}
            className="min-w-0 flex-1 accent-gold"
          />
          <span
            className="shrink-0 font-mono text-[12px] text-fog"
            title={`Period letter and replay time (${p.zoneAbbr})`}
          >
            <span className="text-gold">{p.periodLetter}</span> {p.timeText}
          </span>
          <button
            type="button"
            className="shrink-0 rounded border border-swell px-1.5 py-0.5 text-[11.5px] text-fog hover:bg-swell"
            title={p.fast ? 'Playback speed (one period per beat)' : 'Playback speed (times real time)'}
            onClick={guard(p.onSpeed)}
          >
            {p.speedLabel}
          </button>
          <button
            type="button"
            aria-pressed={p.fast}
            className={`shrink-0 rounded px-1.5 py-0.5 text-[11.5px] ${p.fast ? 'bg-gold/15 text-gold' : 'text-mist hover:bg-swell'}`}
            title="Fast: the quick period-paced speeds (off: real time)"
            onClick={guard(p.onFast)}
          >
            Fast
          </button>
          {p.fast ? (
            <button
              type="button"
              aria-pressed={p.smooth}
              className={`shrink-0 rounded px-1.5 py-0.5 text-[11.5px] ${p.smooth ? 'bg-gold/15 text-gold' : 'text-mist hover:bg-swell'}`}
              title="Smooth: grow the profile bar by bar while playing (off = whole periods)"
              onClick={guard(p.onSmooth)}
            >
              Smooth
            </button>
          ) : (
            <span className="shrink-0 text-[11px] text-mist">Moves one minute at a time</span>
          )}
        </div>
      </HelpCard>
    </div>
  );
}
