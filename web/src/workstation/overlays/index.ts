export {
  FILE_INPUTS,
  FRONT_MONTH_DISAGREES,
  FRONT_MONTH_QUIET,
  doctorOnHealth,
  doctorTitle,
  feedbackFeedStatus,
  frontMonthText,
  type Diagnosis,
  type DoctorKind,
  type FrontMonthLine,
  type RithmicDoctor,
} from './doctor';
export { ConnectionDoctor, type ConnectionDoctorProps } from './ConnectionDoctor';
export { HiddenFileInput } from './HiddenFileInput';
export { onOpenConnections, openConnections } from './connections';
export { useFileInputs, type FileHandlers, type FileInputKind } from './fileInputs';
export {
  BriefDialog,
  DrawingEditorPopover,
  DrawingToolbar,
  type BriefDialogProps,
  type DrawingEditorPopoverProps,
  type DrawingToolbarProps,
  type EditedDrawing,
  type MorningBrief,
  type PaletteCommand,
} from './placeholders';
export {
  TOUR_CARD_WIDTH,
  WelcomeTour,
  markToured,
  tourCardPosition,
  tourSteps,
  type TourStep,
  type WelcomeTourProps,
} from './WelcomeTour';
export {
  WorkstationOverlays,
  firstTourStep,
  type DrawingEdit,
  type DrawingOps,
  type WorkstationOverlaysProps,
} from './WorkstationOverlays';
