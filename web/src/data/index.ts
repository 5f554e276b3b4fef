// The market-data layer: instruments, rolls, sample and CSV bars, and the chart data sources.
export * from './catalog';
export * from './rolls';
export * from './symbols';
export * from './csv';
export * from './sample';
export * from './sources';
export * from './grid';
