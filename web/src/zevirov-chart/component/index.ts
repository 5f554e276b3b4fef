// The interactive profile chart and the conversions its hosts use.
export { ZevirovChart, type ZevirovChartProps, type ContextAt } from './ZevirovChart';
export { DrawingOverlay, type DrawingOverlayProps } from './DrawingOverlay';
export { nearestHline, type ChartLevelDrawing, type ChartReference } from './hover';
export type { SimpleReference } from './simpleView';
export { chartPxp, columnAt, contentX, priceAtY, spanAt, yOfPrice, type CameraCommand } from './view';
