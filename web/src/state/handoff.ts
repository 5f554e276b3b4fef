// The record a window leaves for a window it opens: which root to show and how much history to
// fill. It is read once at start; anything stale or malformed is ignored as a whole.
import { isPlainObject } from './storage';

export type HandoffSource = 'databento' | 'rithmic' | 'ib';

export interface BootHandoff {
  root: string;
  fillDays: number | null;
  at: number;
  source?: HandoffSource;
  restore?: true;
}

const MAX_AGE_MS = 180_000;
const MAX_AHEAD_MS = 60_000;
const MAX_FILL_DAYS = 400;
const SOURCES: readonly string[] = ['databento', 'rithmic', 'ib'];

export function encodeBootHandoff(
  root: string,
  fillDays: number | null,
  at: number,
  source?: HandoffSource,
  restore?: boolean,
): string {
  const rec: Record<string, unknown> = { root, fillDays, at };
  if (source !== undefined) rec.source = source;
  if (restore === true) rec.restore = true;
  return JSON.stringify(rec);
}

export function readBootHandoff(text: string | null | undefined, now: number): BootHandoff | null {
  if (!text) return null;
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isPlainObject(raw)) return null;
  const { root: rawRoot, at, fillDays: rawFill, source, restore } = raw;
  if (typeof rawRoot !== 'string' || typeof at !== 'number') return null;
  if (rawFill !== null && typeof rawFill !== 'number') return null;
  const root = rawRoot.trim().toUpperCase();
  if (root.length === 0 || root.length > 8) return null;
  if (!Number.isFinite(at) || now - at > MAX_AGE_MS || at - now > MAX_AHEAD_MS) return null;
  const fillDays = rawFill === null ? null : Math.min(MAX_FILL_DAYS, Math.max(0, Math.floor(rawFill)));
  if (source !== undefined && (typeof source !== 'string' || !SOURCES.includes(source))) return null;
  const out: BootHandoff = { root, fillDays, at };
  if (source !== undefined) out.source = source as HandoffSource;
  if (restore === true) out.restore = true;
  return out;
}
