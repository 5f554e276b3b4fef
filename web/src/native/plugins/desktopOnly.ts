import { inShell } from '../bridge';

/** The rejection of a shell feature called from a plain browser. */
export class NeedsDesktopError extends Error {
  readonly feature: string;

  constructor(feature: string) {
    super(`${feature} needs the desktop app.`);
    this.name = 'NeedsDesktopError';
    this.feature = feature;
  }
}

/** Throws NeedsDesktopError unless the page runs inside the desktop shell. */
export function requireShell(feature: string): void {
  if (!inShell()) throw new NeedsDesktopError(feature);
}
