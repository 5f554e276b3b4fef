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

export * from './config';
export * from './screen';
export * from './vwap';
export * from './labels';
export * from './valueArea';
export * from './volumeNodes';
export * from './pocMigration';
export { buildZevirov } from './cellPass';
export * from './cache';
