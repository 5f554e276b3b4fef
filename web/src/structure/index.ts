// Intraday structure reads over plain profiles and bars, the day read and the read chips.
export * from './rows';
export * from './singles';
export * from './timeframing';
export * from './trendState';
export * from './opening';
export * from './shape';
export * from './tape';
export * from './tempo';
export * from './liquidation';
export * from './planDay';
export * from './calibration';
export * from './dayRead';
export * from './chips';
export * from './watch';
export * from './references';
export * from './lvns';
export * from './baseRates';
