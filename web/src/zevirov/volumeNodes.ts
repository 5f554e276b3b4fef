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

let volumeScratch = new Float64Array(0);
let markScratch = new Uint8Array(0);
const NODE_OF_MARK: readonly VolumeNode[] = ['normal', 'hvn', 'lvn'];

/**
 * Marks high- and low-volume nodes: local peaks of the 3-row smoothed volume at or
 * above hvnFactor × mean, local troughs at or below lvnFactor × mean. Returns `levels`.
 */
export function markVolumeNodes<L extends { volume: number; node: VolumeNode }>(
  levels: L[],
  options: VolumeNodeOptions = {},
): L[] {
  const n = levels.length;
  if (volumeScratch.length < n) {
    volumeScratch = new Float64Array(grown(n));
    markScratch = new Uint8Array(grown(n));
  }
  for (let i = 0; i < n; i++) volumeScratch[i] = levels[i].volume;
  if (volumeNodeMarks(volumeScratch, n, markScratch, options)) {
    for (let i = 0; i < n; i++) levels[i].node = NODE_OF_MARK[markScratch[i]];
  }
  return levels;
}

/**
 * The node marks of `n` row volumes into `out` (0 normal, 1 high-volume, 2 low-volume node);
 * false, and nothing written, when there are no rows or their mean volume is not above 0.
 */
export function volumeNodeMarks(
  volume: Float64Array,
  n: number,
  out: Uint8Array,
  options: VolumeNodeOptions = {},
): boolean {
  if (n === 0) return false;
  const window = options.window ?? 2;
  const hvnFactor = options.hvnFactor ?? 1.25;
  const lvnFactor = options.lvnFactor ?? 0.6;
  let sum = 0;
  for (let i = 0; i < n; i++) sum += volume[i];
  const mean = sum / n;
  if (!(mean > 0)) return false;
  if (smoothScratch.length < n) smoothScratch = new Float64Array(grown(n));
  const smoothed = smoothScratch;
  for (let i = 0; i < n; i++) {
    let s = volume[i];
    let c = 1;
    if (i > 0) {
      s += volume[i - 1];
      c++;
    }
    if (i < n - 1) {
      s += volume[i + 1];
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
    out[i] = peak && here >= hvnFactor * mean ? 1 : trough && here <= lvnFactor * mean ? 2 : 0;
  }
  return true;
}
