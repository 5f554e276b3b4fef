// Interactive Brokers on the page: the client, the live tape, the session spine, the outlier
// screen, the chart's cache side and the live chart hook.
export * from './client';
export * from './tape';
export * from './spine';
export * from './outliers';
export * from './cache';
export * from './useIbChart';
