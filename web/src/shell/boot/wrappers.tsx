// The wrappers of the page, outermost first.
import { useEffect } from 'react';
import { useMenuHandlers } from '../menu';
import { sayNotBuilt } from '../ui';
import { startFeedStore } from '../../data/feedStore';
import { windowLabel } from '../../native/bridge';
import { Workstation } from '../../workstation';
import { CsvImportProgress } from '../../workstation/csvImport';
import { WindowConnections } from '../../feeds/ConnectionsDialog';

export { CrashBoundary } from '../crash/CrashBoundary';
export { AgreementGate } from './AgreementGate';

export { ConnectGate } from '../../feeds/ConnectGate';

/**
 * The window's tabs; until chart and grid tabs land, one chart workstation named by the window's
 * label. A chart that fails to draw leaves the crash screen of the page around it.
 */
export function TabHost() {
  const label = windowLabel();
  // The window's feed state lives as long as the window: started once, here.
  useEffect(() => void startFeedStore(), []);
  useMenuHandlers({
    'new-grid-window': () => sayNotBuilt('New Grid Window'),
    'new-grid-tab': () => sayNotBuilt('New Grid Tab'),
  });
  return (
    <>
      <Workstation instance={label} active />
      <CsvImportProgress />
      <WindowConnections />
    </>
  );
}
