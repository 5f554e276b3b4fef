// The first-run welcome tour: a card per step, pointed at the element marked with the step's
// tour anchor, or centred when it has none or the element is not on the page.
import { useEffect, useState } from 'react';
import { modifierLabel } from '../../shell/ui';
import { setText } from '../../state/storage';
import { KEYS } from '../../state/keys';

export interface TourStep {
  anchor: string | null;
  placement: 'right' | 'bottom';
  title: string;
  body: string;
  sampleTail?: string;
  action?: string;
}

const paletteKey = () => (modifierLabel() === '⌘' ? '⌘K' : 'Ctrl+K');

export function tourSteps(palette = paletteKey()): TourStep[] {
  return [
    {
      anchor: null,
      placement: 'bottom',
      title: 'Welcome to DevuverUziz',
      body: 'A fast TPO profile workstation. Here’s the 20-second tour.',
    },
    {
      anchor: 'rail',
      placement: 'right',
      title: 'Controls, grouped',
      body: 'The left rail is organised into Chart · Style · Tools · Data. Collapse it with [ to focus on the chart.',
    },
    {
      anchor: 'tools',
      placement: 'right',
      title: 'Draw on the chart',
      body: 'Pick a category here for trend lines, shapes, long/short positions, notes and more. Manage them under Tools.',
    },
    {
      anchor: 'insights',
      placement: 'bottom',
      title: 'The Daro’d Ozev reads the day',
      body: 'The right panel reads the day: the day type, the directional read, the key levels, and an if/then plan. Educational, not advice.',
    },
    {
      anchor: null,
      placement: 'bottom',
      title: 'Debrief a session',
      body: 'After a close, the Debrief picks the moments that mattered, shows only what was knowable at each one, and takes your read before the reveal.',
      sampleTail: 'It runs on the sample day right now.',
      action: 'Try a debrief',
    },
    {
      anchor: 'data',
      placement: 'right',
      title: 'Connect your data',
      body: 'You are on sample data. Connect Interactive Brokers, Databento, or a CSV in the Data tab when you are ready.',
    },
    {
      anchor: 'command',
      placement: 'bottom',
      title: 'Move fast',
      body: `Press ${palette} for the command palette and ? for every shortcut.`,
    },
  ];
}

export const TOUR_CARD_WIDTH = 288;
const EDGE = 12;

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Where the card sits: beside or below its anchor, else centred; always inside the window. */
export function tourCardPosition(
  anchor: Box | null,
  placement: 'right' | 'bottom',
  win: { width: number; height: number },
): { left: number; top: number } {
  if (!anchor) return { left: win.width / 2 - TOUR_CARD_WIDTH / 2, top: win.height / 2 - 80 };
  const left = placement === 'bottom' ? anchor.left : anchor.right + EDGE;
  const top = placement === 'bottom' ? anchor.bottom + EDGE : anchor.top;
  return {
    left: Math.max(EDGE, Math.min(left, win.width - TOUR_CARD_WIDTH - EDGE)),
    top: Math.max(EDGE, Math.min(top, win.height - 200)),
  };
}

/** Ends the tour for good, in every window. */
export function markToured(): void {
  setText(KEYS.toured, '1');
}

export interface WelcomeTourProps {
  /** The step shown, or null while the tour is hidden. */
  step: number | null;
  isSample: boolean;
  onNext: () => void;
  onDone: () => void;
  onAction: () => void;
}

/** Four panels that dim everything but the anchor. */
function dimPanels(b: Box): { left: number; top: number; width: number | string; height: number | string }[] {
  const h = b.bottom - b.top;
  return [
    { left: 0, top: 0, width: '100%', height: b.top },
    { left: 0, top: b.bottom, width: '100%', height: `calc(100% - ${b.bottom}px)` },
    { left: 0, top: b.top, width: b.left, height: h },
    { left: b.right, top: b.top, width: `calc(100% - ${b.right}px)`, height: h },
  ];
}

function anchorBox(anchor: string | null): Box | null {
  if (!anchor) return null;
  const el = document.querySelector(`[data-tour="${anchor}"]`);
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return r.width === 0 && r.height === 0
    ? null
    : { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
}

export function WelcomeTour({ step, isSample, onNext, onDone, onAction }: WelcomeTourProps) {
  const [, setResized] = useState(0);
  useEffect(() => {
    if (step === null) return;
    const onResize = () => setResized((n) => n + 1);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [step]);

  const steps = tourSteps();
  if (step === null || step < 0 || step >= steps.length) return null;
  const s = steps[step];
  const last = step === steps.length - 1;
  const box = anchorBox(s.anchor);
  const pos = tourCardPosition(box, s.placement, { width: window.innerWidth, height: window.innerHeight });

  return (
    <div className="fixed inset-0 z-[90] pointer-events-none" data-testid="welcome-tour">
      {box ? (
        <>
          {dimPanels(box).map((r, i) => (
            <div key={i} className="pointer-events-auto absolute bg-abyss/75" style={r} />
          ))}
          <div
            className="absolute rounded-md ring-[3px] ring-gold"
            style={{
              left: box.left - 3,
              top: box.top - 3,
              width: box.right - box.left + 6,
              height: box.bottom - box.top + 6,
            }}
          />
        </>
      ) : (
        <div className="pointer-events-auto absolute inset-0 bg-abyss/75 backdrop-blur-sm" />
      )}
      <div
        role="dialog"
        aria-label={s.title}
        className="pointer-events-auto absolute rounded-lg border border-swell bg-deck p-4 text-[12.5px] text-fog shadow-2xl"
        style={{ left: pos.left, top: pos.top, width: TOUR_CARD_WIDTH }}
      >
        <div className="text-[14px] font-semibold text-gold">{s.title}</div>
        <p className="mt-1.5 text-fog">
          {s.body}
          {isSample && s.sampleTail ? ` ${s.sampleTail}` : ''}
        </p>
        <div className="mt-3 flex items-center gap-2">
          <span className="flex gap-1" aria-hidden="true">
            {steps.map((_, i) => (
              <span key={i} className={`h-1.5 w-1.5 rounded-full ${i === step ? 'bg-gold' : 'bg-swell'}`} />
            ))}
          </span>
          <span className="min-w-0 flex-1" />
          <button type="button" className="text-mist hover:text-fog" onClick={onDone}>
            Skip
          </button>
          {s.action && (
            <button
              type="button"
              className="whitespace-nowrap rounded-md border border-gold px-2 py-1 text-gold hover:bg-gold/10"
              onClick={onAction}
            >
              {s.action}
            </button>
          )}
          <button
            type="button"
            className="whitespace-nowrap rounded-md bg-gold px-2.5 py-1 font-semibold text-abyss hover:bg-brass"
            onClick={last ? onDone : onNext}
          >
            {last ? 'Got it' : 'Next'}
          </button>
        </div>
      </div>
    </div>
  );
}
