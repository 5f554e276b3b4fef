// The per-symbol stores of user lines and zones ("refs:") and of held levels ("held:").
import { decodeStored, getText, isPlainObject } from '../../state/storage';
import { renameVirgin } from './held';
import { CUSTOM_COLOR, type HeldLevel, type UserLine, type UserZone } from './types';

export const refsKey = (sym: string) => `refs:${sym}`;
export const heldKey = (sym: string) => `held:${sym}`;

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const text = (v: unknown, fallback: string) => (typeof v === 'string' ? v : fallback);

function lineOf(v: unknown): UserLine | null {
  if (!isPlainObject(v) || !finite(v.price)) return null;
  const l: UserLine = {
    id: text(v.id, `m:${Date.now()}`),
    price: v.price,
    label: text(v.label, 'Line'),
    color: text(v.color, CUSTOM_COLOR),
    style: v.style === 'dashed' ? 'dashed' : 'solid',
    source: 'manual',
    kind: 'custom',
    createdAt: finite(v.createdAt) ? v.createdAt : 0,
  };
  if (typeof v.note === 'string' && v.note.trim() !== '') l.note = v.note;
  if (v.scope === 'both') l.scope = 'both';
  return l;
}

function zoneOf(v: unknown): UserZone | null {
  if (!isPlainObject(v) || !finite(v.top) || !finite(v.bottom)) return null;
  const z: UserZone = {
    id: text(v.id, `z:${Date.now()}`),
    top: v.top,
    bottom: v.bottom,
    label: text(v.label, 'Zone'),
    color: text(v.color, CUSTOM_COLOR),
    source: 'manual',
  };
  if (typeof v.note === 'string' && v.note.trim() !== '') z.note = v.note;
  return z;
}

/** Lines and zones of a symbol; an older plain array is lines only, anything odd is nothing. */
export function readRefs(sym: string): { lines: UserLine[]; zones: UserZone[] } {
  const v = decodeStored(getText(refsKey(sym)));
  const lines = Array.isArray(v) ? v : isPlainObject(v) && Array.isArray(v.lines) ? v.lines : [];
  const zones = isPlainObject(v) && Array.isArray(v.zones) ? v.zones : [];
  return {
    lines: lines.map(lineOf).filter((l): l is UserLine => l !== null),
    zones: zones.map(zoneOf).filter((z): z is UserZone => z !== null),
  };
}

export function readHeld(sym: string): HeldLevel[] {
  const v = decodeStored(getText(heldKey(sym)));
  if (!Array.isArray(v)) return [];
  const out = v.filter(
    (h): h is HeldLevel =>
      isPlainObject(h) && typeof h.key === 'string' && finite(h.anchor) && typeof h.label === 'string',
  );
  return renameVirgin(out);
}
