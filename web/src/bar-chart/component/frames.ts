// Crosshair repaints wait for the next animation frame: every chart of a group that a pointer
// move touches paints once in that frame, however many messages arrived.

const pending = new Set<() => void>();
let scheduled = false;

function flush(): void {
  scheduled = false;
  const jobs = [...pending];
  pending.clear();
  for (const job of jobs) job();
}

export function paintNextFrame(job: () => void): void {
  pending.add(job);
  if (scheduled) return;
  scheduled = true;
  requestAnimationFrame(flush);
}

export function cancelFramePaint(job: () => void): void {
  pending.delete(job);
}

/** Paints what waits for the next frame now (a measurement that cannot wait for the display). */
export function flushFramePaints(): void {
  if (pending.size) flush();
}
