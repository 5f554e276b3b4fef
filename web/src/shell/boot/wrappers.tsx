// The wrappers of the page, outermost first. Those whose own areas are not built yet pass their
// content through unchanged until they land.
import type { ReactNode } from 'react';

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

export { TabHost } from '../../grid/TabHost';
