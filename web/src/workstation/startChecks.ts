// The checks window "main" runs when it mounts: What's New since the last version seen, and an
// offered update; plus the manual check of the menu, the update dialog's buttons, and what runs
// once the page has stayed up for a few seconds.
import { KEYS } from '../state/keys';
import { isPlainObject, readStored, removeKey, writeStored } from '../state/storage';
import { takeSettingsBackup } from './backup';
import type { Update } from '../native/plugins/updater';
import type { ToastTone } from '../shell/ui/toast';

/** How long after a mount the page counts as started. */
export const STARTED_AFTER_MS = 8000;

/** The since-version to open What's New with, or null to show nothing; records the newest. */
export function whatsNewAtStart(newest: string): { since: string } | null {
  const stored = readStored(KEYS.whatsNew);
  const seen = isPlainObject(stored) && typeof stored.seen === 'string' ? stored.seen : null;
  if (seen === newest) return null;
  writeStored(KEYS.whatsNew, { seen: newest });
  return seen === null ? null : { since: seen };
}

export interface UpdateOffer {
  version: string;
  notes: string;
  date: string | null;
  install: () => Promise<void>;
}

export function offerOf(update: Update): UpdateOffer {
  return {
    version: update.version,
    notes: typeof update.body === 'string' ? update.body.trim() : '',
    date: update.date ?? null,
    install: () => update.downloadAndInstall(),
  };
}

function skippedVersion(): string | null {
  const v = readStored(KEYS.updateSkip);
  return isPlainObject(v) && typeof v.version === 'string' ? v.version : null;
}

/** The start check: an offer unless none, the skipped one, or any failure. */
export async function updateAtStart(check: () => Promise<Update | null>): Promise<UpdateOffer | null> {
  try {
    const found = await check();
    if (!found || found.version === skippedVersion()) return null;
    return offerOf(found);
  } catch {
    return null;
  }
}

export type Toast = (text: string, tone: ToastTone) => void;

/** The menu's check: the skipped version is not consulted, and the outcome is always told. */
export async function updateOnRequest(
  check: () => Promise<Update | null>,
  toast: Toast,
): Promise<UpdateOffer | null> {
  let found: Update | null;
  try {
    found = await check();
  } catch {
    toast('Update check failed. Try again later.', 'error');
    return null;
  }
  if (!found) {
    toast('You are on the latest version.', 'success');
    return null;
  }
  return offerOf(found);
}

/** "Update now": installs then relaunches; answers false (after the toast) on failure. */
export async function installOffer(
  offer: UpdateOffer,
  relaunch: () => Promise<void>,
  toast: Toast,
): Promise<boolean> {
  try {
    await offer.install();
    await relaunch();
    return true;
  } catch {
    toast('The update could not be installed. Try again later.', 'error');
    return false;
  }
}

export function skipOffer(offer: UpdateOffer): void {
  writeStored(KEYS.updateSkip, { version: offer.version });
}

/** Eight seconds after a mount the page counts as started: the crash streak ends. */
export function clearCrashStreak(): void {
  removeKey(KEYS.crashStreak);
}

/** The automatic settings backup is taken by instance "main" of window "main" only. */
export function takesSettingsBackup(label: string, windowLabel: string): boolean {
  return label === 'main' && windowLabel === 'main';
}

/** Runs once the page has been up for `STARTED_AFTER_MS`: the streak ends, and "main" backs up. */
export function afterStarted(
  instance: { label: string; windowLabel: string },
  backup: () => Promise<unknown> = takeSettingsBackup,
): void {
  clearCrashStreak();
  if (takesSettingsBackup(instance.label, instance.windowLabel)) void backup().catch(() => {});
}
