export { AboutDialog, aboutImages } from './AboutDialog';
export { AgreementViewer } from './AgreementViewer';
export { AGREEMENT_TEXT, AGREEMENT_VERSION, parseAgreement, type AgreementBlock } from './agreement';
export { LATEST_VERSION, RELEASES, releasesSince, type Release } from './changelog';
export { SettingsDialog } from './SettingsDialog';
export { TermsDialog } from './TermsDialog';
export { UpdateDialog, updateDateText } from './UpdateDialog';
export { WhatsNewDialog } from './WhatsNewDialog';
