// The wrappers of the page, outermost first. Those whose own areas are not built yet pass their
// content through unchanged until they land.
import { useEffect, type ReactNode } from 'react';
import { useMenuHandlers } from '../menu';
import { sayNotBuilt } from '../ui';
import { startFeedStore } from '../../data/feedStore';
import { windowLabel } from '../../native/bridge';
import { Workstation } from '../../workstation';
import { CsvImportProgress } from '../../workstation/csvImport';
import { WindowConnections } from '../../feeds/ConnectionsDialog';
import { WindowErrorBoundary } from './WindowErrorBoundary';

type Wrapper = { children?: ReactNode };

/** Shows the crash screen for a failure below it. Pass-through for now. */
export function CrashBoundary({ children }: Wrapper) {
  return <>{children}</>;
}

/** Shows nothing else until the agreement is accepted. Pass-through for now. */
export function AgreementGate({ children }: Wrapper) {
  return <>{children}</>;
}

export { ConnectGate } from '../../feeds/ConnectGate';

/**
 * The window's tabs; until chart and grid tabs land, one chart workstation named by the window's
 * label. A chart that fails to draw shows its error and a way out instead of an empty window.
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
      <WindowErrorBoundary instance={label}>
        <Workstation instance={label} active />
      </WindowErrorBoundary>
      <CsvImportProgress />
      <WindowConnections />
    </>
  );
}
