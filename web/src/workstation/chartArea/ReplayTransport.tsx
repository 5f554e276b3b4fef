import type { KeyboardEvent, ReactNode } from 'react';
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

function TButton({ title, onClick, children }: { title: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      className="rounded px-2 py-1 text-[13px] text-fog hover:bg-swell"
      onClick={onClick}
    >
      {children}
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
          <TButton title="Reset to open" onClick={() => seek(p.resetPosition)}>
            ⏮
          </TButton>
          <TButton title="Step back a period (Left; Shift+Left: one minute)" onClick={() => step(-1, false)}>
            ◀
          </TButton>
          <TButton title="Play / pause (P)" onClick={guard(p.onTogglePlay)}>
            {p.playing ? '⏸' : '▶'}
          </TButton>
          <TButton
            title="Step forward a period (Right; Shift+Right: one minute)"
            onClick={() => step(1, false)}
          >
            ▶
          </TButton>
          <TButton title="To end" onClick={() => seek(p.bars)}>
            ⏭
          </TButton>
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
