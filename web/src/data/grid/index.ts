// The grid's data: one hub per feed shared by every cell, the cache writers, stored history
// across rolls, the one-time fills, daily series, timeframes, CSV files and the status words.
export { FeedHub, type FeedHubConfig, type HubId, type HubState, type HubStatus } from './hub';
export {
  cellSeries,
  cellStatus,
  createGridHubs,
  ensureHubWiring,
  gridHubs,
  wireHubs,
  type CellSeriesHandle,
  type GridHubs,
} from './hubs';
export { BarFlushQueue, LiveTradeStore, type TradeStoreStats } from './writers';
export { readStoredSeries, type Shelf, type StoredSeries } from './stored';
export {
  databentoFill,
  rithmicFill,
  runDatabentoJob,
  type DatabentoJobContext,
  type DatabentoJobResult,
} from './fills';
export {
  databentoDailyNote,
  databentoDailySeries,
  databentoDailyStatus,
  ibDailySeries,
  ibDailyStatus,
  ibFirstLoad,
  ibJoinTime,
  onDatabentoDaily,
  onIbDaily,
} from './daily';
export {
  chartBarsOf,
  DEFAULT_TIMEFRAME,
  seriesForTimeframe,
  TIMEFRAMES,
  timeframeOf,
  type CellSeries,
  type IntradayResult,
  type Timeframe,
} from './timeframes';
export { cellStatusText, dailyStatusText, elapsedText, type DailyState } from './status';
export { csvFiles, loadCsvFile, onCsvFiles, removeCsvFile, type CsvFile } from './csvFiles';
