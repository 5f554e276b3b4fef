// Read chips: small labelled badges over the chart (one-timeframing, inside day, value, tempo,
// rotational edge, data gap), each with its tip, and the short texts built from them.
import type { Zevirov } from '../zevirov/types';
import { stateOptions, type Tone } from './dayRead';
import { valueMigration } from './shape';
import { missingMinutes, type DataGap } from './tape';
import type { Tempo } from './tempo';
import { oneTimeframing, type OneTimeframing } from './timeframing';
import { cessationLevel, trendRotationState, type Cessation, type TrendState } from './trendState';

export interface Chip {
  id: string;
  text: string;
  tone: Tone;
  tip: string;
}

const OTF_TIP =
  "A period printing a higher high and higher low than the one before it (after the initial balance) is one-timeframing up, mirrored down; the run holds until a period trades two letters through the prior period's extreme.";
const ROT_EDGE_TIP =
  'Price is at the edge of the post-cessation rotational range. Acceptance beyond it starts a new trend leg; rejection keeps the rotation toward the point of control.';
const ROT_BREAK_TIP =
  'A confirmed breakout of the rotational range: a later period has made a further new extreme beyond the first breakout TPO. The day is turning into a trend.';

export const CHIP_TIPS: Readonly<Record<string, string>> = {
  'otf-up': OTF_TIP,
  'otf-down': OTF_TIP,
  'otf-broken':
    "The current period traded two letters through the prior period's extreme: the one-timeframing run ended.",
  inside: "Trading entirely inside the prior session's range: balance until an edge gives.",
  value: 'Where value (the value area) is building versus the prior session.',
  'tempo-pace':
    "How fast price is covering ground over the last few minutes, versus the day's own pace so far. Slow to fast can mean balance is ending; fast to slow can mean momentum is.",
  'tempo-slowing':
    'Consecutive periods each with a smaller range than the one before: the first sign a move is running out of steam.',
  'rot-edge-high': ROT_EDGE_TIP,
  'rot-edge-low': ROT_EDGE_TIP,
  'rot-break-high': ROT_BREAK_TIP,
  'rot-break-low': ROT_BREAK_TIP,
  'data-gap':
    'Minutes are missing from the bar tape (a sleep, a connection drop, or a feed restart). Price moved unseen; shapes that span the hole may not be real trading. Liquidation, tempo, and spike reads refuse to read across a hole.',
};

function chip(id: string, text: string, tone: Tone): Chip {
  return { id, text, tone, tip: CHIP_TIPS[id] ?? '' };
}

function hasLevels(p: Zevirov | null | undefined): p is Zevirov {
  return !!p && p.levels.length > 0;
}

export function zevirovOneTimeframing(p: Zevirov): OneTimeframing {
  const o = stateOptions(p);
  return oneTimeframing(p.periods, { rowHeight: o.rowHeight, ibPeriods: o.ibPeriods });
}

export function zevirovState(p: Zevirov): TrendState {
  return trendRotationState(p.periods, stateOptions(p));
}

export function zevirovCessation(p: Zevirov): Cessation | null {
  return cessationLevel(p.periods, stateOptions(p));
}

const VALUE_CHIPS: Record<string, [string, Tone] | undefined> = {
  higher: ['Value higher', 'up'],
  'overlap-higher': ['Value overlapping higher', 'up'],
  engulfing: ['Value engulfing', 'warn'],
  inside: ['Value inside', 'neutral'],
  'overlap-lower': ['Value overlapping lower', 'down'],
  lower: ['Value lower', 'down'],
};

export function zevirovChips(p: Zevirov | null | undefined, prior?: Zevirov | null): Chip[] {
  if (!hasLevels(p)) return [];
  const out: Chip[] = [];
  const otf = zevirovOneTimeframing(p);
  if (otf.brokenBy)
    out.push(chip('otf-broken', `One-timeframing ${otf.brokenDir} ended (${otf.brokenBy})`, 'warn'));
  else if (otf.dir)
    out.push(
      chip(
        `otf-${otf.dir}`,
        `One-timeframing ${otf.dir} · ${otf.run} ${otf.run === 1 ? 'period' : 'periods'}`,
        otf.dir,
      ),
    );
  if (hasLevels(prior)) {
    if (p.rangeHigh <= prior.rangeHigh && p.rangeLow >= prior.rangeLow)
      out.push(chip('inside', 'Inside day', 'neutral'));
    const v = VALUE_CHIPS[valueMigration(p, prior).id];
    if (v) out.push(chip('value', v[0], v[1]));
  }
  return out;
}

export function tempoChips(t: Tempo | null | undefined): Chip[] {
  if (!t) return [];
  const out: Chip[] = [];
  if (t.paceSpeaking && t.paceClass !== 'normal')
    out.push(chip('tempo-pace', `Tempo: ${t.paceClass}`, 'neutral'));
  const n = t.shrinkingPeriods;
  if (n >= (t.shrinkFloor ?? 3))
    out.push(
      chip('tempo-slowing', `Tempo slowing: ${n} shrinking ${n === 1 ? 'period' : 'periods'}`, 'warn'),
    );
  return out;
}

export interface EdgeMemo {
  side: 'high' | 'low' | null;
}

export function rotationalEdgeChips(
  memo: EdgeMemo | null | undefined,
  o: {
    state: TrendState | null;
    close: number;
    letterHeight?: number;
    armLetters?: number;
    releaseLetters?: number;
  },
): { memo: EdgeMemo; chips: Chip[] } {
  const s = o.state;
  if (s && s.brokeOutBy && s.brokeOutDir && !s.ceasedBy) {
    const up = s.brokeOutDir === 'up';
    return {
      memo: { side: null },
      chips: [
        chip(
          up ? 'rot-break-high' : 'rot-break-low',
          `Breakout of the rotational range ${up ? 'high' : 'low'}`,
          'live',
        ),
      ],
    };
  }
  if (!s || s.phase !== 'rotational' || !s.range || !Number.isFinite(o.close))
    return { memo: { side: null }, chips: [] };
  const h = o.letterHeight !== undefined && o.letterHeight > 0 ? o.letterHeight : 0.25;
  const arm = (o.armLetters ?? 1) * h + 1e-9;
  const release = (o.releaseLetters ?? 2) * h + 1e-9;
  const dHigh = Math.abs(s.range.high - o.close);
  const dLow = Math.abs(o.close - s.range.low);
  let side = memo?.side ?? null;
  if (side === 'high' && dHigh >= release) side = null;
  if (side === 'low' && dLow >= release) side = null;
  if (!side) {
    const nearHigh = dHigh <= arm;
    const nearLow = dLow <= arm;
    if (nearHigh && nearLow) side = dHigh <= dLow ? 'high' : 'low';
    else if (nearHigh) side = 'high';
    else if (nearLow) side = 'low';
  }
  if (!side) return { memo: { side: null }, chips: [] };
  return {
    memo: { side },
    chips: [chip(`rot-edge-${side}`, `Testing the rotational range ${side}`, 'live')],
  };
}

export function dataGapChips(gaps: readonly DataGap[]): Chip[] {
  if (gaps.length === 0) return [];
  return [chip('data-gap', `Data gap: ${missingMinutes(gaps)} min missing`, 'warn')];
}

const SUMMARY_ROWS: readonly [string, string, string | null][] = [
  ['anom-range', 'Range', 'Range '],
  ['anom-volume', 'Volume', 'Volume '],
  ['anom-vaw', 'Value area', 'Value area '],
  ['anom-ibw', 'IB', 'IB '],
  ['inside', 'Inside day', null],
  ['tempo-pace', 'Tempo', 'Tempo: '],
];

export function summaryRows(
  chips: readonly { id: string; text: string }[],
): { label: string; value: string }[] {
  const out: { label: string; value: string }[] = [];
  for (const [id, label, lead] of SUMMARY_ROWS) {
    const c = chips.find((x) => x.id === id);
    if (!c) continue;
    const value = lead === null ? 'yes' : c.text.startsWith(lead) ? c.text.slice(lead.length) : c.text;
    out.push({ label, value });
  }
  return out;
}

export function cessationText(c: Cessation | null | undefined, precision = 2): string | null {
  if (!c) return null;
  return `Cessation of the Trend ${c.dir === 'up' ? 'Up' : 'Down'} is currently ${c.price.toFixed(precision)}`;
}
