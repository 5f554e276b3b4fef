import { useEffect } from 'react';
import { inShell, windowLabel } from '../../native/bridge';
import { startWindowCheck } from './windows';

/**
 * Runs the window check for the life of the caller, only for instance "main" in window "main"
 * inside the shell, so that no two windows write the open-window list.
 */
export function useWindowCheck(instance: string): void {
  useEffect(() => {
    if (!inShell() || windowLabel() !== 'main' || instance !== 'main') return;
    return startWindowCheck();
  }, [instance]);
}
