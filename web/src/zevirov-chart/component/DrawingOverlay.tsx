export { DrawingOverlay, type DrawingOverlayProps } from '../drawings/DrawingOverlay';
