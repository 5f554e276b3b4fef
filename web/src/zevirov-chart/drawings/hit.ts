// Which horizontal line of the level list lies under the pointer, for dragging and the menu.

import type { Camera } from '../camera';
import type { LevelDrawing } from '../painter';
import { yOfPrice } from '../component/view';

/** A horizontal-line drawing of the level list, as the chart drags it. */
export interface ChartLevelDrawing extends LevelDrawing {
  id: string;
  points: readonly { price: number; xf?: number }[];
  locked?: boolean;
  hidden?: boolean;
}

/**
 * The visible `hline` drawing whose screen y is nearest `y` within 5 px (a
 * later one wins a tie); `forDrag` skips locked lines.
 */
export function nearestHline(
  drawings: readonly ChartLevelDrawing[] | undefined,
  y: number,
  camera: Camera,
  pxp: number,
  forDrag: boolean,
  reach = 5,
): ChartLevelDrawing | null {
  if (!drawings) return null;
  let best: ChartLevelDrawing | null = null;
  let bestD = Infinity;
  for (const d of drawings) {
    if (d.tool !== 'hline' || d.hidden || (forDrag && d.locked)) continue;
    const p = d.points[0]?.price;
    if (typeof p !== 'number' || !Number.isFinite(p)) continue;
    const dist = Math.abs(yOfPrice(p, camera, pxp) - y);
    if (dist <= reach && dist <= bestD) {
      best = d;
      bestD = dist;
    }
  }
  return best;
}
