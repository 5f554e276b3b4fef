// Loading of stored profile styles and of the reference-alert switches. The style panel and the
// alert settings own the full rules; these keep stored records readable until they land.
import { isPlainObject } from '../state/storage';
import type { SetStyle } from '../zevirov-chart/display';

const MODE_COLORS = ['cLetter', 'cSingle', 'cOut'];

/**
 * A stored style as the chart reads it: the colour-mode marker is dropped, and with it the letter
 * colours the mode painted (a "custom" style keeps its own).
 */
export function normalizeSetStyle(style: SetStyle, _setColor?: string): SetStyle {
  if (!('colorMode' in style)) return style;
  const out: SetStyle = { ...style };
  const mode = out.colorMode;
  delete out.colorMode;
  if (mode !== 'custom') for (const k of MODE_COLORS) delete out[k];
  return out;
}

export interface RefAlertConfig {
  enabled: boolean;
  kinds: Record<string, boolean>;
  keepSeconds?: number;
}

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
