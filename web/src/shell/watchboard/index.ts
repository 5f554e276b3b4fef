export { WATCH_MAX, isWatchCode, normalizeWatchSymbols, withWatchSymbol } from './watchList';
export {
  Watchboard,
  type WatchboardProps,
  type WatchChip,
  type WatchGlance,
  type WatchRow,
  type WatchTone,
} from './Watchboard';
