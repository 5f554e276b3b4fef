// The page's start, the same in every window.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { ToastStack } from '../ui';
import { installErrorCapture } from '../crash/capture';
import { installSelectAllGuard } from './selectAllGuard';
import { AgreementGate, ConnectGate, CrashBoundary, TabHost } from './wrappers';
import { loadLegacyValues } from '../../workstation/legacy';

let captureInstalled = false;

/** Page-wide capture of uncaught errors for the crash reports, installed once. */
export function installPageErrorCapture(): void {
  if (captureInstalled || typeof window === 'undefined') return;
  captureInstalled = true;
  installErrorCapture(window);
}

export function BootTree() {
  return (
    <CrashBoundary>
      <AgreementGate>
        <ToastStack>
          <ConnectGate>
            <TabHost />
          </ConnectGate>
        </ToastStack>
      </AgreementGate>
    </CrashBoundary>
  );
}

export function boot(root: HTMLElement): void {
  installPageErrorCapture();
  installSelectAllGuard();
  // What older builds left behind is read before any chart mounts; the read never fails.
  void loadLegacyValues().then(() =>
    createRoot(root).render(
      <StrictMode>
        <BootTree />
      </StrictMode>,
    ),
  );
}
