import { invoke } from '../bridge';
import { requireShell } from './desktopOnly';

const FEATURE = 'Updating';

/** A newer version named by the update manifest. */
export interface Update {
  version: string;
  currentVersion: string;
  /** The manifest's release notes, as written ("" without any). */
  body: string;
  /** The manifest's publication date text, or null. */
  date: string | null;
  /** Downloads this update, verifies its signature and installs it; restart afterwards. */
  downloadAndInstall(): Promise<void>;
}

interface CheckReply {
  version: string;
  currentVersion: string;
  body: string;
  date: string | null;
}

/** Asks the update channel for a newer version; null when this one is current. */
export async function check(): Promise<Update | null> {
  requireShell(FEATURE);
  const found = await invoke<CheckReply | null>('plugin:updater|check');
  if (!found) return null;
  return { ...found, downloadAndInstall };
}

/**
 * Installs what the last `check` found. The shell refuses a package whose signature does not
 * verify against the app's key, and then leaves the installed program untouched.
 */
export async function downloadAndInstall(): Promise<void> {
  requireShell(FEATURE);
  await invoke<null>('plugin:updater|download_and_install');
}
