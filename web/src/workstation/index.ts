// The chart workstation: its settings, layout memory, start, menu commands and the view itself.
export * from './constants';
export * from './settings';
export * from './zones';
export * from './reading';
export * from './dataSets';
export * from './layout';
export * from './start';
export * from './menu';
export * from './startChecks';
export * from './newChart';
export { normalizeSetStyle, normalizeRefAlerts, REF_ALERT_KINDS, type RefAlertConfig } from './setStyle';
export { Workstation, type WorkstationProps } from './Workstation';
