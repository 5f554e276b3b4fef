// Chart windows: window "main" comes from the shell, the page opens "chart-2" to "chart-5" itself
// and, in window "main", reopens the ones that were open last time.
import { inShell } from '../../native/bridge';
import { openWindow, windowLabels } from '../../native/window';
import {
  KEYS,
  bootKey,
  encodeBootHandoff,
  readStored,
  setText,
  writeStored,
  type HandoffSource,
} from '../../state';

export const CHART_LABELS: readonly string[] = ['chart-2', 'chart-3', 'chart-4', 'chart-5'];
export const WINDOW_CHECK_MS = 3000;

const WINDOW_TITLE = 'DevuverUziz';
const WINDOW_WIDTH = 1280;
const WINDOW_HEIGHT = 820;

export interface ChartHandoff {
  root: string;
  fillDays: number | null;
  source?: HandoffSource;
}

export interface ChartWindowOptions {
  grid?: boolean;
}

/** The first chart label no open window uses, or null when all four are taken. */
export function firstFreeChartLabel(open: readonly string[]): string | null {
  return CHART_LABELS.find((l) => !open.includes(l)) ?? null;
}

async function openLabels(): Promise<string[]> {
  try {
    return await windowLabels();
  } catch {
    return [];
  }
}

/**
 * Opens a chart window (a grid with `grid`). Answers the label used, null when no label is free,
 * or "tab" outside the shell, where the page opens itself in a new browser tab.
 */
export async function openChartWindow(
  label?: string,
  handoff?: ChartHandoff,
  options: ChartWindowOptions = {},
): Promise<string | null> {
  const page = options.grid ? 'index.html?view=grid' : 'index.html';
  if (!inShell()) {
    const own = `${location.origin}${location.pathname}${options.grid ? '?view=grid' : ''}`;
    window.open(own, '_blank');
    return 'tab';
  }
  const open = await openLabels();
  let target: string;
  if (label !== undefined) {
    if (open.includes(label)) return label;
    target = label;
  } else {
    const free = firstFreeChartLabel(open);
    if (free === null) return null;
    target = free;
  }
  if (handoff) {
    // A hand-off that storage refuses is dropped; the window still opens.
    setText(bootKey(target), encodeBootHandoff(handoff.root, handoff.fillDays, Date.now(), handoff.source));
  }
  try {
    await openWindow({
      label: target,
      url: page,
      title: WINDOW_TITLE,
      width: WINDOW_WIDTH,
      height: WINDOW_HEIGHT,
    });
  } catch (e) {
    console.error('Chart window error:', e instanceof Error ? e.message : e);
  }
  return target;
}

/** The chart labels listed under "tp:open-windows" (absent or unreadable: none). */
export function readOpenWindows(): string[] {
  const raw = readStored(KEYS.openWindows);
  if (!Array.isArray(raw)) return [];
  return raw.filter((l): l is string => typeof l === 'string' && CHART_LABELS.includes(l));
}

/** Reopens, one at a time and in list order, the listed chart windows that are not open. */
export async function reopenChartWindows(stopped: () => boolean = () => false): Promise<void> {
  for (const label of readOpenWindows()) {
    if (stopped()) return;
    await openChartWindow(label);
  }
}

/**
 * Reopens the listed windows, then every 3 s stores the open chart labels when they changed
 * since the last write. Answers the function that stops the check. Window "main" only.
 */
export function startWindowCheck(intervalMs = WINDOW_CHECK_MS): () => void {
  let stopped = false;
  let lastWritten = '';
  let timer: ReturnType<typeof setInterval> | undefined;
  let busy = false;

  const check = async () => {
    if (busy) return;
    busy = true;
    try {
      const open = await openLabels();
      if (stopped) return;
      const list = CHART_LABELS.filter((l) => open.includes(l));
      const text = list.join(',');
      if (text !== lastWritten && writeStored(KEYS.openWindows, list)) lastWritten = text;
    } finally {
      busy = false;
    }
  };

  void (async () => {
    // A start that is stopped at once (a remount) must not race the next one to the same labels.
    await Promise.resolve();
    try {
      await reopenChartWindows(() => stopped);
    } catch (e) {
      console.error('Chart window error:', e instanceof Error ? e.message : e);
    }
    if (!stopped) timer = setInterval(() => void check(), intervalMs);
  })();

  return () => {
    stopped = true;
    if (timer !== undefined) clearInterval(timer);
  };
}
