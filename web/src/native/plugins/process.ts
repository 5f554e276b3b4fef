import { invoke } from '../bridge';
import { requireShell } from './desktopOnly';

/** Ends the app through its normal exit (the shell's clean-up runs) and starts it again. */
export async function restart(): Promise<void> {
  requireShell('Restarting');
  await invoke<null>('plugin:process|restart');
}

/** Ends the app with `code` after the shell's clean-up. */
export async function exit(code = 0): Promise<void> {
  requireShell('Quitting');
  await invoke<null>('plugin:process|exit', { code });
}
