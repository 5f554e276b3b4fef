// The profile builder: one-minute bars (optionally with volume at price) in, one
// market profile out. Everything a chart, a read or a statistic shows about a
// session's profile comes from here. Each step lives in a file of its own:
//   config.ts       defaults and the caller's keys over them
//   screen.ts       bar screening (window, bad prices, order, far jumps)
//   cellPass.ts     bars and cells onto rows and periods; the profile record
//   valueArea.ts    POC, value area, initial balance
//   volumeNodes.ts  high- and low-volume nodes
//   pocMigration.ts the developing POC
//   labels.ts       period labels
//   vwap.ts         VWAP sums of a bar
//   cache.ts        the profile cache

export {
  DEFAULT_TPO_CHARACTERS,
  DEFAULT_ZEVIROV_CONFIG,
  FALLBACK_TPO_CHARACTERS,
  resolveZevirovConfig,
} from './config';
export { barGapTicks, filterOutlierBars, isSaneBar, MAX_BAR_TICKS, type FilteredBars } from './screen';
export { vwapSumsOfBar, type BarVwapSums } from './vwap';
export { periodLabel } from './labels';
export {
  computeValueArea,
  findPoc,
  initialBalance,
  type InitialBalance,
  type ValueAreaResult,
} from './valueArea';
export { markVolumeNodes, type VolumeNodeOptions } from './volumeNodes';
export { pocMigration, type PocMigration } from './pocMigration';
export { buildZevirov } from './cellPass';
export { cachedZevirov } from './cache';
