// Places ray labels near their lines without overlap: nearest to the price
// first, each within three rows of its own line.

export interface LabelSlot {
  /** Screen y of the label's line. */
  y: number;
  full: boolean;
  /** Placed centre y, or NaN when the label found no room. */
  at: number;
}

const order: number[] = [];
const placed: number[] = [];

/**
 * Sets `at` on each slot. Free means at least one row pitch from every placed
 * label and inside [top, bottom]; candidates go out in half rows, below first.
 */
export function placeLabels(
  slots: LabelSlot[],
  count: number,
  anchor: number,
  pitch: number,
  top: number,
  bottom: number,
): void {
  order.length = 0;
  for (let i = 0; i < count; i++) order.push(i);
  const dist = (i: number) => Math.abs(slots[i].y - anchor) + (slots[i].full ? 1.5 * pitch : 0);
  order.sort((a, b) => dist(a) - dist(b) || a - b);
  placed.length = 0;
  const half = pitch / 2;
  for (const i of order) {
    const s = slots[i];
    s.at = NaN;
    for (let step = 0; step <= 12; step++) {
      // 0, +½, −½, +1, −1, … up to three rows either way.
      const off = step === 0 ? 0 : Math.ceil(step / 2) * half * (step % 2 === 1 ? 1 : -1);
      const c = s.y + off;
      if (c - half < top || c + half > bottom) continue;
      let free = true;
      for (const p of placed) {
        if (Math.abs(p - c) < pitch) {
          free = false;
          break;
        }
      }
      if (free) {
        s.at = c;
        placed.push(c);
        break;
      }
    }
  }
}

/** The label cut with "…" while wider than `maxWidth` at `charWidth` per character, never below 8 characters. */
export function fitLabel(text: string, charWidth: number, maxWidth: number): string {
  if (text.length * charWidth <= maxWidth || text.length <= 8) return text;
  let n = text.length - 1;
  while (n > 8 && (n + 1) * charWidth > maxWidth) n--;
  return `${text.slice(0, n)}…`;
}
