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
export {
  normalizeSetStyle,
  normalizeRefAlerts,
  paintFromSetColor,
  setColorTiers,
  REF_ALERT_KINDS,
  type ColorTiers,
  type RefAlertConfig,
} from './setStyle';
export {
  ibAutoConnect,
  legacyChartFeed,
  legacyValues,
  loadLegacyValues,
  RITHMIC_UI,
  type LegacyValues,
} from './legacy';
export { takeSettingsBackup, settingsPayload, BACKUPS_KEPT } from './backup';
export * from './caches';
export { Workstation, type WorkstationProps } from './Workstation';
