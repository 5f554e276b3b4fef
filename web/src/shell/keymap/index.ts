export * from './keymap';
export { KeymapEditor, KeyboardShortcutsModal, type KeymapEditorProps } from './KeymapEditor';
