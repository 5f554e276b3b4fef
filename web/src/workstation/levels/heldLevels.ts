// Generated reference levels kept as standing lines after the session that made them scrolls out
// of the loaded days, until a later session trades through them.
import { useEffect, useMemo, useRef } from 'react';
import type { Bar } from '../../zevirov/types';
import { updateHeldLevels, type SessionRange } from '../userLevels/held';
import type { HeldLevel, HeldSide } from '../userLevels/types';
import type { ViewDayGroup } from '../viewProfiles';
import type { SweepLevel } from '../alerts/sweeps';
import { originTs, type ReferenceRecord } from './overlays';

const SIDES = new Set<string>(['high', 'low', 'vpoc', 'spUp', 'spDown', 'gapUp', 'gapDown', 'lvn']);

/** The records that can be held (a known side and a finite price). */
export function heldOfRecords(records: readonly ReferenceRecord[]): HeldLevel[] {
  const out: HeldLevel[] = [];
  for (const r of records) {
    if (!SIDES.has(r.side) || !Number.isFinite(r.anchor)) continue;
    out.push({
      key: r.key,
      kind: r.kind,
      side: r.side as HeldSide,
      anchor: r.anchor,
      letter: r.letter,
      originTs: r.originTs,
      label: r.label,
      textColor: r.textColor,
      lineColor: r.lineColor,
    });
  }
  return out;
}

const ranges = new WeakMap<readonly Bar[], { high: number; low: number }>();

/** Each loaded day's high and low over its bars, stamped like the records it makes. */
export function sessionRanges(groups: readonly ViewDayGroup[]): SessionRange[] {
  const out: SessionRange[] = [];
  for (const g of groups) {
    let r = ranges.get(g.bars);
    if (!r) {
      let high = -Infinity;
      let low = Infinity;
      for (const b of g.bars) {
        if (Number.isFinite(b.high) && b.high > high) high = b.high;
        if (Number.isFinite(b.low) && b.low < low) low = b.low;
      }
      r = { high, low };
      ranges.set(g.bars, r);
    }
    const start = originTs(g.date);
    if (Number.isFinite(start) && r.high >= r.low) out.push({ start, ...r });
  }
  return out;
}

export interface HeldLine {
  id: string;
  price: number;
  color: string;
  textColor: string;
  style: 'solid';
  label: string;
  full: true;
  width: number;
}

/** Held levels that are not generated now, as full-width lines in their own colours. */
export function heldLines(held: readonly HeldLevel[], records: readonly ReferenceRecord[]): HeldLine[] {
  const current = new Set(records.map((r) => r.key));
  return held
    .filter((h) => !current.has(h.key) && Number.isFinite(h.anchor))
    .map((h) => ({
      id: `held:${h.key}`,
      price: h.anchor,
      color: h.lineColor,
      textColor: h.textColor,
      style: 'solid',
      label: h.label,
      full: true,
      width: 1,
    }));
}

/**
 * The held levels the reference sweep watches besides the chart's own levels: none while holding
 * is off, and only those the chart no longer generates, so one level never fires twice.
 */
export function heldSweepLevels(
  held: readonly HeldLevel[],
  on: boolean,
  watched: readonly Pick<SweepLevel, 'key'>[],
): SweepLevel[] {
  if (!on || held.length === 0) return [];
  const keys = new Set(watched.map((w) => w.key));
  return held
    .filter((h) => !keys.has(h.key))
    .map((h) => ({ key: `held:${h.key}`, kind: h.kind, price: h.anchor, label: h.label }));
}

const sameList = (a: readonly HeldLevel[], b: readonly HeldLevel[]) =>
  a.length === b.length && a.every((h, i) => h.key === b[i].key);

const sameLine = (a: HeldLine, b: HeldLine) =>
  a.id === b.id &&
  a.price === b.price &&
  a.color === b.color &&
  a.textColor === b.textColor &&
  a.label === b.label &&
  a.width === b.width;

/**
 * Keeps the held list in step with the generated records and the loaded days while `on`, and
 * answers the lines to draw for it. The lines are those of the list as the step will store it,
 * so a change of the generated levels draws the held lines right in the same frame, and the
 * same lines come back as the same array.
 */
export function useHeldLevels(o: {
  on: boolean;
  records: readonly ReferenceRecord[] | null;
  groups: readonly ViewDayGroup[];
  held: readonly HeldLevel[];
  setHeld: (f: (v: readonly HeldLevel[]) => readonly HeldLevel[]) => void;
}): HeldLine[] {
  const { on, records, groups, held, setHeld } = o;
  const generated = useMemo(() => (on && records ? heldOfRecords(records) : null), [on, records]);
  const sessions = useMemo(() => sessionRanges(groups), [groups]);
  useEffect(() => {
    if (!generated) return;
    setHeld((prev) => {
      const next = updateHeldLevels(prev, generated, sessions);
      return sameList(prev, next) ? prev : next;
    });
  }, [generated, sessions, setHeld]);
  const lines = useMemo(
    () => (generated && records ? heldLines(updateHeldLevels(held, generated, sessions), records) : []),
    [generated, records, held, sessions],
  );
  const kept = useRef(lines);
  const last = kept.current;
  if (last !== lines && !(last.length === lines.length && last.every((l, i) => sameLine(l, lines[i]))))
    kept.current = lines;
  return kept.current;
}
