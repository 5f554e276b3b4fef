import { invoke } from '../bridge';
import { requireShell } from './desktopOnly';

/** The running program's version, as the shell reports it. */
export async function getVersion(): Promise<string> {
  requireShell('The app version');
  return invoke<string>('plugin:app|version');
}
