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
