// The least a TPO builder can do over the same bars: one pass into typed arrays for the TPO
// count and volume per row, then the POC, the pair-rule value area and the volume POC, and
// nothing else. The profile builder's benchmark prints its time as a multiple of this one.
import type { Bar } from '../src/zevirov/types.ts';

export interface FloorProfile {
  poc: number;
  vah: number;
  val: number;
  vpoc: number;
  totalTpo: number;
}

let tpo = new Int32Array(0);
let vol = new Float64Array(0);

/** Bars in time order, one session; rows of one tick. */
export function floorProfile(bars: readonly Bar[], tick: number, periodMinutes: number): FloorProfile {
  const n = bars.length;
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = 0; i < n; i++) {
    if (bars[i].low < lo) lo = bars[i].low;
    if (bars[i].high > hi) hi = bars[i].high;
  }
  const base = Math.round(lo / tick);
  const size = Math.round(hi / tick) - base + 1;
  if (tpo.length < size + 1) {
    tpo = new Int32Array(size * 2 + 1);
    vol = new Float64Array(size * 2);
  }
  tpo.fill(0, 0, size + 1);
  vol.fill(0, 0, size);
  const periodMs = periodMinutes * 60_000;
  const t0 = bars[0].time;
  let period = -1;
  let pLo = 0;
  let pHi = -1;
  for (let i = 0; i < n; i++) {
    const b = bars[i];
    const r0 = Math.round(b.low / tick) - base;
    const r1 = Math.round(b.high / tick) - base;
    const p = Math.floor((b.time - t0) / periodMs);
    if (p !== period) {
      if (pHi >= pLo) {
        tpo[pLo]++;
        tpo[pHi + 1]--;
      }
      period = p;
      pLo = r0;
      pHi = r1;
    } else {
      if (r0 < pLo) pLo = r0;
      if (r1 > pHi) pHi = r1;
    }
    const share = b.volume / (r1 - r0 + 1);
    for (let r = r0; r <= r1; r++) vol[r] += share;
  }
  tpo[pLo]++;
  tpo[pHi + 1]--;
  let total = 0;
  for (let r = 0, run = 0; r < size; r++) {
    run += tpo[r];
    tpo[r] = run;
    total += run;
  }
  const middle = (size - 1) / 2;
  let poc = 0;
  let vpoc = 0;
  for (let r = 1; r < size; r++) {
    const d = Math.abs(r - middle);
    if (tpo[r] > tpo[poc] || (tpo[r] === tpo[poc] && d < Math.abs(poc - middle))) poc = r;
    if (vol[r] > vol[vpoc] || (vol[r] === vol[vpoc] && d < Math.abs(vpoc - middle))) vpoc = r;
  }
  const target = total * 0.7;
  let top = poc;
  let bottom = poc;
  let captured = tpo[poc];
  while (captured < target && (top < size - 1 || bottom > 0)) {
    const above = (top + 1 < size ? tpo[top + 1] : 0) + (top + 2 < size ? tpo[top + 2] : 0);
    const below = (bottom >= 1 ? tpo[bottom - 1] : 0) + (bottom >= 2 ? tpo[bottom - 2] : 0);
    if (top < size - 1 && (bottom === 0 || above >= below)) {
      for (let k = 0; k < 2 && top < size - 1; k++) captured += tpo[++top];
    } else {
      for (let k = 0; k < 2 && bottom > 0; k++) captured += tpo[--bottom];
    }
  }
  const price = (r: number) => Math.round((r + base) * tick * 1e8) / 1e8;
  return { poc: price(poc), vah: price(top), val: price(bottom), vpoc: price(vpoc), totalTpo: total };
}
