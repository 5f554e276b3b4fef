// Windows of the desktop app: the page opens its chart windows itself.
import { invoke } from './bridge';

export interface WindowOptions {
  /** "chart-2" ... "chart-5"; every label must be unique. */
  label: string;
  /** An address of the app's own pages, e.g. "index.html" or "index.html?view=grid". */
  url: string;
  title: string;
  width: number;
  height: number;
  minWidth?: number;
  minHeight?: number;
}

/** Opens a window; rejects for a taken label or an address outside the app. */
export function openWindow(options: WindowOptions): Promise<null> {
  return invoke<null>('plugin:webview|create_webview_window', { options });
}

/** Labels of the open windows. */
export function windowLabels(): Promise<string[]> {
  return invoke<string[]>('plugin:window|get_all_windows');
}

/** Closes a window (this one when no label is given). */
export function closeWindow(label?: string): Promise<null> {
  return invoke<null>('plugin:window|close', label === undefined ? {} : { label });
}

/** Sends an event to every window, or to the window labelled `target`. */
export function emitEvent(event: string, payload?: unknown, target?: string): Promise<null> {
  return target === undefined
    ? invoke<null>('plugin:event|emit', { event, payload })
    : invoke<null>('plugin:event|emit_to', { target, event, payload });
}
