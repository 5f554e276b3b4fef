// The drawer's Plan tab: the day's scenario cards, the outcome questions and the editor.
import { useEffect, useState, type InputHTMLAttributes } from 'react';
import {
  clockText,
  conditionText,
  defaultCondition,
  HANDLES,
  HANDLE_TEXT,
  levelText,
  shownTitle,
  sortScenarios,
  STATE_BADGE,
  type ConditionKind,
  type OutcomeCall,
  type PlanCondition,
  type PlanLevel,
  type Scenario,
} from './model';
import type { PlanTabOps } from './usePlans';

const btn = 'rounded border border-white/15 px-2 py-0.5 text-[11px] hover:bg-white/10';
const DIR_COLOR = { long: 'text-emerald-400', short: 'text-rose-400', watch: 'text-mist' } as const;
const CALLS: readonly [OutcomeCall, string][] = [
  ['took', 'Took it'],
  ['skipped', 'Skipped'],
  ['faded', 'Faded it'],
];

function Outcome({ s, on }: { s: Scenario; on: (call: OutcomeCall) => void }) {
  return (
    <div className="mt-1 flex items-center gap-1 text-[11px]">
      Outcome:
      {CALLS.map(([c, t]) => (
        <button
          key={c}
          className={`${btn} ${s.outcome?.call === c ? 'bg-amber-500/30' : ''}`}
          onClick={() => on(c)}
        >
          {t}
        </button>
      ))}
    </div>
  );
}

export function PlanTab({ ops, precision, signal }: { ops: PlanTabOps; precision: number; signal: number }) {
  const fmt = (p: number) => p.toFixed(precision);
  const [draft, setDraft] = useState<Scenario | null>(null);
  // A raised plan signal opens the editor once on a new draft, also when it mounted the tab.
  useEffect(() => {
    if (ops.takeEditorRequest()) setDraft(ops.makeDraft());
  }, [signal, ops]);
  const card = (s: Scenario) => {
    const frozen = (k: string) => s.runtime.levels[k];
    const targets = s.targets.map((t, i) => {
      const v = frozen(`g${i}`) ?? (t.kind === 'price' ? t.price : undefined);
      const base = levelText(t, fmt, frozen(`g${i}`));
      return typeof v === 'number' && ops.currentPrice !== null
        ? `${base} (${v - ops.currentPrice >= 0 ? '+' : ''}${fmt(v - ops.currentPrice)} from here)`
        : base;
    });
    const live = s.state === 'armed' || s.state === 'active';
    return (
      <div
        key={s.id}
        data-scenario={s.id}
        className={`rounded border border-white/10 p-2 text-[12px] ${s.state === 'invalidated' || s.state === 'expired' ? 'opacity-60' : ''}`}
      >
        <div className="flex items-center gap-2">
          <span className={DIR_COLOR[s.direction]}>{s.direction}</span>
          <span className="flex-1 font-semibold">{shownTitle(s)}</span>
          <span className="rounded bg-white/10 px-1.5 text-[10.5px]">{STATE_BADGE[s.state]}</span>
        </div>
        {s.trigger.length > 0 && (
          <div>If {s.trigger.map((c, i) => conditionText(c, fmt, frozen(`t${i}`))).join(' and ')}</div>
        )}
        {s.invalidation.length > 0 && (
          <div>
            Out if {s.invalidation.map((c, i) => conditionText(c, fmt, frozen(`i${i}`))).join(' or ')}
          </div>
        )}
        {targets.length > 0 && <div>Targets: {targets.join(' · ')}</div>}
        {s.note && <div className="text-mist">{s.note}</div>}
        {ops.outcomesOn && ['achieved', 'invalidated', 'expired'].includes(s.state) && (
          <Outcome s={s} on={(c) => ops.onOutcome(s.id, c)} />
        )}
        <div className="mt-1 flex gap-1">
          {s.state === 'draft' && (
            <>
              <button type="button" className={btn} onClick={() => ops.onArm(s.id)}>
                Arm
              </button>
              <button type="button" className={btn} onClick={() => setDraft(s)}>
                Edit
              </button>
            </>
          )}
          {live && (
            <button type="button" className={btn} onClick={() => ops.onDisarm(s.id)}>
              Disarm
            </button>
          )}
          <button type="button" className={btn} onClick={() => ops.onDuplicate(s.id)}>
            Duplicate
          </button>
          {!live && (
            <button type="button" className={btn} onClick={() => ops.onRemove(s.id)}>
              Delete
            </button>
          )}
        </div>
      </div>
    );
  };
  return (
    <div className="flex flex-col gap-2 p-2 text-[12px]" data-plan-tab>
      <div className="flex items-center gap-2">
        <span className="flex-1 font-semibold">Battle plan</span>
        {!draft && (
          <button type="button" className={btn} onClick={() => setDraft(ops.makeDraft())}>
            New scenario
          </button>
        )}
      </div>
      <div className="text-mist">Educational read, not advice.</div>
      <label className="flex items-center gap-1">
        <input
          type="checkbox"
          checked={ops.outcomesOn}
          onChange={(e) => ops.onToggleOutcomes(e.target.checked)}
        />
        Outcome tracking
      </label>
      {ops.outcomesOn && (
        <div className="text-mist">
          Resolved plans ask one question: took it, skipped, or faded it. Answers land in the notes and feed
          the Session Debrief.
        </div>
      )}
      {ops.outcomesOn && ops.backlog && (
        <div className="rounded border border-amber-500/40 p-2">
          <div className="font-semibold">Unanswered from {ops.backlog.day}</div>
          {ops.backlog.scenarios.map((s) => (
            <div key={s.id}>
              <span className={DIR_COLOR[s.direction]}>{s.direction}</span> {shownTitle(s)} ·{' '}
              {STATE_BADGE[s.state]}
              <Outcome s={s} on={(c) => ops.onBacklogOutcome(s.id, c)} />
            </div>
          ))}
        </div>
      )}
      {draft && (
        <Editor
          key={draft.id}
          draft={draft}
          precision={precision}
          onChange={setDraft}
          onCancel={() => setDraft(null)}
          onSave={() => {
            ops.onSave(draft);
            setDraft(null);
          }}
          onArm={() => {
            ops.onSaveAndArm(draft);
            setDraft(null);
          }}
        />
      )}
      {!draft && ops.scenarios.length === 0 && (
        <div className="text-mist">
          No scenarios yet. Build one from structured pieces, arm it, and the app tracks it all session:
          trigger, invalidation, targets. Levels freeze at arm time.
        </div>
      )}
      {sortScenarios(ops.scenarios).map(card)}
      <div className="text-[10.5px] text-mist">
        Holds confirm on the minute close. Crosses read the swept bar span, so an outage backfill lands late
        but truthful. Levels freeze at arm time; VWAP stays live. Trend cessation follows the chip rule: a
        period trading two letters through the prior period&apos;s extreme ends the run.
      </div>
    </div>
  );
}

const KINDS: readonly [ConditionKind, string][] = [
  ['cross', 'cross'],
  ['hold', 'hold'],
  ['open', 'open'],
  ['repair', 'repair'],
  ['trend-cessation', 'trend cessation'],
  ['by-time', 'by time'],
];
const sel = 'rounded border border-white/15 bg-transparent px-1 text-[11px]';

/**
 * A box for one number of a condition. While it has the focus it shows what is typed and hands each
 * change on; otherwise it shows what the draft holds, so a clamped or refused entry, a removed row
 * above it or another scenario taken into the editor never leaves a stale number on screen.
 */
function KeptInput({
  kept,
  onText,
  ...rest
}: { kept: string; onText: (text: string) => void } & Omit<
  InputHTMLAttributes<HTMLInputElement>,
  'value' | 'defaultValue' | 'onChange'
>) {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <input
      {...rest}
      value={typed ?? kept}
      onFocus={() => setTyped(kept)}
      onBlur={() => setTyped(null)}
      onChange={(e) => {
        setTyped(e.target.value);
        onText(e.target.value);
      }}
    />
  );
}

function LevelPicker({
  level,
  precision,
  onChange,
}: {
  level: PlanLevel;
  precision: number;
  onChange: (l: PlanLevel) => void;
}) {
  return (
    <>
      <select
        className={sel}
        aria-label="Level"
        value={level.kind === 'price' ? 'price' : level.handle}
        onChange={(e) =>
          onChange(
            e.target.value === 'price'
              ? { kind: 'price', price: 0 }
              : { kind: 'handle', handle: e.target.value },
          )
        }
      >
        {HANDLES.map((h) => (
          <option key={h} value={h}>
            {HANDLE_TEXT[h]}
          </option>
        ))}
        <option value="price">a price...</option>
      </select>
      {level.kind === 'price' && (
        <KeptInput
          className={`${sel} w-20`}
          aria-label="Price"
          placeholder={precision >= 2 ? '7500.00' : '7500'}
          kept={level.price === 0 ? '' : String(level.price)}
          onText={(t) => {
            const v = Number(t);
            onChange({ kind: 'price', price: Number.isFinite(v) ? v : 0 });
          }}
        />
      )}
    </>
  );
}

function ConditionRow({
  c,
  precision,
  direction,
  onChange,
  onRemove,
}: {
  c: PlanCondition;
  precision: number;
  direction: Scenario['direction'];
  onChange: (c: PlanCondition) => void;
  onRemove: () => void;
}) {
  const pick = (
    options: readonly [string, string][],
    value: string,
    set: (v: string) => void,
    title?: string,
  ) => (
    <select className={sel} value={value} title={title} onChange={(e) => set(e.target.value)}>
      {options.map(([v, t]) => (
        <option key={v} value={v}>
          {t}
        </option>
      ))}
    </select>
  );
  return (
    <div className="flex flex-wrap items-center gap-1">
      {pick(KINDS, c.kind, (k) => onChange(defaultCondition(k as ConditionKind, direction)))}
      {(c.kind === 'cross' || c.kind === 'hold') && (
        <>
          {pick(
            [
              ['above', 'above'],
              ['below', 'below'],
            ],
            c.dir,
            (d) => onChange({ ...c, dir: d as 'above' | 'below' }),
          )}
          <LevelPicker
            level={c.level}
            precision={precision}
            onChange={(level) => onChange({ ...c, level })}
          />
        </>
      )}
      {c.kind === 'hold' && (
        <>
          for
          <KeptInput
            className={`${sel} w-12`}
            aria-label="Minutes"
            kept={String(c.minutes)}
            onText={(t) => {
              const v = Math.round(Number(t));
              onChange({ ...c, minutes: Number.isFinite(v) ? Math.min(240, Math.max(1, v)) : 1 });
            }}
          />
          min
        </>
      )}
      {c.kind === 'open' &&
        pick(
          [
            ['above-value', 'above prior value'],
            ['below-value', 'below prior value'],
            ['inside-value', 'inside prior value'],
            ['above-range', 'above prior range'],
            ['below-range', 'below prior range'],
          ],
          c.where,
          (w) => onChange({ ...c, where: w as typeof c.where }),
        )}
      {c.kind === 'repair' &&
        pick(
          [
            ['poor-high', 'poor high'],
            ['poor-low', 'poor low'],
            ['virgin-vpoc', 'naked VPOC'],
          ],
          c.ref,
          (r) => onChange({ ...c, ref: r as typeof c.ref }),
        )}
      {c.kind === 'trend-cessation' &&
        pick(
          [
            ['up', 'of the up run'],
            ['down', 'of the down run'],
            ['either', 'either direction'],
          ],
          c.trend,
          (t) => onChange({ ...c, trend: t as typeof c.trend }),
          "A run ceases when a period trades two letters through the prior period's extreme (the chip rule)",
        )}
      {c.kind === 'by-time' && (
        <KeptInput
          className={`${sel} w-14`}
          title="ET time, HH:MM"
          kept={clockText(c.minuteEt)}
          onText={(t) => {
            const m = /^(\d{1,2}):(\d{2})$/.exec(t.trim());
            if (m) onChange({ ...c, minuteEt: Math.min(1439, Number(m[1]) * 60 + Number(m[2])) });
          }}
        />
      )}
      <button type="button" className={btn} aria-label="Remove condition" onClick={onRemove}>
        ×
      </button>
    </div>
  );
}

function Editor(p: {
  draft: Scenario;
  precision: number;
  onChange: (s: Scenario) => void;
  onSave: () => void;
  onArm: () => void;
  onCancel: () => void;
}) {
  const d = p.draft;
  const list = (key: 'trigger' | 'invalidation', title: string, added: PlanCondition) => (
    <div>
      <div className="text-mist">{title}</div>
      {d[key].map((c, i) => (
        <ConditionRow
          key={`${key}${i}-${c.kind}`}
          c={c}
          precision={p.precision}
          direction={d.direction}
          onChange={(n) => p.onChange({ ...d, [key]: d[key].map((x, j) => (j === i ? n : x)) })}
          onRemove={() => p.onChange({ ...d, [key]: d[key].filter((_, j) => j !== i) })}
        />
      ))}
      <button type="button" className={btn} onClick={() => p.onChange({ ...d, [key]: [...d[key], added] })}>
        + condition
      </button>
    </div>
  );
  return (
    <form
      className="flex flex-col gap-2 rounded border border-amber-500/40 p-2"
      data-plan-editor
      onSubmit={(e) => {
        e.preventDefault();
        p.onArm();
      }}
      onKeyDown={(e) => {
        if (e.key === 'Escape') p.onCancel();
      }}
    >
      <input
        autoFocus
        className={`${sel} text-[12px]`}
        placeholder="Scenario title"
        value={d.title}
        onChange={(e) => p.onChange({ ...d, title: e.target.value })}
      />
      <select
        className={sel}
        aria-label="Direction"
        value={d.direction}
        onChange={(e) => p.onChange({ ...d, direction: e.target.value as Scenario['direction'] })}
      >
        <option value="long">long</option>
        <option value="short">short</option>
        <option value="watch">watch</option>
      </select>
      {list('trigger', 'If (all must hold)', defaultCondition('cross'))}
      {list('invalidation', 'Out (any kills it)', {
        kind: 'cross',
        dir: 'below',
        level: { kind: 'handle', handle: 'val' },
      })}
      <div>
        <div className="text-mist">Targets</div>
        {d.targets.map((t, i) => (
          <div key={`g${i}`} className="flex items-center gap-1">
            <LevelPicker
              level={t}
              precision={p.precision}
              onChange={(n) => p.onChange({ ...d, targets: d.targets.map((x, j) => (j === i ? n : x)) })}
            />
            <button
              type="button"
              className={btn}
              onClick={() => p.onChange({ ...d, targets: d.targets.filter((_, j) => j !== i) })}
            >
              ×
            </button>
          </div>
        ))}
        <button
          type="button"
          className={btn}
          onClick={() => p.onChange({ ...d, targets: [...d.targets, { kind: 'handle', handle: 'tpoc' }] })}
        >
          + target
        </button>
      </div>
      <textarea
        className={`${sel} text-[12px]`}
        placeholder="Note (optional)"
        value={d.note}
        onChange={(e) => p.onChange({ ...d, note: e.target.value })}
      />
      <div className="flex gap-1">
        <button type="submit" className={btn}>
          Arm (Enter)
        </button>
        <button type="button" className={btn} onClick={p.onSave}>
          Save draft
        </button>
        <button type="button" className={btn} onClick={p.onCancel}>
          Cancel (Esc)
        </button>
      </div>
    </form>
  );
}
