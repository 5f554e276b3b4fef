// High- and low-volume nodes.

import type { VolumeNode } from './types';

function grown(n: number): number {
  return Math.max(64, 2 ** Math.ceil(Math.log2(n)));
}

let smoothScratch = new Float64Array(0);

export interface VolumeNodeOptions {
  /** Rows either side a peak or trough must beat. */
  window?: number;
  hvnFactor?: number;
  lvnFactor?: number;
}

/**
 * Marks high- and low-volume nodes: local peaks of the 3-row smoothed volume at or
 * above hvnFactor × mean, local troughs at or below lvnFactor × mean. Returns `levels`.
 */
export function markVolumeNodes<L extends { volume: number; node: VolumeNode }>(
  levels: L[],
  options: VolumeNodeOptions = {},
): L[] {
  const n = levels.length;
  if (n === 0) return levels;
  const window = options.window ?? 2;
  const hvnFactor = options.hvnFactor ?? 1.25;
  const lvnFactor = options.lvnFactor ?? 0.6;
  let sum = 0;
  for (let i = 0; i < n; i++) sum += levels[i].volume;
  const mean = sum / n;
  if (!(mean > 0)) return levels;
  if (smoothScratch.length < n) smoothScratch = new Float64Array(grown(n));
  const smoothed = smoothScratch;
  for (let i = 0; i < n; i++) {
    let s = levels[i].volume;
    let c = 1;
    if (i > 0) {
      s += levels[i - 1].volume;
      c++;
    }
    if (i < n - 1) {
      s += levels[i + 1].volume;
      c++;
    }
    smoothed[i] = s / c;
  }
  for (let i = 0; i < n; i++) {
    const here = smoothed[i];
    let peak = true;
    let trough = true;
    const from = Math.max(0, i - window);
    const to = Math.min(n - 1, i + window);
    for (let j = from; j <= to; j++) {
      if (j === i) continue;
      if (smoothed[j] > here) peak = false;
      if (smoothed[j] < here) trough = false;
    }
    levels[i].node =
      peak && here >= hvnFactor * mean ? 'hvn' : trough && here <= lvnFactor * mean ? 'lvn' : 'normal';
  }
  return levels;
}
