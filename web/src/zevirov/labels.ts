// Period labels.

import { FALLBACK_TPO_CHARACTERS } from './config';

/**
 * Label of period `n` (0-based from the first period with bars): one letter while the
 * alphabet lasts, then two (alphabet[⌊n/len⌋−1] + alphabet[n mod len]), and so on.
 */
export function periodLabel(n: number, alphabet?: string): string {
  const abc = alphabet ? alphabet : FALLBACK_TPO_CHARACTERS;
  const len = abc.length;
  let k = Math.floor(n);
  if (!(k >= 0) || k === Infinity) return '';
  if (k < len) return abc[k];
  let s = '';
  while (k >= 0) {
    s = abc[k % len] + s;
    k = Math.floor(k / len) - 1;
  }
  return s;
}
