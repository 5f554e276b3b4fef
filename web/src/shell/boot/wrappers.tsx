// The wrappers of the page, outermost first.
export { CrashBoundary } from '../crash/CrashBoundary';
export { AgreementGate } from './AgreementGate';

export { ConnectGate } from '../../feeds/ConnectGate';

export { TabHost } from '../../grid/TabHost';
