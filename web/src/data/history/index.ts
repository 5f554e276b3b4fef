// The history cache: the local store of bars, volume at price and per-day summaries.
export * from './historyCache';
export * from './summaries';
export * from './clearOlder';
export * from './hooks';
