// The layers a workstation mounts over its frame: the command palette, the Morning Brief, the
// drawing editor, the Connections dialog and the welcome tour.
import { useEffect, useRef, useState } from 'react';
import { KEYS } from '../../state/keys';
import { getText } from '../../state/storage';
import type { FeedPhase } from '../header/FeedMenu';
import type { FeedId } from '../settings';
import { CommandPalette } from '../palette/CommandPalette';
import {
  BriefDialog,
  DrawingEditorPopover,
  type DrawingEditorPopoverProps,
  type MorningBrief,
  type PaletteCommand,
} from './placeholders';
import { markToured, WelcomeTour } from './WelcomeTour';

export type DrawingEdit = Pick<DrawingEditorPopoverProps, 'drawing' | 'position'>;
export type DrawingOps = Pick<DrawingEditorPopoverProps, 'onUpdate' | 'onRemove' | 'onRemoveAll'>;

export interface WorkstationOverlaysProps {
  isSample: boolean;
  palette: { open: boolean; onClose: () => void; commands: readonly PaletteCommand[] };
  brief: {
    open: boolean;
    onClose: () => void;
    brief: MorningBrief | null;
    onArmScenario: (prefill: unknown, rowText: string) => void;
  };
  editor: DrawingEdit | null;
  drawingOps: DrawingOps;
  onCloseEditor: () => void;
  feedPhases: Readonly<Partial<Record<FeedId, FeedPhase>>>;
  /** The tour's action starts a Session Debrief. */
  onStartDebrief: () => void;
  /** Bumped to take the tour again from its first step. */
  tourSignal?: number;
}

/** The first step of the tour while it has never been taken in this browser, else hidden. */
export function firstTourStep(): number | null {
  return getText(KEYS.toured) === null ? 0 : null;
}

export function WorkstationOverlays(p: WorkstationOverlaysProps) {
  const [tourStep, setTourStep] = useState(firstTourStep);
  const lastTour = useRef(p.tourSignal);
  useEffect(() => {
    if (p.tourSignal === lastTour.current) return;
    lastTour.current = p.tourSignal;
    setTourStep(0);
  }, [p.tourSignal]);
  const endTour = () => {
    setTourStep(null);
    markToured();
  };
  return (
    <>
      <CommandPalette open={p.palette.open} onClose={p.palette.onClose} commands={p.palette.commands} />
      <BriefDialog
        open={p.brief.open}
        onClose={p.brief.onClose}
        brief={p.brief.brief}
        onArmScenario={p.brief.onArmScenario}
      />
      {p.editor && (
        <DrawingEditorPopover
          drawing={p.editor.drawing}
          position={p.editor.position}
          onUpdate={p.drawingOps.onUpdate}
          onRemove={p.drawingOps.onRemove}
          onRemoveAll={p.drawingOps.onRemoveAll}
          onClose={p.onCloseEditor}
        />
      )}
      <WelcomeTour
        step={tourStep}
        isSample={p.isSample}
        onNext={() => setTourStep((s) => (s === null ? null : s + 1))}
        onDone={endTour}
        onAction={() => {
          endTour();
          p.onStartDebrief();
        }}
      />
    </>
  );
}
