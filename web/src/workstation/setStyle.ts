// Loading of stored profile styles (with the paint from a set's colour that older styles asked
// for) and of the reference-alert settings.
import { isPlainObject } from '../state/storage';
import type { SetStyle } from '../zevirov-chart/display';

/** The letter colours a style's older colour mode painted for it. */
const MODE_COLORS = ['cLetter', 'cSingle', 'cOut'] as const;

const HEX = /^#([0-9a-f]{6})$/i;

function towardsWhite(color: string, share: number): string {
  const m = HEX.exec(color);
  if (!m) return color;
  const n = parseInt(m[1], 16);
  const mix = (c: number) => Math.round(c + (255 - c) * share);
  const channels = [(n >> 16) & 255, (n >> 8) & 255, n & 255].map(mix);
  return `#${channels.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
}

export interface ColorTiers {
  high: string;
  mid: string;
  low: string;
}

/** A set colour's tier colours: itself, then mixed 45 % and 78 % towards white. */
export function setColorTiers(color: string): ColorTiers {
  return { high: color, mid: towardsWhite(color, 0.45), low: towardsWhite(color, 0.78) };
}

/** The keys a paint from the set colour writes: value area, POC lines and every tier palette. */
export function paintFromSetColor(style: SetStyle, color: string): Partial<SetStyle> {
  const t = setColorTiers(color);
  const out: Partial<SetStyle> = {
    vaEdgeColor: color,
    vaFillColor: color,
    vpocColor: color,
    tpocLineColor: color,
    cVolHigh: t.high,
    cVolMid: t.mid,
    cVolLow: t.low,
    cTpoHigh: t.high,
    cTpoMid: t.mid,
    cTpoLow: t.low,
    cCpHigh: t.high,
    cCpMid: t.mid,
    cCpLow: t.low,
    cDataHigh: t.high,
    cDataMid: t.mid,
    cDataLow: t.low,
  };
  if (Array.isArray(style.volumes) && style.volumes.length > 0) {
    out.volumes = style.volumes.map((v) => ({ ...v, cHigh: t.high, cMid: t.mid, cLow: t.low }));
  }
  return out;
}

/**
 * A stored style as the chart reads it. Older styles carry a colour mode: "custom" keeps the
 * style's own colours; any other mode drops the letter colours it painted, and "set" is painted
 * from the set's colour as well. The marker itself is never kept.
 */
export function normalizeSetStyle(style: SetStyle, setColor?: string): SetStyle {
  if (!('colorMode' in style)) return style;
  const { colorMode: mode, ...rest } = style;
  if (mode === 'custom') return rest;
  for (const k of MODE_COLORS) delete rest[k];
  return mode === 'set' && setColor ? { ...rest, ...paintFromSetColor(rest, setColor) } : rest;
}

export interface RefAlertConfig {
  enabled: boolean;
  kinds: Record<string, boolean>;
  keepSeconds?: number;
}

/** The reference-alert kinds, in the order the Alerts section lists them, with their defaults. */
export const REF_ALERT_KINDS: Readonly<Record<string, boolean>> = Object.freeze({
  virgin: true,
  poor: true,
  singleprint: true,
  gap: true,
  lvn: true,
  weak: false,
  sessionhilo: false,
  confluence: false,
  prior: false,
  'bracket-edge-test': false,
  'bracket-look-fail': false,
  'bracket-acceptance': false,
});

const KEEP_SECONDS = [8, 15, 30, 60, 0];

/** Stored reference-alert settings: off unless switched on, stored kinds over the defaults. */
export function normalizeRefAlerts(raw: unknown): RefAlertConfig {
  const r = isPlainObject(raw) ? raw : {};
  const kinds: Record<string, boolean> = { ...REF_ALERT_KINDS };
  if (isPlainObject(r.kinds)) {
    for (const [k, v] of Object.entries(r.kinds)) if (typeof v === 'boolean') kinds[k] = v;
  }
  const out: RefAlertConfig = { enabled: r.enabled === true, kinds };
  if (typeof r.keepSeconds === 'number' && KEEP_SECONDS.includes(r.keepSeconds))
    out.keepSeconds = r.keepSeconds;
  return out;
}
