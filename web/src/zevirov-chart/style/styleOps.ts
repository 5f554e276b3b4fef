// What the style panel's compound controls write: the paint stamp and its undo, the tier cut,
// the footprint switch, the numbers-only switch and the segment order.
import type { SetStyle } from '../display';
import { DEFAULT_OBJECT_ORDER } from '../display';
import { normaliseObjectOrder } from '../layout';
import { NEW_FOOTPRINT_COLUMN, volumeColumns } from '../volumeColumns';
import { paintFromSetColor } from '../../workstation/setStyle';

type Patch = Partial<SetStyle>;

/** The paint from the set colour (on the resolved columns) with what it overwrote in `stampUndo`. */
export function stampPatch(style: SetStyle, color: string): Patch {
  const resolved = { ...style, volumes: volumeColumns(style).map((c) => ({ ...c })) };
  const paint = paintFromSetColor(resolved, color);
  const undo: Record<string, unknown> = {};
  for (const k of Object.keys(paint))
    undo[k] = k === 'volumes' ? (style.volumes ?? null) : (style[k] ?? null);
  if (!('volumes' in undo)) undo.volumes = style.volumes ?? null;
  return { ...paint, stampUndo: undo };
}

/** Puts back what the last stamp overwrote (absent keys become absent again). */
export function undoStampPatch(style: SetStyle): Patch {
  const undo = style.stampUndo;
  if (!undo || typeof undo !== 'object') return {};
  const out: Patch = { stampUndo: undefined };
  for (const [k, v] of Object.entries(undo as Record<string, unknown>)) out[k] = v === null ? undefined : v;
  return out;
}

/** A tier field's value: whole, 0..100, and never more than 100 with the other field. */
export function tierCut(value: string | number, other: number): number {
  const n = Math.round(Number(value));
  const v = Number.isFinite(n) ? Math.max(0, Math.min(100, n)) : 0;
  return Math.min(v, Math.max(0, 100 - (Number.isFinite(other) ? other : 0)));
}

export function midShare(top: number, bottom: number): number {
  return Math.max(0, 100 - top - bottom);
}

type Column = Partial<Record<string, unknown>>;

/**
 * The style's volume entries as the editor changes them. A style without a list has the one
 * column its older keys build, so the first edit keeps everything else about that column.
 */
export function columnEntries(style: SetStyle): Column[] {
  return Array.isArray(style.volumes) && style.volumes.length > 0
    ? style.volumes.map((c) => ({ ...c }))
    : [{ ...volumeColumns({ ...style, volumes: undefined })[0] }];
}

/** Checking "Show footprint" appends a footprint column; unchecking removes every footprint column. */
export function footprintPatch(style: SetStyle, on: boolean): Patch {
  const list = columnEntries(style);
  return { volumes: on ? [...list, { ...NEW_FOOTPRINT_COLUMN }] : list.filter((c) => !c.footprint) };
}

/** A patch of one volume column by its index in `volumes`. */
export function columnPatch(style: SetStyle, index: number, patch: Column): Patch {
  const list = columnEntries(style);
  if (!list[index]) return {};
  list[index] = { ...list[index], ...patch };
  return { volumes: list };
}

/** "Numbers only" turns cell numbers from off to total; a bar layout turns numbers-only off. */
export function numbersOnlyPatch(column: Column, on: boolean): Column {
  if (!on) return { barsOff: false };
  return column.cellNumbers === 'off' || column.cellNumbers === undefined
    ? { barsOff: true, cellNumbers: 'total' }
    : { barsOff: true };
}

/** Swaps a segment with its visible neighbour inside the full order list. */
export function moveSegment(
  order: readonly unknown[] | undefined,
  visible: readonly string[],
  id: string,
  dir: -1 | 1,
): string[] {
  const full = [...normaliseObjectOrder(order ?? DEFAULT_OBJECT_ORDER)] as string[];
  const vi = visible.indexOf(id);
  const other = visible[vi + dir];
  if (vi < 0 || other === undefined) return full;
  const a = full.indexOf(id);
  const b = full.indexOf(other);
  [full[a], full[b]] = [full[b], full[a]];
  return full;
}

export const SEGMENT_LABELS: Readonly<Record<string, string>> = {
  data: 'Data numbers',
  volume: 'Volume',
  footprint: 'Footprint',
  tpo: 'TPO letters',
  cp: 'Current-period vol',
  cpdata: 'Current-period data',
  expanded: 'Expanded',
};
