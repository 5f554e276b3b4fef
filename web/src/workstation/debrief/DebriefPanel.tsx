// The Session Debrief panel over the chart: at each moment it shows only what was knowable, asks
// for a read with the transport locked, then reveals and grades it; the summary drafts the entry.
import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import type { Bar, ZevirovConfig } from '../../zevirov/types';
import { buildZevirov } from '../../zevirov/cellPass';
import { classifyDay } from '../../structure';
import {
  debriefText,
  frameworkOf,
  gradeMoment,
  historyIds,
  historyLines,
  knowableAt,
  lateSpike,
  MARKET_LINE,
  MOMENT_CHOICES,
  MOMENT_PROMPTS,
  PASS_TEXT,
  revealTexts,
  SCORE_LINE,
  type Answer,
  type DebriefMoment,
  type GradedMoment,
  type HistoryRow,
  type PlanRow,
  type RevealInput,
} from './moments';

export const PANEL_WIDTH = 340;
const ASK_NOTE =
  'The transport unlocks after your read. The panel shows only what was knowable at this moment.';
const btn = 'rounded border border-white/15 px-2 py-1 text-[11.5px] hover:bg-white/10 disabled:opacity-40';
const SCORE_COLOR = { right: 'text-emerald-400', wrong: 'text-amber-400', pass: 'text-mist' } as const;
const MARK = { right: '✓', wrong: '×', pass: '·' } as const;

export interface DebriefPanelProps {
  moments: readonly DebriefMoment[];
  bars: readonly Bar[];
  config: Partial<ZevirovConfig>;
  precision: number;
  overnightBars?: readonly Bar[];
  liquidation?: RevealInput['liquidation'];
  tempo?: RevealInput['tempo'];
  volume?: RevealInput['volume'];
  dayLabel: string;
  dayKey: string;
  days: readonly { label: string; index: number }[];
  focusedIndex: number;
  historyRows: readonly HistoryRow[];
  plans: readonly PlanRow[];
  openFramework?: string;
  /** HH:MM of an instant in the display zone. */
  clock: (at: number) => string;
  now?: () => number;
  onPickDay: (index: number) => void;
  onJump: (at: number) => void;
  onRevealPlay: () => void;
  onLock: (locked: boolean) => void;
  onComplete: (record: { day: string; at: number; moments: GradedMoment[] }) => void;
  onAddNote: (text: string) => void;
  onClose: () => void;
}

type Step = { kind: 'ask' | 'reveal'; i: number } | { kind: 'summary' };

// Where the panel was dragged, for the page's life.
let placed: { left: number; top: number } | null = null;

export function DebriefPanel(p: DebriefPanelProps) {
  const [step, setStep] = useState<Step>({ kind: 'ask', i: 0 });
  const [answers, setAnswers] = useState<Record<number, Answer>>({});
  const [pos, setPos] = useState(placed);
  const [draft, setDraft] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [added, setAdded] = useState(false);
  const completed = useRef(false);
  const box = useRef<HTMLDivElement>(null);
  const area = useRef<HTMLTextAreaElement>(null);
  const cb = useRef(p);
  cb.current = p;
  const fx = (v: number) => (Number.isFinite(v) ? v.toFixed(p.precision) : '–');
  const framework = frameworkOf(p.openFramework);
  const n = p.moments.length;

  // Entering an ask step jumps the replay to the moment and locks the transport.
  const askAt = step.kind === 'ask' ? p.moments[step.i]?.at : undefined;
  useEffect(() => {
    if (askAt === undefined) return;
    cb.current.onJump(askAt);
    cb.current.onLock(true);
  }, [askAt]);
  useEffect(() => () => cb.current.onLock(false), []);

  const graded = useMemo(
    () => p.moments.map((m, i) => gradeMoment(p.bars, m, answers[i])),
    [p.moments, p.bars, answers],
  );
  const sessionRead = useMemo(() => {
    const prof = buildZevirov(p.bars, p.config);
    return prof.levels.length > 0 ? classifyDay(prof, { precision: p.precision }) : null;
  }, [p.bars, p.config, p.precision]);
  const summaryText = useMemo(
    () => debriefText(p.dayLabel, sessionRead?.headline, graded, p.plans, p.clock),
    [p.dayLabel, sessionRead, graded, p.plans, p.clock],
  );

  useEffect(() => {
    if (step.kind !== 'summary' || completed.current) return;
    completed.current = true;
    cb.current.onComplete({ day: p.dayKey, at: (p.now ?? Date.now)(), moments: graded });
  }, [step, p.dayKey, p.now, graded]);

  const answer = (i: number, a: Answer) => {
    setAnswers((x) => ({ ...x, [i]: a }));
    setStep({ kind: 'reveal', i });
    p.onLock(false);
    p.onRevealPlay();
  };

  const startDrag = (e: ReactPointerEvent<HTMLDivElement>) => {
    if ((e.target as HTMLElement).closest('button, select, option, input, textarea')) return;
    const el = box.current;
    const parent = el?.offsetParent as HTMLElement | null;
    if (!el || !parent) return;
    e.preventDefault();
    const dx = e.clientX - el.offsetLeft;
    const dy = e.clientY - el.offsetTop;
    const move = (ev: PointerEvent) => {
      const left = Math.max(0, Math.min(parent.clientWidth - el.offsetWidth, ev.clientX - dx));
      const top = Math.max(0, Math.min(parent.clientHeight - el.offsetHeight, ev.clientY - dy));
      placed = { left, top };
      setPos(placed);
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  // What the current moment shows, worked out once per step rather than on every replay frame.
  const current = step.kind === 'summary' ? null : (p.moments[step.i] ?? null);
  const revealing = step.kind === 'reveal';
  const known = useMemo(
    () =>
      current
        ? knowableAt(p.bars, current.at, p.config, { precision: p.precision, openFramework: p.openFramework })
        : null,
    [current, p.bars, p.config, p.precision, p.openFramework],
  );
  const revealed = useMemo(() => {
    if (!current || !revealing) return null;
    const spike =
      current.kind === 'late-spike-up' || current.kind === 'late-spike-down' ? lateSpike(p.bars) : null;
    const early =
      current.kind === 'open-resolved'
        ? knowableAt(p.bars, current.at, p.config, { precision: p.precision }).read?.openType
        : undefined;
    return {
      lines: revealTexts({
        bars: p.bars,
        moment: current,
        config: p.config,
        precision: p.precision,
        overnightBars: p.overnightBars,
        liquidation: p.liquidation,
        tempo: p.tempo,
        volume: p.volume,
      }),
      history: historyLines(
        historyIds(current, { framework, openType: early, spikeConfirmed: spike?.confirmed }),
        p.historyRows,
      ),
    };
  }, [
    current,
    revealing,
    p.bars,
    p.config,
    p.precision,
    p.overnightBars,
    p.liquidation,
    p.tempo,
    p.volume,
    framework,
    p.historyRows,
  ]);

  const knowBox = (m: DebriefMoment) => {
    const k = known ?? knowableAt(p.bars, m.at, p.config, { precision: p.precision });
    const q = k.profile;
    const ib = p.config.initialBalancePeriods || 2;
    const ibKnown = q.periods.length >= ib && Number.isFinite(q.ibHigh) && Number.isFinite(q.ibLow);
    return (
      <>
        <div className="font-semibold" data-testid="debrief-title">
          {m.title}
        </div>
        <div className="text-mist">
          {p.clock(m.at)} · last {fx(m.price)}
        </div>
        <div
          className="rounded border border-white/10 bg-black/30 p-1.5 text-[11px]"
          data-testid="debrief-known"
        >
          {k.read && <div className="text-fog">{k.read.headline}</div>}
          <div>
            Range so far {fx(q.rangeLow)} to {fx(q.rangeHigh)}
          </div>
          <div>{ibKnown ? `IB ${fx(q.ibLow)} to ${fx(q.ibHigh)}` : 'IB forming'}</div>
          <div>
            Value {fx(q.val)} to {fx(q.vah)}
          </div>
          <div>TPOC {fx(q.tpoc)}</div>
        </div>
      </>
    );
  };

  const header = (
    <div
      className="flex cursor-move items-center gap-2 border-b border-white/10 px-2 py-1.5"
      title="Drag to move"
      onPointerDown={startDrag}
      data-testid="debrief-grip"
    >
      <span className="font-semibold">Debrief</span>
      {p.days.length > 1 ? (
        <select
          className="rounded bg-black/40 text-[11px]"
          title="The day under review"
          value={p.focusedIndex}
          onChange={(e) => p.onPickDay(Number(e.target.value))}
        >
          {p.days.map((d) => (
            <option key={d.index} value={d.index}>
              {d.label}
            </option>
          ))}
        </select>
      ) : (
        <span>{p.dayLabel}</span>
      )}
      <span className="flex-1 text-right text-mist" data-testid="debrief-step">
        {step.kind === 'summary' ? 'summary' : `moment ${step.i + 1}/${n}`}
      </span>
      <button type="button" aria-label="Close debrief" className="px-1 hover:text-fog" onClick={p.onClose}>
        ×
      </button>
    </div>
  );

  let body;
  if (step.kind === 'ask') {
    const m = p.moments[step.i];
    const [up, down, flat] = MOMENT_CHOICES[m.kind];
    body = (
      <>
        {knowBox(m)}
        <div className="mt-1">{MOMENT_PROMPTS[m.kind]}</div>
        <div className="flex flex-col gap-1">
          {(
            [
              ['up', up],
              ['down', down],
              ['flat', flat],
              ['pass', PASS_TEXT],
            ] as const
          ).map(([a, t]) => (
            <button
              key={a}
              type="button"
              className={`${btn} text-left`}
              data-answer={a}
              onClick={() => answer(step.i, a)}
            >
              {t}
            </button>
          ))}
        </div>
        <div className="text-[11px] text-mist">{ASK_NOTE}</div>
      </>
    );
  } else if (step.kind === 'reveal') {
    const m = p.moments[step.i];
    const g = graded[step.i];
    const history = revealed?.history ?? [];
    const last = step.i === n - 1;
    body = (
      <>
        {knowBox(m)}
        <div data-testid="debrief-reveal" className="flex flex-col gap-0.5">
          {(revealed?.lines ?? []).map((t) => (
            <div key={t}>{t}</div>
          ))}
          <div>{MARKET_LINE[g.actual]}</div>
          <div className={SCORE_COLOR[g.score]} data-score={g.score}>
            {SCORE_LINE[g.score]}
          </div>
          {history.map((t) => (
            <div key={t} className="text-[11px] text-mist">
              {t}
            </div>
          ))}
        </div>
        <button
          type="button"
          className={btn}
          onClick={() => setStep(last ? { kind: 'summary' } : { kind: 'ask', i: step.i + 1 })}
        >
          {last ? 'Finish' : 'Next moment'}
        </button>
      </>
    );
  } else {
    const text = draft ?? summaryText;
    body = (
      <>
        {sessionRead && <div className="font-semibold">{sessionRead.headline}</div>}
        <ul className="flex flex-col gap-0.5" data-testid="debrief-summary">
          {graded.map((g) => (
            <li key={g.at} className="flex gap-1.5">
              <span className={SCORE_COLOR[g.score]}>{MARK[g.score]}</span>
              <span className="flex-1">{g.title}</span>
              <span className="text-mist">{p.clock(g.at)}</span>
            </li>
          ))}
          {p.plans.map((pl, i) => (
            <li key={`plan${i}`} className="text-mist">
              Plan {pl.title || pl.scenario}: {pl.state}.
              {pl.outcome ? ` Outcome: ${pl.outcome}` : ' Outcome unanswered'}
            </li>
          ))}
        </ul>
        <textarea
          ref={area}
          rows={8}
          aria-label="Drafted journal entry"
          className="w-full resize-y rounded border border-white/15 bg-black/30 p-1.5 text-[11.5px]"
          value={text}
          onChange={(e) => setDraft(e.target.value)}
        />
        <div className="flex gap-1.5">
          <button
            type="button"
            className={btn}
            onClick={() => {
              const shown = () => {
                setCopied(true);
                setTimeout(() => setCopied(false), 1500);
              };
              Promise.resolve()
                .then(() => navigator.clipboard.writeText(text))
                .then(shown, () => {
                  area.current?.select();
                  if (document.execCommand('copy')) shown();
                });
            }}
          >
            {copied ? 'Copied' : 'Copy as text'}
          </button>
          <button
            type="button"
            className={btn}
            disabled={text.trim() === '' || added}
            onClick={() => {
              setAdded(true);
              p.onAddNote(text.trim());
            }}
          >
            {added ? 'Added to Notes' : 'Add to Notes'}
          </button>
          <span className="flex-1" />
          <button type="button" className={btn} onClick={p.onClose}>
            Close
          </button>
        </div>
      </>
    );
  }

  return (
    <div
      ref={box}
      role="dialog"
      aria-label="Session Debrief"
      data-testid="debrief-panel"
      className="pointer-events-auto absolute z-30 flex flex-col rounded border border-white/15 bg-abyss/95 text-[12px] text-fog shadow-lg"
      style={{ width: PANEL_WIDTH, ...(pos ? { left: pos.left, top: pos.top } : { right: 8, top: 8 }) }}
    >
      {header}
      <div className="flex flex-col gap-1.5 p-2">{body}</div>
    </div>
  );
}
