export {
  CHART_LABELS,
  WINDOW_CHECK_MS,
  firstFreeChartLabel,
  openChartWindow,
  readOpenWindows,
  reopenChartWindows,
  startWindowCheck,
  type ChartHandoff,
  type ChartWindowOptions,
} from './windows';
export { useWindowCheck } from './useWindowCheck';
