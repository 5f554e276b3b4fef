// The rail's Chart group: view, composites, profile sets, compression, cumulative volume,
// crosshair, replay, live tail, the read defaults and workspaces.
import { useState, type ReactNode } from 'react';
import { Icon, notify } from '../../shell/ui';
import { AddSetControl } from '../../zevirov/AddSetControl';
import { SPAN_LABELS, type ZevirovSpan } from '../../zevirov/composites';
import { StylePanel, type StylePanelOptions } from '../../zevirov-chart/style/StylePanel';
import type { SetStyle } from '../../zevirov-chart/display';
import type { ChartTheme } from '../../zevirov-chart/themes';
import { AGE_BUCKETS, bucketSummary, type ZevirovSet } from '../constants';
import type { WorkstationSettings } from '../settings';
import { addSet, duplicateSet, moveSet, removeSet, updateSet } from '../sync/setOps';
import { addComposite, compositeRanges, removeComposite, updateComposite } from '../viewProfiles';
import { minuteToDisplay } from '../zones';
import { CumulativeSection } from './CumulativeControls';
import {
  editCompositeDate,
  effectiveRange,
  quickMode,
  RED,
  REPLAY_START_REFUSED,
  replayStartMinute,
  setButtons,
  setStyleSummary,
  squeezeOfVScale,
  tickValueLine,
  utcToday,
  vScaleOfSqueeze,
  type LoadedDays,
} from './model';
import { Section } from './Rail';
import { DateInput, TimeInput } from './TimeInput';
import { Button, Check, Label, Note, Segmented, Select, Slider, Swatch, TextField, Toggle } from './widgets';

type Patch = (p: Partial<WorkstationSettings>) => void;

export interface ReplayHook {
  on: boolean;
  /** The replayed day's label, when it has one. */
  dayLabel: string | null;
  start(index: number, minute: number): void;
  stop(): void;
}

export interface WorkspaceHook {
  names: readonly string[];
  name: string;
  setName(name: string): void;
  save(): void;
  load(name: string): void;
  remove(name: string): void;
  exportOne(name: string): void;
  importFile(): void;
  hasCaptainUndo: boolean;
  applyCaptain(): void;
  restoreCaptain(): void;
}

export interface ChartGroupProps {
  settings: WorkstationSettings;
  patch: Patch;
  theme: ChartTheme;
  inShell: boolean;
  zoneAbbr: string;
  /** The loaded trading days in order (key, label, whether it has bars). */
  days: readonly { key: string; label: string; bars: number }[];
  loaded: LoadedDays;
  selectedIndex: number;
  tickSize: number;
  decimals: number;
  /** The data carry buyer and seller sides; volume at price is present. */
  sided: boolean;
  hasVap: boolean;
  replay: ReplayHook;
  workspace: WorkspaceHook;
  now?: () => number;
}

const PERIODS = [5, 15, 30, 60].map((v) => ({ value: v, label: v === 60 ? '1h' : `${v}m` }));
const TICKS = [1, 2, 4, 8].map((v) => ({ value: v, label: String(v) }));
const SPANS: readonly ZevirovSpan[] = ['day', 'week', 'month', 'year'];
const MAX_COMPOSITES = 8;
const COMPOSITE_LIMIT = 'The chart holds at most 8 composites.';

function shortDate(key: string): string {
  const [y, m, d] = key.split('-');
  return `${Number(m)}/${Number(d)}/${y.slice(2)}`;
}

export function ChartGroup(p: ChartGroupProps) {
  const s = p.settings;
  const multi = s.view !== 'composite';
  return (
    <>
      <ViewSection {...p} />
      {!multi && <CompositeSection {...p} />}
      {multi && <SetsSection {...p} />}
      <Section title="Compression">
        <Label>Ticks per row (whole chart)</Label>
        {[
          [1, 2, 4, 8],
          [16, 32, 64, 128],
        ].map((row) => (
          <Segmented
            key={row[0]}
            label="Ticks per row"
            value={Number(s.display.tickMult) || 1}
            options={row.map((v) => ({ value: v, label: `×${v}` }))}
            onChange={(v) => p.patch({ display: { ...s.display, tickMult: v } })}
          />
        ))}
        <Note>
          Groups more ticks into each row across every set. Letters stay full size and the chart packs down.
          It multiplies each set's own Tick, so references also recompute at the coarser increment. Good for
          NQ.
        </Note>
        <Slider
          label="Vertical squeeze"
          value={squeezeOfVScale(s.display.vScale)}
          min={0}
          max={70}
          step={5}
          show={(v) => `${v}%`}
          onChange={(v) => p.patch({ display: { ...s.display, vScale: vScaleOfSqueeze(v) } })}
        />
        <Note>
          Secondary, visual only: shrinks rows and letters together for a small nudge. Use ticks per row
          first.
        </Note>
      </Section>
      <CumulativeSection {...p} />
      <Section title="Crosshair" sectionKey="Synced crosshair">
        <Toggle
          label="Vertical line"
          on={!!s.display.crosshairVertical}
          onChange={(on) => p.patch({ display: { ...s.display, crosshairVertical: on } })}
        />
        <Toggle
          label="Sync across windows"
          on={s.syncCrosshair}
          onChange={(on) => p.patch({ syncCrosshair: on })}
        />
        <Note>
          Share the hovered price with every other open DevuverUziz window on this machine. Same symbol: a
          dashed line at the exact price. Different symbol: the line lands at the same fraction of this
          chart's day range, the ES vs NQ divergence read.
        </Note>
        {s.syncCrosshair && (
          <Note>
            Open a second window (or browser tab) with this switch on in both. Hover either chart and the
            other shows a dashed marker.
          </Note>
        )}
      </Section>
      {multi && <ReplaySection {...p} />}
      {multi && p.inShell && (
        <Section title="Live tail">
          <Toggle
            label="Grow bars from live trades"
            on={s.liveTailOn}
            onChange={(on) => p.patch({ liveTailOn: on })}
          />
          <Note>
            On the live feed, the current period's volume bars grow a translucent tip from each trade and the
            next bar update absorbs it. New levels get a dim period letter until a bar confirms them. Hides
            itself if ticks stall.
          </Note>
        </Section>
      )}
      <DefaultsSection {...p} />
      <WorkspaceSection {...p} />
    </>
  );
}

function ViewSection(p: ChartGroupProps) {
  const s = p.settings;
  const multi = s.view !== 'composite';
  const lr = s.loadRange;
  const now = p.now ?? Date.now;
  return (
    <Section title="View">
      <Segmented
        label="View"
        value={multi ? 'multi' : 'composite'}
        options={[
          { value: 'multi', label: 'Multi' },
          { value: 'composite', label: 'Composite' },
        ]}
        onChange={(view) => p.patch({ view })}
      />
      <Note>
        {multi
          ? 'Settings below apply to the multi-day chart (per set).'
          : 'Settings below apply to the composite chart.'}
      </Note>
      {multi && (
        <>
          <Toggle label="Set legend" on={s.showSetLegend} onChange={(on) => p.patch({ showSetLegend: on })} />
          <Label>Date labels</Label>
          <Segmented
            label="Date labels"
            value={String(s.display.dateAxis ?? 'top')}
            options={[
              { value: 'top', label: 'Top' },
              { value: 'bottom', label: 'Bottom' },
              { value: 'both', label: 'Both' },
            ]}
            onChange={(v) => p.patch({ display: { ...s.display, dateAxis: v as 'top' } })}
          />
          <Select
            label="Load range"
            shown="Load range"
            value={lr.mode}
            options={[
              { value: 'all', label: 'All loaded days' },
              { value: 'week', label: 'This week' },
              { value: 'month', label: 'This month' },
              { value: '2months', label: 'Last two months' },
              { value: 'custom', label: 'Custom dates' },
            ]}
            onChange={(mode) => p.patch({ loadRange: mode === 'custom' ? { ...lr, mode } : { mode } })}
          />
          {lr.mode === 'custom' && (
            <>
              <label className="flex items-center gap-2">
                <span className="w-8 text-mist">From</span>
                <DateInput
                  label="From"
                  value={lr.start ?? ''}
                  onChange={(start) => p.patch({ loadRange: { ...lr, start } })}
                />
              </label>
              <Check
                label="End = current (today)"
                on={!lr.end}
                onChange={(on) =>
                  p.patch({
                    loadRange: on ? { mode: 'custom', start: lr.start } : { ...lr, end: utcToday(now()) },
                  })
                }
              />
              {lr.end && (
                <label className="flex items-center gap-2">
                  <span className="w-8 text-mist">To</span>
                  <DateInput
                    label="To"
                    value={lr.end}
                    onChange={(end) => p.patch({ loadRange: { ...lr, end } })}
                  />
                </label>
              )}
            </>
          )}
          <Note>Only goes back as far as the current contract and your data provider allow.</Note>
          <Toggle
            label="Friday and holiday after-close hour"
            on={s.afterCloseOn}
            onChange={(on) => p.patch({ afterCloseOn: on })}
          />
          <Note>
            The hour after the 4:00 PM close on a Friday, or before an exchange holiday, has no trading day of
            its own. On: overnight profiles that start at 4:00 PM draw it as a small column of its own. Off:
            it is left off the chart. Saved history is not changed.
          </Note>
        </>
      )}
    </Section>
  );
}

function CompositeSection(p: ChartGroupProps) {
  const s = p.settings;
  const [limitShown, setLimitShown] = useState(false);
  const ranges = compositeRanges(s);
  const many = ranges.length > 1;
  const edit = (i: number, def: Parameters<typeof updateComposite>[2]) =>
    p.patch(updateComposite(s, i, def) as Partial<WorkstationSettings>);
  return (
    <Section title="Composite">
      <Note>One merged profile over a date range. Uncheck All day to limit each day to a time window.</Note>
      <Label>Dates</Label>
      {ranges.map((def, i) => {
        const r = effectiveRange(def, p.loaded);
        const n = i + 1;
        return (
          <div key={i} className="flex flex-col gap-1" data-composite={n}>
            {(many || i > 0) && (
              <div className="flex items-center justify-between">
                <span className="text-[11px] font-semibold">{`Composite ${n}`}</span>
                <button
                  type="button"
                  title="Remove composite"
                  aria-label={`Remove composite ${n}`}
                  onClick={() => p.patch(removeComposite(s, i) as Partial<WorkstationSettings>)}
                >
                  ×
                </button>
              </div>
            )}
            <div className="flex items-center gap-1">
              <DateInput
                label={i === 0 ? 'Composite start' : `Composite ${n} start`}
                value={r.lo}
                min={p.loaded.first}
                max={p.loaded.last}
                onChange={(v) => edit(i, editCompositeDate(def, 'start', v, p.loaded))}
              />
              <span className="text-mist">to</span>
              <DateInput
                label={i === 0 ? 'Composite end' : `Composite ${n} end`}
                value={r.hi}
                min={p.loaded.first}
                max={p.loaded.last}
                onChange={(v) => edit(i, editCompositeDate(def, 'end', v, p.loaded))}
              />
            </div>
            <div className="flex gap-1">
              {(['week', 'month', 'year'] as const).map((m) => (
                <button
                  key={m}
                  type="button"
                  title={`So far this ${m}`}
                  aria-pressed={def.mode === m}
                  className={`flex-1 rounded px-1 text-[11px] ${def.mode === m ? 'bg-gold text-abyss' : 'bg-swell/60'}`}
                  onClick={() => edit(i, quickMode(def, m))}
                >
                  {m}
                </button>
              ))}
            </div>
          </div>
        );
      })}
      <Button
        onClick={() => {
          const r = addComposite(s, p.loaded.first, p.loaded.last);
          if (r.ok) p.patch(r.patch as Partial<WorkstationSettings>);
          setLimitShown(!r.ok);
        }}
      >
        Add composite
      </Button>
      {limitShown && ranges.length >= MAX_COMPOSITES && (
        <p role="status" style={{ color: RED }}>
          {COMPOSITE_LIMIT}
        </p>
      )}
      <Check label="All day" on={s.compositeAllDay} onChange={(on) => p.patch({ compositeAllDay: on })} />
      {!s.compositeAllDay && (
        <div className="flex items-center gap-1">
          <TimeInput
            label="Composite window start"
            minute={s.compositeWinStart}
            timezone={s.timezone}
            onChange={(m) => p.patch({ compositeWinStart: m })}
          />
          <span className="text-mist">{`to (${p.zoneAbbr})`}</span>
          <TimeInput
            label="Composite window end"
            minute={s.compositeWinEnd}
            timezone={s.timezone}
            onChange={(m) => p.patch({ compositeWinEnd: m })}
          />
        </div>
      )}
      <div className="flex gap-2">
        <Select
          label="Period"
          shown="Period"
          value={s.compositePeriod}
          options={PERIODS}
          onChange={(v) => p.patch({ compositePeriod: v })}
        />
        <Select
          label="Tick"
          shown="Tick"
          value={s.compositeTick}
          options={TICKS}
          onChange={(v) => p.patch({ compositeTick: v })}
        />
      </div>
      <Label>Style</Label>
      <StylePanel
        style={s.compositeStyle}
        mode={s.chartMode}
        onChange={(patch) => p.patch({ compositeStyle: { ...s.compositeStyle, ...patch } })}
        options={{
          metricFallback: s.metric === 'volume' ? 'volume' : 'tpo',
          maxVolWidth: 50,
          tickSided: p.sided,
          tickData: p.hasVap,
          letterDefaults: { letter: p.theme.tpoIn, single: p.theme.tpoSingle, out: p.theme.tpoOut },
          pocDefaults: { vpoc: p.theme.vpoc, tpoc: p.theme.poc, trail: p.theme.dynamicPoc },
        }}
      />
    </Section>
  );
}

function SetsSection(p: ChartGroupProps) {
  const s = p.settings;
  const sets = s.zevirovSets;
  const [displayOpen, setDisplayOpen] = useState<string | null>(null);
  const [styleOpen, setStyleOpen] = useState<string | null>(null);
  const put = (next: readonly ZevirovSet[]) => {
    if (next !== sets) p.patch({ zevirovSets: [...next] });
  };
  const upd = (id: string, patch: Partial<ZevirovSet>) => put(updateSet(sets, id, patch));
  return (
    <Section title="Zevirov sets">
      <Note>
        Each set builds a profile per day from its window and draws with its own look. Display scopes which
        days it shows; Style sets how it is drawn.
      </Note>
      {sets.map((set, i) => {
        const b = setButtons(i, sets.length);
        const display = { ...set.display } as Record<string, boolean | undefined>;
        const allOn = AGE_BUCKETS.every((a) => display[a.id] !== false);
        const span = (set.span ?? 'day') as ZevirovSpan;
        const options: StylePanelOptions = {
          setColor: set.color,
          showExpandRecency: true,
          spanSet: span !== 'day',
          tickSided: p.sided,
          tickData: p.hasVap,
          metricFallback: s.metric === 'volume' ? 'volume' : 'tpo',
          letterDefaults: { letter: p.theme.tpoIn, single: p.theme.tpoSingle, out: p.theme.tpoOut },
          pocDefaults: { vpoc: p.theme.vpoc, tpoc: p.theme.poc, trail: p.theme.dynamicPoc },
        };
        return (
          <div
            key={set.id}
            className="flex flex-col gap-1 rounded border border-swell p-1.5"
            data-set={set.id}
          >
            <div className="flex items-center gap-1">
              <Toggle
                label=""
                ariaLabel="Enable set"
                on={set.enabled}
                onChange={(enabled) => upd(set.id, { enabled })}
              />
              <input
                aria-label="Set name"
                value={set.name}
                onChange={(e) => upd(set.id, { name: e.target.value })}
                className="min-w-0 flex-1 rounded border border-swell bg-abyss px-1"
              />
              <Swatch
                label=""
                title="Label color"
                value={set.color}
                onPick={(color) => upd(set.id, { color })}
              />
              <SetButton
                title="Move up (left on chart)"
                disabled={!b.up}
                onClick={() => put(moveSet(sets, set.id, -1))}
              >
                ▲
              </SetButton>
              <SetButton
                title="Move down (right on chart)"
                disabled={!b.down}
                onClick={() => put(moveSet(sets, set.id, 1))}
              >
                ▼
              </SetButton>
              <SetButton
                title="Duplicate set"
                disabled={!b.duplicate}
                onClick={() => put(duplicateSet(sets, set.id))}
              >
                <Icon name="copy" size={11} />
              </SetButton>
              <SetButton title="Remove set" disabled={!b.remove} onClick={() => put(removeSet(sets, set.id))}>
                ×
              </SetButton>
            </div>
            <span className="text-mist">{`Window (${p.zoneAbbr})`}</span>
            <div className="flex items-center gap-1">
              <TimeInput
                label="Set window start"
                minute={set.sessionStart}
                timezone={s.timezone}
                onChange={(m) => upd(set.id, { sessionStart: m })}
              />
              <span className="text-mist">to</span>
              <TimeInput
                label="Set window end"
                minute={set.sessionEnd}
                timezone={s.timezone}
                onChange={(m) => upd(set.id, { sessionEnd: m })}
              />
            </div>
            <div className="flex gap-2">
              <Select
                label="Period"
                shown="Period"
                value={set.periodMinutes}
                options={PERIODS}
                onChange={(v) => upd(set.id, { periodMinutes: v })}
              />
              <Select
                label="Tick"
                shown="Tick"
                value={set.ticksPerLevel}
                options={TICKS}
                onChange={(v) => upd(set.id, { ticksPerLevel: v })}
              />
            </div>
            <Select
              label="Zevirov per"
              shown="Zevirov per"
              value={span}
              options={SPANS.map((v) => ({ value: v, label: SPAN_LABELS[v] }))}
              onChange={(v) => {
                const next = { ...set } as ZevirovSet;
                if (v === 'day') delete next.span;
                else next.span = v;
                put(sets.map((x) => (x.id === set.id ? next : x)));
              }}
            />
            {span !== 'day' && <Note>{`volume profile, one column per ${span}`}</Note>}
            <Button onClick={() => setDisplayOpen((o) => (o === set.id ? null : set.id))}>
              {`Display: ${bucketSummary(set.display)}`}
            </Button>
            {displayOpen === set.id && (
              <div className="flex flex-col gap-0.5 pl-2">
                {AGE_BUCKETS.map((a) => (
                  <Check
                    key={a.id}
                    label={a.label}
                    on={display[a.id] !== false}
                    onChange={(on) => upd(set.id, { display: { ...set.display, [a.id]: on } })}
                  />
                ))}
                <Check
                  label="Select all"
                  on={allOn}
                  onChange={() =>
                    upd(set.id, { display: Object.fromEntries(AGE_BUCKETS.map((a) => [a.id, true])) })
                  }
                />
              </div>
            )}
            <Button onClick={() => setStyleOpen((o) => (o === set.id ? null : set.id))}>
              {setStyleSummary(set)}
            </Button>
            {styleOpen === set.id && (
              <StylePanel
                style={set.style}
                mode={s.chartMode}
                options={options}
                onChange={(patch: Partial<SetStyle>) => upd(set.id, { style: { ...set.style, ...patch } })}
              />
            )}
          </div>
        );
      })}
      <AddSetControl
        count={sets.length}
        onAdd={(preset, color, span) => put(addSet(sets, preset, color, span))}
      />
    </Section>
  );
}

function SetButton(p: { title: string; disabled: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={p.title}
      aria-label={p.title}
      disabled={p.disabled}
      onClick={p.onClick}
      className="px-0.5 text-mist hover:text-fog disabled:opacity-30"
    >
      {p.children}
    </button>
  );
}

function ReplaySection(p: ChartGroupProps) {
  const withBars = p.days.map((d, i) => ({ ...d, i })).filter((d) => d.bars > 0);
  const pre = withBars.some((d) => d.i === p.selectedIndex) ? p.selectedIndex : (withBars.at(-1)?.i ?? -1);
  const [day, setDay] = useState<number | null>(null);
  const [start, setStart] = useState('09:30');
  const chosen = day !== null && withBars.some((d) => d.i === day) ? day : pre;
  return (
    <Section title="Replay">
      {p.replay.on ? (
        <>
          <Button onClick={p.replay.stop}>Stop replay</Button>
          <Note>{`Replaying ${p.replay.dayLabel ?? 'the chosen day'}. The bottom transport steps, plays, and sets the pace.`}</Note>
        </>
      ) : (
        <>
          <Select
            label="Replay day"
            value={chosen}
            options={withBars.map((d) => ({ value: d.i, label: d.label || shortDate(d.key) }))}
            onChange={setDay}
          />
          <div className="flex items-center gap-1">
            <input
              aria-label="Replay start time"
              title="ET start time, HH:MM"
              value={start}
              onChange={(e) => setStart(e.target.value)}
              className="w-16 rounded border border-swell bg-abyss px-1 text-center tabular-nums"
            />
            <Button
              disabled={chosen < 0}
              onClick={() => {
                const minute = replayStartMinute(start);
                if (minute === null) {
                  notify(REPLAY_START_REFUSED, 'error');
                  return;
                }
                p.replay.start(chosen, minute);
              }}
            >
              Start replay
            </Button>
          </div>
          <Note>
            The chart rewinds to that day and time, ET; everything after it hides, earlier days stay whole.
            The transport at the bottom plays it forward, down to ⅛ speed for a slow study. Live alerts and
            plan checks pause until you stop.
          </Note>
        </>
      )}
    </Section>
  );
}

function DefaultsSection(p: ChartGroupProps) {
  const s = p.settings;
  const tz = s.timezone;
  return (
    <Section title="Zevirov defaults">
      <Note>Defaults for your reads: the Daro'd Ozev and the watchlist.</Note>
      <Label>Value area basis</Label>
      <Segmented
        label="Value area basis"
        value={s.metric}
        options={[
          { value: 'tpo', label: 'TPO' },
          { value: 'volume', label: 'Volume' },
        ]}
        onChange={(metric) => p.patch({ metric })}
      />
      <Slider
        label="Value area coverage percent"
        caption="Coverage"
        value={s.vaPercent}
        min={30}
        max={95}
        step={1}
        show={(v) => `${v}%`}
        onChange={(vaPercent) => p.patch({ vaPercent })}
      />
      <Slider
        label="Initial balance periods"
        caption="Initial balance"
        value={s.ibPeriods}
        min={1}
        max={6}
        step={1}
        show={(v) => `${v} ${v === 1 ? 'period' : 'periods'}`}
        onChange={(ibPeriods) => p.patch({ ibPeriods })}
      />
      <Label>Default period</Label>
      <Segmented
        label="Default period"
        value={s.periodMinutes}
        options={PERIODS}
        onChange={(periodMinutes) => p.patch({ periodMinutes })}
      />
      <Label>Default tick increment</Label>
      <Segmented
        label="Default tick increment"
        value={s.ticksPerLevel}
        options={TICKS}
        onChange={(ticksPerLevel) => p.patch({ ticksPerLevel })}
      />
      <Note>{tickValueLine(s.ticksPerLevel, p.tickSize, p.decimals)}</Note>
      <Label>{`Default session window (${p.zoneAbbr})`}</Label>
      <div className="flex items-center gap-1">
        <span className="text-mist">RTH start</span>
        <TimeInput
          label="RTH start"
          minute={s.sessionStart}
          timezone={tz}
          onChange={(sessionStart) => p.patch({ sessionStart })}
        />
        <span className="text-mist">RTH end</span>
        <TimeInput
          label="RTH end"
          minute={s.sessionEnd}
          timezone={tz}
          onChange={(sessionEnd) => p.patch({ sessionEnd })}
        />
      </div>
      <Note>
        {`RTH = ${minuteToDisplay(570, tz)}–${minuteToDisplay(960, tz)} ${p.zoneAbbr}. Multi and composite columns use each set's own period, tick and window in Zevirov sets.`}
      </Note>
    </Section>
  );
}

function WorkspaceSection(p: ChartGroupProps) {
  const w = p.workspace;
  return (
    <Section title="Workspace">
      <Button onClick={w.applyCaptain}>
        <Icon name="wheel" size={14} /> Dazurur'u Zadovurev
      </Button>
      <Note>
        Replaces every chart's setup with the Captain's exact setup: profile sets, colors, and auto
        references. Your data, alerts, and saved levels stay yours. A Restore Previous Settings button then
        appears here to bring your own setup back.
      </Note>
      {w.hasCaptainUndo && <Button onClick={w.restoreCaptain}>Restore Previous Settings</Button>}
      <div className="flex gap-1">
        <TextField label="Workspace name" placeholder="Name…" value={w.name} onChange={w.setName} />
        <Button onClick={w.save}>Save</Button>
      </div>
      <Note>
        Changes are not saved automatically. Click Save to store the current layout (reuse the same name to
        update a saved one).
      </Note>
      {w.names.length === 0 ? (
        <Note>Save the current layout to reuse it later.</Note>
      ) : (
        w.names.map((n) => (
          <div key={n} className="flex items-center gap-1">
            <button
              type="button"
              className="min-w-0 flex-1 truncate text-left hover:text-gold"
              onClick={() => w.load(n)}
            >
              {n}
            </button>
            <button
              type="button"
              title="Export to file"
              aria-label="Export to file"
              onClick={() => w.exportOne(n)}
            >
              <Icon name="upload" size={12} />
            </button>
            <button type="button" title="Delete" aria-label="Delete" onClick={() => w.remove(n)}>
              ×
            </button>
          </div>
        ))
      )}
      <Button onClick={w.importFile}>Import workspace…</Button>
      <Note>
        Workspace files carry the layout, profile sets, styles, and drawings. Share them or move them between
        machines.
      </Note>
    </Section>
  );
}
