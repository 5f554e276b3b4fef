// The shell's own commands.
import { invoke } from './bridge';
import { exit } from './plugins/process';

export type LinkTarget = 'website' | 'changelog' | 'support';

/** Liveness check; answers "TovrinZevirov core online". */
export function ping(): Promise<string> {
  return invoke<string>('ping');
}

/** Opens a page of the product's web site in the user's browser. */
export function openLink(target: LinkTarget): Promise<null> {
  return invoke<null>('open_link', { target });
}

/** Ends the app with code 0; a refused or failed exit leaves the page as it is. */
export async function quitApp(): Promise<void> {
  try {
    await exit(0);
  } catch {
    // the page stays open
  }
}

/** Keeps the View menu's four check marks in step with the page. */
export function syncViewMenu(view: string, railShown: boolean, insightsOpen: boolean): Promise<null> {
  return invoke<null>('sync_view_menu', { view, railShown, insightsOpen });
}
