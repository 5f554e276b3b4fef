export * from './registry';
export { pickerRows, onlyAllMatches, rowCode, type PickerRow } from './pickerRows';
export { SymbolPicker, type SymbolPickerProps } from './SymbolPicker';
