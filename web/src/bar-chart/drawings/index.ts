// The bar chart's drawing engine: tool contract, registry, drawing records, validation and chrome.
export * from './contract';
export {
  drawingRegistry,
  DrawingRegistry,
  toolFor,
  anchorsOf,
  PENDING_TOOL_IDS,
  TEXT_TOOL_IDS,
  LINE_BUTTON_TOOLS,
} from './registry';
export {
  newDrawingId,
  newDrawing,
  moveDrawing,
  moveDrawingTo,
  setDrawingFlag,
  removeDrawing,
  putDrawing,
  drawingTitle,
  type ZMove,
} from './record';
export { validateDrawings } from './validate';
export { fitImageForStorage, TOO_LARGE_WARNING } from './image';
export type { Magnet } from './interaction';
export {
  DrawingToolMenu,
  menuEntryEnabled,
  unavailableText,
  type DrawingMenuCategory,
} from './ui/DrawingToolMenu';
export { DrawingStyleBar, STYLE_PALETTE } from './ui/DrawingStyleBar';
export { DrawingTree } from './ui/DrawingTree';
export { DrawingToolPicker } from './ui/DrawingToolPicker';
