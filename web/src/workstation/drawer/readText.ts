// The texts of the Read tab that are more than a label: the state line and the copied read.
import { dayStateLabels, type DayRead, type SinglesFreshness } from '../../structure';
import type { Zevirov } from '../../zevirov/types';
import { formatPrice } from '../alerts/format';

/** The day state's own line: the gap clock inside the IB, else a live chop zone, else the read line. */
export function stateLine(read: DayRead): string {
  if (read.dayState === 'ib') {
    if (read.gapClock) return read.gapClock.line;
    if (read.chopZone && read.chopZone.state !== 'expired') return read.chopZone.line;
  }
  return dayStateLabels[read.dayState].readLine;
}

export function copyReadText(
  read: DayRead,
  p: Pick<Zevirov, 'tpoc' | 'vpoc' | 'vah' | 'val'>,
  o: { label?: string; timeTravel: boolean; precision: number },
): string {
  const f = (v: number) => formatPrice(v, o.precision);
  const lines = [
    `${o.label || 'Session'}: ${read.dayType}`,
    `State: ${dayStateLabels[read.dayState].label}. ${stateLine(read)}`,
    o.timeTravel ? `Open: ${read.openDisplay}` : `Open: ${read.openDisplay} · ${read.closeLocation}`,
  ];
  if (read.valueMigration) lines.push(`Value: ${read.valueMigration}`);
  lines.push('', `Levels: TPOC ${f(p.tpoc)} · VPOC ${f(p.vpoc)} · VA ${f(p.val)}–${f(p.vah)}`);
  lines.push('If / then, from the structure:');
  for (const s of read.scenarios) lines.push(`  • ${s.trigger} → ${s.then}`);
  return lines.join('\n');
}

export function singlePrintLine(s: SinglesFreshness, precision: number): string {
  const head =
    s.state === 'fresh' ? 'Fresh magnet' : s.state === 'momentum' ? 'Momentum evidence' : 'Magnet again';
  let text = `${head}: ${s.letter} single prints ${s.dir} ${formatPrice(s.anchor, precision)}`;
  if (s.state === 'momentum' && s.reconfirm > 0)
    text += `, re-confirmed ${s.reconfirm} period${s.reconfirm === 1 ? '' : 's'}`;
  if (s.state === 'magnet-again' && s.revertBy && s.postLetter) {
    text +=
      s.dir === 'up'
        ? `, ${s.revertBy} broke two letters below the ${s.postLetter} low`
        : `, ${s.revertBy} broke two letters above the ${s.postLetter} high`;
  }
  return text;
}

/** The summary without its bias sentence. */
export function summaryWithoutBias(read: DayRead): string {
  return (read.biasText ? read.summary.replace(read.biasText, '') : read.summary).trim();
}

/** What the tempo and volume reads add under the day state: convergence, tempo, then vetoes. */
export function readNotes(o: {
  tempo: 'slowing' | 'slow' | 'fast' | null;
  shrinking: number;
  flow: 'growing' | 'tapering' | 'flat' | null;
  vetoes: readonly string[];
}): string[] {
  const out: string[] = [];
  const fading = o.tempo === 'slowing' || o.tempo === 'slow';
  if (fading && o.flow === 'tapering')
    out.push('Pace and volume are fading together: the move is running out of participation.');
  else if (o.tempo === 'fast' && o.flow === 'growing')
    out.push('Pace and volume are rising together: the move has participation behind it.');
  else if (o.tempo === 'fast' && o.flow === 'tapering')
    out.push('Price moves fast on tapering volume: the push lacks participation.');
  if (o.tempo === 'slowing')
    out.push(
      `Tempo slowing: ${o.shrinking} shrinking period${o.shrinking === 1 ? '' : 's'} in a row, the first sign a move is running out of steam.`,
    );
  else if (o.tempo === 'fast')
    out.push("Tempo fast: price is covering ground faster than the day's own pace.");
  else if (o.tempo === 'slow')
    out.push("Tempo slow: price is covering ground slower than the day's own pace.");
  out.push(...o.vetoes);
  return out;
}

/** Where VWAP sits against the POC, one letter counting as on it. */
export function vwapSentence(vwap: number, poc: number, letter: number, precision: number): string | null {
  if (!Number.isFinite(vwap) || !Number.isFinite(poc)) return null;
  const f = (v: number) => formatPrice(v, precision);
  const d = vwap - poc;
  if (Math.abs(d) <= letter) return `VWAP ${f(vwap)} sits on the POC: two sided, symmetric business so far.`;
  return d > 0
    ? `VWAP ${f(vwap)} sits ${f(d)} above the POC: the day's business paid above the time price.`
    : `VWAP ${f(vwap)} sits ${f(-d)} below the POC: the day's business paid below the time price.`;
}
