// The bar-chart engine: chart types, viewport, transforms, appearance, layout and painters.
export * from './types';
export * from './columns';
export * from './timeMap';
export * from './viewport';
export * from './transforms';
export * from './crosshairGroups';
export * from './segments';
export * from './appearance';
export * from './axes';
export * from './layout';
export * from './panes';
export * from './indicators';
export * from './indicators/catalog';
export * from './indicators/formulas';
export * from './indicators/sessionLevels';
export { IndicatorRuns } from './indicators/runs';
export {
  paintChart,
  priceTag,
  JOIN_TEXT,
  FOOTPRINT_NOTICE,
  type PaintChartInput,
  type Timeframe,
} from './paint/paintChart';
export { PANE_NOTICE } from './paint/panes';
export { paintCrosshair, type PaintCrosshairInput, type GroupCrosshair } from './paint/crosshair';
