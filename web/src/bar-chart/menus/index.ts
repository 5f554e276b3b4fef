// The bar chart's cell-header controls.
export { ChartTypeMenu, type ChartTypeMenuProps } from './ChartTypeMenu';
export { ChartTypeGlyph } from './ChartTypeGlyph';
export { IndicatorManager, type IndicatorManagerProps } from './IndicatorManager';
export { LineStyleEditor, type LineStyleEditorProps } from './LineStyleEditor';
export { ChartSettingsPanel, type ChartSettingsPanelProps } from './ChartSettingsPanel';
