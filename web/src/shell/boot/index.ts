export { boot, BootTree, installPageErrorCapture } from './boot';
export { installSelectAllGuard, isEditableTarget, isSelectAll } from './selectAllGuard';
export { AgreementGate, ConnectGate, CrashBoundary, TabHost } from './wrappers';
