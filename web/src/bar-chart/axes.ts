// Price-axis ticks, precision and the clock, date and number texts of the axes and tags.

import { minuteOfDay } from '../zevirov/clock';

function round6(v: number): number {
  return Math.round(v * 1e6) / 1e6;
}

export function linearTicks(lo: number, hi: number, n: number): number[] {
  const raw = (hi - lo || 1) / (n > 0 ? n : 1);
  const m = 10 ** Math.floor(Math.log10(Math.abs(raw)));
  const r = Math.abs(raw) / m;
  const step = (r < 1.5 ? 1 : r < 3 ? 2 : r < 7 ? 5 : 10) * m;
  const out: number[] = [];
  if (!Number.isFinite(step) || step <= 0 || !Number.isFinite(lo) || !Number.isFinite(hi)) return out;
  const start = Math.ceil(lo / step) * step;
  for (let k = 0; k < 1000; k++) {
    const v = start + k * step;
    if (v > hi + 1e-9) break;
    out.push(round6(v));
  }
  return out;
}

export function logTicks(lo: number, hi: number): number[] {
  const l = Math.max(lo, 1e-6);
  if (hi <= l) return [hi];
  const decades = Math.log10(hi) - Math.log10(l);
  const mantissas = decades > 3 ? [1] : decades > 1.2 ? [1, 2, 5] : [1, 2, 3, 5, 7];
  const out: number[] = [];
  for (let k = Math.floor(Math.log10(l)); k <= Math.ceil(Math.log10(hi)); k++) {
    for (const m of mantissas) {
      const v = m * 10 ** k;
      if (v >= l - 1e-12 && v <= hi + 1e-12) out.push(round6(v));
    }
  }
  return out.length < 2 ? linearTicks(l, hi, 5) : out;
}

export function autoPrecision(hi: number, lo: number): number {
  const span = Math.abs(hi - lo) || Math.abs(hi) || 1;
  return span >= 1 ? 2 : span >= 0.1 ? 3 : span >= 0.01 ? 4 : span >= 0.001 ? 5 : 6;
}

const pad2 = (n: number) => (n < 10 ? `0${n}` : `${n}`);

export function formatClock(time: number, zone: string | undefined, clock: '24h' | '12h'): string {
  const m = minuteOfDay(time, zone);
  const h = Math.floor(m / 60);
  const mm = pad2(m % 60);
  if (clock === '12h') return `${h % 12 === 0 ? 12 : h % 12}:${mm}${h < 12 ? 'a' : 'p'}`;
  return `${pad2(h)}:${mm}`;
}

export const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

export function formatDate(time: number, kind: string, dateFmt: 'mdy' | 'dmy' | 'iso'): string {
  const d = new Date(time);
  const y = d.getUTCFullYear();
  const mo = d.getUTCMonth();
  const day = d.getUTCDate();
  if (kind === 'month') return dateFmt === 'iso' ? `${y}-${pad2(mo + 1)}` : `${MONTHS[mo]} '${pad2(y % 100)}`;
  if (dateFmt === 'dmy') return `${day} ${MONTHS[mo]}`;
  if (dateFmt === 'iso') return `${pad2(mo + 1)}-${pad2(day)}`;
  return `${MONTHS[mo]} ${day}`;
}

export function compactNumber(v: number): string {
  const a = Math.abs(v);
  if (a >= 1_000_000) return `${(v / 1_000_000).toFixed(1)}M`;
  if (a >= 1_000) return `${(v / 1_000).toFixed(1)}k`;
  return `${Math.round(v)}`;
}

/** Half-hour marks labelled: every k-th, so labels stand at least 40 px apart. */
export function halfHourStride(tfMinutes: number, slotW: number): number {
  const spacing = Math.max(1, 30 / (tfMinutes > 0 ? tfMinutes : 1)) * slotW;
  return spacing >= 40 ? 1 : Math.ceil(40 / spacing);
}

/** Every k-th daily-or-longer bar is labelled, so labels stand at least 48 px apart. */
export function dateStride(visibleSlots: number, plotW: number): number {
  return Math.max(1, Math.ceil((visibleSlots * 48) / plotW));
}
