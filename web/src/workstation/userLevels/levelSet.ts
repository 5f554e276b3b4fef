// Level-set files: the user's lines and zones written to a JSON file and read back into a chart.
import { isPlainObject } from '../../state/storage';
import { CUSTOM_COLOR, MAX_FILE_LINES, MAX_FILE_ZONES, type UserLine, type UserZone } from './types';

export const LEVEL_SET_FORMAT = 'devuveruziz-levels@1';
const LABEL_MAX = 60;
const NOTE_MAX = 500;
const HEX = /^#[0-9a-fA-F]{6}$/;
const SAME = 1e-9;

export interface FileLine {
  price: number;
  label: string;
  color: string;
  style: 'solid' | 'dashed';
  note?: string;
}

export interface FileZone {
  top: number;
  bottom: number;
  label: string;
  color: string;
  note?: string;
}

export interface LevelSetFile {
  format: string;
  symbol: string;
  exportedAt: string;
  lines: FileLine[];
  zones: FileZone[];
}

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

function cleanLabel(v: unknown, fallback: string): string {
  const t = typeof v === 'string' ? v.trim().slice(0, LABEL_MAX) : '';
  return t === '' ? fallback : t;
}

function cleanNote(v: unknown): string | undefined {
  const t = typeof v === 'string' ? v.trim().slice(0, NOTE_MAX) : '';
  return t === '' ? undefined : t;
}

const cleanColor = (v: unknown) => (typeof v === 'string' && HEX.test(v) ? v : CUSTOM_COLOR);

function fileLine(l: {
  price: number;
  label?: unknown;
  color?: unknown;
  style?: unknown;
  note?: unknown;
}): FileLine {
  const out: FileLine = {
    price: l.price,
    label: cleanLabel(l.label, 'Line'),
    color: cleanColor(l.color),
    style: l.style === 'dashed' ? 'dashed' : 'solid',
  };
  const note = cleanNote(l.note);
  if (note) out.note = note;
  return out;
}

function fileZone(z: {
  top: number;
  bottom: number;
  label?: unknown;
  color?: unknown;
  note?: unknown;
}): FileZone {
  const out: FileZone = {
    top: Math.max(z.top, z.bottom),
    bottom: Math.min(z.top, z.bottom),
    label: cleanLabel(z.label, 'Zone'),
    color: cleanColor(z.color),
  };
  const note = cleanNote(z.note);
  if (note) out.note = note;
  return out;
}

export function buildLevelSet(
  symbol: string,
  lines: readonly UserLine[],
  zones: readonly UserZone[],
  now: number,
): LevelSetFile {
  return {
    format: LEVEL_SET_FORMAT,
    symbol,
    exportedAt: new Date(now).toISOString(),
    lines: lines
      .filter((l) => finite(l.price))
      .slice(0, MAX_FILE_LINES)
      .map(fileLine),
    zones: zones
      .filter((z) => finite(z.top) && finite(z.bottom))
      .slice(0, MAX_FILE_ZONES)
      .map(fileZone),
  };
}

export function levelSetFileName(symbol: string, now: number): string {
  const sym = symbol.replace(/[^A-Za-z0-9_.-]+/g, '_').slice(0, 20) || 'levels';
  return `devuveruziz-levels-${sym}-${new Date(now).toISOString().slice(0, 10)}.json`;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/**
 * The export toast counts what the file holds; whatever did not fit is named, so nobody clears
 * a chart trusting a file that lacks some of its levels.
 */
export function exportToast(file: LevelSetFile, allLines: number, allZones: number): string {
  let text = `Saved ${plural(file.lines.length, 'line')}`;
  if (file.zones.length > 0) text += ` and ${plural(file.zones.length, 'zone')}`;
  text += ' to Downloads';
  const left = allLines - file.lines.length + (allZones - file.zones.length);
  if (left > 0)
    text += ` (${left} left out: a file holds at most ${MAX_FILE_LINES} lines and ${MAX_FILE_ZONES} zones)`;
  return text;
}

export type ParsedLevelSet =
  { ok: true; lines: FileLine[]; zones: FileZone[] } | { ok: false; error: string };

export function parseLevelSet(text: string): ParsedLevelSet {
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return { ok: false, error: 'Not a readable file (invalid JSON).' };
  }
  if (!isPlainObject(v)) return { ok: false, error: 'Not a level-set file.' };
  if (v.format !== LEVEL_SET_FORMAT) return { ok: false, error: 'Not a DevuverUziz level-set file.' };
  const lines: FileLine[] = [];
  for (const e of Array.isArray(v.lines) ? v.lines : []) {
    if (lines.length >= MAX_FILE_LINES) break;
    if (isPlainObject(e) && finite(e.price) && e.price > 0) lines.push(fileLine(e as { price: number }));
  }
  const zones: FileZone[] = [];
  for (const e of Array.isArray(v.zones) ? v.zones : []) {
    if (zones.length >= MAX_FILE_ZONES) break;
    if (isPlainObject(e) && finite(e.top) && e.top > 0 && finite(e.bottom) && e.bottom > 0)
      zones.push(fileZone(e as { top: number; bottom: number }));
  }
  if (lines.length === 0 && zones.length === 0) return { ok: false, error: 'The file has no usable levels.' };
  return { ok: true, lines, zones };
}

const sameLabel = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

export interface MergedLevels {
  lines: UserLine[];
  zones: UserZone[];
  added: number;
  skipped: number;
}

export function mergeLevelSet(
  lines: readonly UserLine[],
  zones: readonly UserZone[],
  file: { lines: readonly FileLine[]; zones: readonly FileZone[] },
  now: number,
): MergedLevels {
  const outLines = [...lines];
  const outZones = [...zones];
  let n = 0;
  let added = 0;
  for (const l of file.lines) {
    const dup = outLines.some((x) => Math.abs(x.price - l.price) <= SAME && sameLabel(x.label, l.label));
    if (dup || outLines.length >= MAX_FILE_LINES) continue;
    const line: UserLine = {
      id: `m:${now}:${n++}`,
      price: l.price,
      label: l.label,
      color: l.color,
      style: l.style,
      source: 'manual',
      kind: 'custom',
      createdAt: now,
    };
    if (l.note) line.note = l.note;
    outLines.push(line);
    added++;
  }
  for (const z of file.zones) {
    const dup = outZones.some(
      (x) =>
        Math.abs(x.top - z.top) <= SAME &&
        Math.abs(x.bottom - z.bottom) <= SAME &&
        sameLabel(x.label, z.label),
    );
    if (dup || outZones.length >= MAX_FILE_ZONES) continue;
    const zone: UserZone = {
      id: `z:${now}:${n++}`,
      top: z.top,
      bottom: z.bottom,
      label: z.label,
      color: z.color,
      source: 'manual',
    };
    if (z.note) zone.note = z.note;
    outZones.push(zone);
    added++;
  }
  return { lines: outLines, zones: outZones, added, skipped: file.lines.length + file.zones.length - added };
}

export function importToast(m: Pick<MergedLevels, 'added' | 'skipped'>): {
  text: string;
  tone: 'info' | 'success';
} {
  if (m.added === 0)
    return { text: 'Nothing new: every level in the file is already on the chart', tone: 'info' };
  const base = `Imported ${plural(m.added, 'level')}`;
  return { text: m.skipped > 0 ? `${base} (${m.skipped} already present)` : base, tone: 'success' };
}
