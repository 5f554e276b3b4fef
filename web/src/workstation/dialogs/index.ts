export { AboutDialog } from './AboutDialog';
export { ChartPicker } from './ChartPicker';
export { SettingsDialog } from './SettingsDialog';
export { TermsDialog } from './TermsDialog';
export { UpdateDialog } from './UpdateDialog';
export { WhatsNewDialog } from './WhatsNewDialog';
