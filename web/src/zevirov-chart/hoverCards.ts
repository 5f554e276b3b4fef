// Hover cards that explain the line under the pointer (VWAP and its bands, IB
// extension zones, balance areas), their on/off setting, and the crosshair's
// column tag text.

import type { Level, Zevirov } from '../zevirov/types';
import { minuteOfDay } from '../zevirov/session';
import { rowOfPrice, ticksPerRow } from '../zevirov/ticks';
import { compactVolume } from './display';
import { LAYOUT, letterWidth, type LayoutColumn, type Span } from './layout';
import type { Camera } from './camera';

export interface HoverCard {
  /** The line the card explains. */
  price: number;
  /** Pixel distance from the pointer. */
  d: number;
  title: string;
  lines: readonly string[];
  accent?: string;
  /** Identifies a card that waits for the pointer to rest. */
  key?: string;
}

export const HOVER_REACH = LAYOUT.hoverReach;
export const HOVER_CARD_DELAY_MS = 600;

export interface HoverFrame {
  camera: Camera;
  pxp: number;
  /** Pointer in screen pixels. */
  x: number;
  y: number;
}

function screenY(f: HoverFrame, price: number): number {
  return -price * f.pxp * f.camera.scale + f.camera.ty;
}

function screenX(f: HoverFrame, x: number): number {
  return x * f.camera.scale + f.camera.tx;
}

function fmt(price: number, precision: number): string {
  return price.toFixed(Math.max(0, Math.min(20, Math.round(precision))));
}

/** The nearer of two candidates (the first on a tie). */
function nearer(a: HoverCard | null, b: HoverCard | null): HoverCard | null {
  if (!b || !(b.d <= HOVER_REACH)) return a;
  if (!a || b.d < a.d) return b;
  return a;
}

/** The nearest card within reach among candidates. */
export function nearestHoverCard(cards: readonly (HoverCard | null | undefined)[]): HoverCard | null {
  let best: HoverCard | null = null;
  for (const c of cards) best = nearer(best, c ?? null);
  return best;
}

/** The VWAP series of one profile as the VWAP read hands it to the chart. */
export interface VwapSeries {
  steps: readonly { endTime: number; vwap: number }[];
  current: number;
  sd: number;
  live?: boolean;
}

export interface VwapBand {
  mult: number;
  color: string;
}

export interface VwapCardStyle {
  color?: string;
  bands?: readonly VwapBand[];
}

/** VWAP step, current VWAP and deviation bands of the column under the pointer. */
export function vwapHoverCard(
  frame: HoverFrame,
  col: Pick<LayoutColumn, 'x' | 'w' | 'zevirov'>,
  series: VwapSeries | null | undefined,
  style: VwapCardStyle = {},
): HoverCard | null {
  const periods = col.zevirov.periods;
  if (!series || !periods || periods.length === 0) return null;
  const left = screenX(frame, col.x);
  const right = screenX(frame, col.x + col.w);
  if (frame.x < left || frame.x > right) return null;
  const cx = (frame.x - frame.camera.tx) / frame.camera.scale;
  const n = periods.length;
  const pi = Math.min(n - 1, Math.max(0, Math.floor((cx - col.x) / (col.w / n))));
  const period = periods[pi];
  const precision = col.zevirov.config.pricePrecision;
  const pathCard = (price: number): HoverCard => ({
    price,
    d: Math.abs(screenY(frame, price) - frame.y),
    title: `VWAP · ${fmt(price, precision)}`,
    lines: ['Volume-weighted average price.', `Through the ${period.letter} period.`],
    accent: style.color,
    key: `path|${pi}`,
  });
  let best: HoverCard | null = null;
  const step = series.steps.find((s) => s.endTime === period.endTime);
  if (step && Number.isFinite(step.vwap)) best = nearer(best, pathCard(step.vwap));
  if (pi === n - 1 && Number.isFinite(series.current)) {
    best = nearer(best, pathCard(series.current));
    if (style.bands && series.sd > 0) {
      for (const band of style.bands) {
        for (const side of [1, -1] as const) {
          const price = series.current + side * band.mult * series.sd;
          const sign = side > 0 ? '+' : '-';
          const unit = band.mult === 1 ? 'standard deviation' : 'standard deviations';
          best = nearer(best, {
            price,
            d: Math.abs(screenY(frame, price) - frame.y),
            title: `VWAP ${sign}${band.mult} SD · ${fmt(price, precision)}`,
            lines: [`${band.mult} ${unit} ${side > 0 ? 'above' : 'below'} VWAP.`],
            accent: band.color,
            key: `band|${band.mult}|${side > 0 ? 'up' : 'down'}`,
          });
        }
      }
    }
  }
  return best;
}

export interface IbZone {
  mid: number;
  stretch: number;
}

export interface IbZones {
  up?: IbZone | null;
  down?: IbZone | null;
}

/**
 * IB extension zones of the cone's profile. `tpo` is that profile's TPO
 * segment in content units; the pointer may stray 4 px beyond it.
 */
export function ibZoneHoverCard(
  frame: HoverFrame,
  tpo: Span,
  zones: IbZones,
  colors: { up: string; down: string },
  precision: number,
): HoverCard | null {
  if (frame.x < screenX(frame, tpo.x0) - 4 || frame.x > screenX(frame, tpo.x1) + 4) return null;
  let best: HoverCard | null = null;
  for (const side of ['up', 'down'] as const) {
    const z = zones[side];
    if (!z || !Number.isFinite(z.mid) || !Number.isFinite(z.stretch)) continue;
    const ym = screenY(frame, z.mid);
    const ys = screenY(frame, z.stretch);
    let d = Math.min(Math.abs(ym - frame.y), Math.abs(ys - frame.y));
    // Anywhere inside the zone counts, but any line nearer the pointer wins.
    if (frame.y >= Math.min(ym, ys) && frame.y <= Math.max(ym, ys)) d = Math.min(d, HOVER_REACH - 0.01);
    best = nearer(best, {
      price: z.mid,
      d,
      title: `IB extension ${side === 'up' ? 'above' : 'below'} · ${fmt(z.mid, precision)} to ${fmt(z.stretch, precision)}`,
      lines: ['History, not a target.'],
      accent: colors[side],
      key: `ibzone|${side}`,
    });
  }
  return best;
}

/** A balance area mapped onto the layout (x in content units). */
export interface BalanceHoverArea {
  id: string;
  x0: number;
  x1: number;
  valueLow: number;
  valueHigh: number;
  priceLow: number;
  priceHigh: number;
  active: boolean;
}

export interface BalanceCardStyle {
  showRange: boolean;
  showBox: boolean;
  rangeColor?: string;
  fillColor?: string;
}

/** Balance-area lines under the pointer; `areas` in time order, newest last. */
export function balanceHoverCard(
  frame: HoverFrame,
  areas: readonly BalanceHoverArea[],
  style: BalanceCardStyle,
  precision: number,
): HoverCard | null {
  const cx = (frame.x - frame.camera.tx) / frame.camera.scale;
  let best: HoverCard | null = null;
  for (let i = areas.length - 1; i >= 0; i--) {
    const a = areas[i];
    if (cx < a.x0 || cx > a.x1) continue;
    const line = a.active ? 'The current balance area.' : 'An earlier balance area.';
    if (style.showRange) {
      for (const [side, price] of [
        ['upper', a.priceHigh],
        ['lower', a.priceLow],
      ] as const) {
        if (!Number.isFinite(price)) continue;
        best = nearer(best, {
          price,
          d: Math.abs(screenY(frame, price) - frame.y),
          title: `Balance area ${side} range extreme · ${fmt(price, precision)}`,
          lines: [line],
          accent: style.rangeColor,
          key: `balance|${a.id}|${side}`,
        });
      }
    }
    if (style.showBox && Number.isFinite(a.valueLow) && Number.isFinite(a.valueHigh)) {
      const dh = Math.abs(screenY(frame, a.valueHigh) - frame.y);
      const dl = Math.abs(screenY(frame, a.valueLow) - frame.y);
      best = nearer(best, {
        price: dh <= dl ? a.valueHigh : a.valueLow,
        d: Math.min(dh, dl),
        title: `Balance area · ${fmt(a.valueLow, precision)} to ${fmt(a.valueHigh, precision)}`,
        lines: [line],
        accent: style.fillColor,
        key: `balance|${a.id}|box`,
      });
    }
  }
  return best;
}

/** Which card key the pointer has rested on, and since when. */
export interface HoverRest {
  key: string | null;
  since: number;
}

/** The rest state after seeing `card` at `now`: a new key restarts the wait. */
export function nextHoverRest(rest: HoverRest | null, card: HoverCard | null, now: number): HoverRest {
  const key = card?.key ?? null;
  if (rest && rest.key === key) return rest;
  return { key, since: now };
}

/** Keyed cards wait 600 ms on the same key; cards without a key show at once. */
export function hoverCardReady(card: HoverCard | null, rest: HoverRest | null, now: number): boolean {
  if (!card) return false;
  if (!card.key) return true;
  return !!rest && rest.key === card.key && now - rest.since >= HOVER_CARD_DELAY_MS;
}

export const HOVER_CARDS_KEY = 'tp:hover-cards';
export const HOVER_CARDS_EVENT = 'bx-hover-cards';
export const HOVER_CARDS_LABEL = 'Show hover cards for VWAP, IB zones and balance areas';

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function hoverCardsEnabled(): boolean {
  try {
    return storage()?.getItem(HOVER_CARDS_KEY) !== '0';
  } catch {
    return true;
  }
}

export function setHoverCardsEnabled(on: boolean): void {
  const s = storage();
  if (!s) return;
  try {
    s.setItem(HOVER_CARDS_KEY, on ? '1' : '0');
  } catch {
    return;
  }
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(HOVER_CARDS_EVENT));
}

/** Calls `listener` with the setting whenever this window or another one changes it. */
export function subscribeHoverCards(listener: (on: boolean) => void): () => void {
  if (typeof window === 'undefined') return () => {};
  const onLocal = () => listener(hoverCardsEnabled());
  const onStorage = (e: StorageEvent) => {
    if (e.key === HOVER_CARDS_KEY || e.key === null) listener(hoverCardsEnabled());
  };
  window.addEventListener(HOVER_CARDS_EVENT, onLocal);
  window.addEventListener('storage', onStorage);
  return () => {
    window.removeEventListener(HOVER_CARDS_EVENT, onLocal);
    window.removeEventListener('storage', onStorage);
  };
}

/** Clock of the period times in the column tag. */
export interface HoverClock {
  zone?: string;
  offsetMin?: number;
  abbr?: string;
}

function clockText(instant: number, clock: HoverClock | undefined): string {
  let m: number;
  if (clock?.zone) m = minuteOfDay(instant, clock.zone);
  else {
    const shifted = Math.floor(instant / 60_000) + Math.round(clock?.offsetMin ?? 0);
    m = ((shifted % 1440) + 1440) % 1440;
  }
  return `${Math.floor(m / 60)}:${String(m % 60).padStart(2, '0')}`;
}

function levelAt(levels: readonly Level[], row: number): Level | null {
  let lo = 0;
  let hi = levels.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const t = levels[mid].tickIndex;
    if (t === row) return levels[mid];
    if (t < row) lo = mid + 1;
    else hi = mid - 1;
  }
  return null;
}

const MAX_TAG_LETTERS = 14;

/**
 * Crosshair tag for the column under the pointer at `price`; `x` in content
 * units. Null when the price lies outside the profile.
 */
export function columnHoverText(
  col: Pick<LayoutColumn, 'zevirov' | 'date' | 'segs' | 'drawStyle'>,
  price: number,
  x: number,
  clock?: HoverClock,
): string | null {
  const z: Zevirov = col.zevirov;
  const tpl = ticksPerRow(z.config.ticksPerLevel);
  const rowSize = z.config.tickSize * tpl;
  const prefix = `${col.date ? `${col.date} · ` : ''}${z.label ? `${z.label} · ` : ''}`;
  const level = rowSize > 0 ? levelAt(z.levels, rowOfPrice(price, z.config.tickSize, tpl)) : null;
  if (!level) {
    const half = rowSize / 2;
    if (!(price >= z.rangeLow - half && price <= z.rangeHigh + half) || !prefix) return null;
    return prefix.slice(0, -3);
  }
  const letters =
    level.letters.length > MAX_TAG_LETTERS
      ? `${level.letters.slice(0, MAX_TAG_LETTERS).join('')}…`
      : level.letters.join('');
  let text = `${prefix}${level.tpoCount} TPO ${letters} · ${compactVolume(level.volume)}`;
  const lw = letterWidth(col.drawStyle);
  let period = null;
  const tpo = col.segs.tpo;
  const exp = col.segs.expanded;
  if (tpo && x >= tpo.x0 && x < tpo.x1 && lw > 0) {
    const letter = level.letters[Math.floor((x - tpo.x0) / lw)];
    if (letter !== undefined) period = z.periods.find((p) => p.letter === letter) ?? null;
  } else if (exp && x >= exp.x0 && x < exp.x1 && lw > 0) {
    period = z.periods[Math.floor((x - exp.x0) / lw)] ?? null;
  }
  if (period) {
    text += ` · ${period.letter} ${clockText(period.startTime, clock)}-${clockText(period.endTime, clock)}`;
    if (clock?.abbr) text += ` ${clock.abbr}`;
  }
  return text;
}
