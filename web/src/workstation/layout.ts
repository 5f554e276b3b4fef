// The layout record that workspaces and the per-root memory carry, and the bookkeeping of when
// settings and memory are written.
import { stripSymbolPrefs, symbolPrefsKey } from '../state/keys';
import { readStored, writeStored } from '../state/storage';
import { restartWithLook } from '../state/workspaces';
import { memoryRootOf } from './dataSets';
import {
  LAYOUT_SETTINGS_KEYS,
  normalizeLook,
  normalizeZevirovSets,
  readSettings,
  readSymbolMemory,
  type SymbolMemory,
  type WorkstationSettings,
} from './settings';

/** Layout parts that live beside the settings record (drawings and the anchored VWAP). */
export interface LayoutExtras {
  vwapAnchored: boolean;
  vwapAnchorPeriod: number;
  drawings: unknown[];
  cameraDrawings: unknown[];
  manualLines: unknown[];
  manualZones: unknown[];
}

export const NO_LAYOUT_EXTRAS: Readonly<LayoutExtras> = Object.freeze({
  vwapAnchored: false,
  vwapAnchorPeriod: 1,
  drawings: [],
  cameraDrawings: [],
  manualLines: [],
  manualZones: [],
});

const EXTRA_LISTS = ['drawings', 'cameraDrawings', 'manualLines', 'manualZones'] as const;
const THEMES = ['dark', 'calm', 'cb'];

export type LayoutRecord = Record<string, unknown>;

/** The layout of an instance for workspaces and symbol memory. */
export function captureLayout(s: WorkstationSettings, extras: LayoutExtras): LayoutRecord {
  const out: LayoutRecord = { theme: s.themeName };
  for (const k of LAYOUT_SETTINGS_KEYS) out[k] = s[k];
  out.vwapAnchored = extras.vwapAnchored;
  out.vwapAnchorPeriod = extras.vwapAnchorPeriod;
  out.timezone = s.timezone;
  for (const k of EXTRA_LISTS) out[k] = extras[k];
  return out;
}

/**
 * A layout laid over the current state: its theme always (dark when it has none), every other
 * key it carries, the rest kept as they are.
 */
export function applyLayout(
  s: WorkstationSettings,
  extras: LayoutExtras,
  record: LayoutRecord,
): { settings: WorkstationSettings; extras: LayoutExtras } {
  const theme = typeof record.theme === 'string' && THEMES.includes(record.theme) ? record.theme : 'dark';
  const layout = readSymbolMemory(record) ?? {};
  // Reading the present keys through the settings reader validates them the same way.
  const picked: Record<string, unknown> = { ...s, themeName: theme };
  for (const [k, v] of Object.entries(layout)) {
    if (k !== 'vwapAnchored' && k !== 'vwapAnchorPeriod') picked[k] = v;
  }
  if (typeof record.timezone === 'string') picked.timezone = record.timezone;
  const settings = { ...s, ...pickValid(picked, s) };
  if (layout.zevirovSets) settings.zevirovSets = normalizeZevirovSets(layout.zevirovSets);
  const next: LayoutExtras = { ...extras };
  if (typeof layout.vwapAnchored === 'boolean') next.vwapAnchored = layout.vwapAnchored;
  if (typeof layout.vwapAnchorPeriod === 'number') next.vwapAnchorPeriod = layout.vwapAnchorPeriod;
  for (const k of EXTRA_LISTS) if (Array.isArray(record[k])) next[k] = record[k] as unknown[];
  return { settings, extras: next };
}

// The settings reader fills what is missing with absent values; keep the current ones instead.
function pickValid(
  picked: Record<string, unknown>,
  current: WorkstationSettings,
): Partial<WorkstationSettings> {
  const read = readSettings(picked) as unknown as Record<string, unknown>;
  const out: Record<string, unknown> = {};
  for (const k of ['themeName', 'timezone', ...LAYOUT_SETTINGS_KEYS]) {
    out[k] = k in picked ? read[k] : (current as unknown as Record<string, unknown>)[k];
  }
  return out as Partial<WorkstationSettings>;
}

/** A root's memory laid over the current state with the theme and display zone kept. */
export function applySymbolMemory(
  s: WorkstationSettings,
  extras: LayoutExtras,
  memory: SymbolMemory,
): { settings: WorkstationSettings; extras: LayoutExtras } {
  return applyLayout(s, extras, { ...memory, theme: s.themeName, timezone: s.timezone });
}

export function readRootMemory(root: string): SymbolMemory | null {
  return readSymbolMemory(readStored(symbolPrefsKey(root)));
}

/**
 * When the settings and the root memory of one instance are written. The instance calls
 * `restore` and then `write` after each render (in that order), with what changed.
 */
export class LayoutKeeper {
  private lastRoot: string | null = null;
  /** The settings a root memory was laid over; a write of these still holds the layout before it. */
  private appliedOver: WorkstationSettings | null = null;
  private restarting = false;
  private pending: { look: Record<string, unknown>; name: string } | null = null;

  constructor(readonly prefsKey: string) {}

  /**
   * The memory to apply after the charted root changed; null when none applies. `current` is
   * the settings the memory will be laid over.
   */
  restore(symbolKey: string, symbolMemoryOn: boolean, current: WorkstationSettings): SymbolMemory | null {
    const root = memoryRootOf(symbolKey);
    if (root === this.lastRoot) return null;
    this.lastRoot = root;
    if (!symbolMemoryOn) return null;
    const memory = readRootMemory(root);
    if (memory) this.appliedOver = current;
    return memory;
  }

  /**
   * Stores the settings, and the layout as the root's memory. A write of the settings the memory
   * was just laid over (the step that switched roots) leaves the memory alone: it holds the layout
   * of the root before. The first write with the memory applied stores it back, with whatever was
   * changed since, also when a delayed write takes both at once.
   */
  write(settings: WorkstationSettings, symbolKey: string, capture: () => LayoutRecord): void {
    if (this.restarting) return;
    writeStored(this.prefsKey, settings);
    if (this.appliedOver) {
      if (settings === this.appliedOver) return;
      this.appliedOver = null;
    }
    if (settings.symbolMemoryOn)
      writeStored(symbolPrefsKey(memoryRootOf(symbolKey)), stripSymbolPrefs(capture()));
  }

  /** Holds a workspace look for the next render; from now on nothing is written. */
  requestRestart(look: Record<string, unknown>, name: string): void {
    this.restarting = true;
    this.pending = { look, name };
  }

  /**
   * Ends the instance with the held look: stored over the prefs record, then the page reloaded.
   * With `rootMemory` (symbol memory on), the loaded layout also becomes the charted root's memory:
   * the reloaded page restores that memory first and would otherwise lay the layout from before the
   * load back over the workspace.
   */
  runPendingRestart(reload?: () => void, rootMemory?: { symbolKey: string; layout: LayoutRecord }): void {
    const p = this.pending;
    if (!p) return;
    this.pending = null;
    if (rootMemory)
      writeStored(symbolPrefsKey(memoryRootOf(rootMemory.symbolKey)), stripSymbolPrefs(rootMemory.layout));
    restartWithLook(this.prefsKey, normalizeLook(p.look), p.name, reload);
  }

  /** Nothing more is written: the page is about to reload over a record written elsewhere. */
  hold(): void {
    this.restarting = true;
  }

  get blocked(): boolean {
    return this.restarting;
  }
}
