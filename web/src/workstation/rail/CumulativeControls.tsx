// The cumulative volume section: one family of controls per docked histogram.
import type { WorkstationSettings } from '../settings';
import { daysToLoadOf, thresholdOf } from './model';
import { Section } from './Rail';
import { DateInput } from './TimeInput';
import { Label, Note, Segmented, Slider, Swatch, TextField, Toggle } from './widgets';
import type { ChartGroupProps } from './ChartGroup';

type Family = 'cum' | 'cum2' | 'ccum' | 'ccum2';

function CumulativeControls(
  p: ChartGroupProps & { family: Family; prefix: string; first: boolean; dockKey: 'cumDock' | 'ccumDock' },
) {
  const s = p.settings as unknown as Record<string, unknown>;
  const k = (suffix: string) => `${p.family}${suffix}`;
  const get = <T,>(suffix: string) => s[k(suffix)] as T;
  const set = (suffix: string, v: unknown) => p.patch({ [k(suffix)]: v } as Partial<WorkstationSettings>);
  const P = p.prefix;
  const dock = p.settings[p.dockKey];
  const enabled = p.settings.zevirovSets.filter((z) => z.enabled);
  const fromSets = get<string[]>('FromSets');
  return (
    <div className="flex flex-col gap-1.5 border-l-2 border-gold/40 pl-2" data-family={p.family}>
      <Toggle
        label="Use date range"
        on={get<boolean>('Range')}
        onChange={(on) => set('Range', on)}
        hint="Off: sum the last N loaded days. On: sum a specific start-to-end date window (within the data you have loaded)."
      />
      {get<boolean>('Range') ? (
        <div className="flex items-center gap-1">
          <span className="text-mist">Start</span>
          <DateInput
            label={`${P} start date`}
            value={get<string>('Start') || p.loaded.first}
            min={p.loaded.first}
            max={p.loaded.last}
            onChange={(v) => set('Start', v)}
          />
          <span className="text-mist">End</span>
          <DateInput
            label={`${P} end date`}
            value={get<string>('End') || p.loaded.last}
            min={p.loaded.first}
            max={p.loaded.last}
            onChange={(v) => set('End', v)}
          />
        </div>
      ) : (
        <label className="flex items-center justify-between gap-2">
          <span className="text-mist">Days to load</span>
          <TextField
            label={`${P} days to load`}
            className="w-20"
            value={String(get<number>('Days'))}
            commit={(t) => set('Days', daysToLoadOf(t))}
          />
        </label>
      )}
      <Label>Dock side</Label>
      {p.first ? (
        <Segmented
          label={`${P} dock side`}
          value={dock}
          options={[
            { value: 'left', label: 'Left' },
            { value: 'right', label: 'Right' },
          ]}
          onChange={(v) => p.patch({ [p.dockKey]: v } as Partial<WorkstationSettings>)}
        />
      ) : (
        <span>{`${dock === 'left' ? 'Right' : 'Left'} (opposite of first)`}</span>
      )}
      <Slider
        label={`${P} width percent`}
        caption="Width"
        value={Math.round(get<number>('WidthPct') * 100)}
        min={2}
        max={40}
        step={1}
        show={(v) => `${v}%`}
        onChange={(v) => set('WidthPct', v / 100)}
      />
      <Slider
        label={`${P} opacity percent`}
        caption="Opacity"
        value={Math.round(get<number>('Opacity') * 100)}
        min={10}
        max={100}
        step={5}
        show={(v) => `${v}%`}
        onChange={(v) => set('Opacity', v / 100)}
      />
      <Swatch
        label="Near color (docked edge)"
        value={get<string>('NearColor')}
        onPick={(c) => set('NearColor', c)}
      />
      <Swatch
        label="Far color (bar tips)"
        value={get<string>('FarColor')}
        onPick={(c) => set('FarColor', c)}
      />
      <Label>Volume from sets</Label>
      {enabled.length === 0 ? (
        <Note>No profile sets enabled.</Note>
      ) : (
        enabled.map((z) => (
          <label key={z.id} className="flex items-center gap-2">
            <input
              type="checkbox"
              className="accent-gold"
              checked={fromSets.length === 0 || fromSets.includes(z.id)}
              onChange={(e) => {
                const base = fromSets.length === 0 ? enabled.map((x) => x.id) : fromSets;
                set(
                  'FromSets',
                  e.target.checked ? [...new Set([...base, z.id])] : base.filter((id) => id !== z.id),
                );
              }}
            />
            <span className="inline-block h-2 w-2 rounded-full" style={{ background: z.color }} />
            {z.name}
          </label>
        ))
      )}
      {p.first && (
        <Note>All checked = full 24-hour volume. Uncheck a set (like overnight) for RTH-only.</Note>
      )}
      <Toggle label="Show value area" on={get<boolean>('VaShow')} onChange={(on) => set('VaShow', on)} />
      {get<boolean>('VaShow') && (
        <>
          <Swatch label="VA color" value={get<string>('VaColor')} onPick={(c) => set('VaColor', c)} />
          <Slider
            label={`${P} value area percent`}
            caption="VA coverage"
            value={Math.round(get<number>('VaPercent') * 100)}
            min={30}
            max={95}
            step={1}
            show={(v) => `${v}%`}
            onChange={(v) => set('VaPercent', v / 100)}
          />
        </>
      )}
      <Toggle
        label="Filter low volume"
        on={get<boolean>('VolFilterOn')}
        onChange={(on) => set('VolFilterOn', on)}
        hint="Hide price rows whose total volume is below the threshold."
      />
      {get<boolean>('VolFilterOn') && (
        <label className="flex items-center justify-between gap-2">
          <span className="text-mist">Threshold</span>
          <TextField
            label={`${P} volume threshold`}
            className="w-24"
            value={String(get<number>('VolThreshold'))}
            commit={(t) => set('VolThreshold', thresholdOf(t))}
          />
        </label>
      )}
      {p.first && (
        <Note>
          Sums the volume you have loaded: the last N days, or a chosen date window. Only loaded days count,
          so load the history first if a range reaches back further. Uses evenly-distributed volume for now; a
          tick feed will make it exact.
        </Note>
      )}
    </div>
  );
}

export function CumulativeSection(p: ChartGroupProps) {
  const s = p.settings;
  const composite = s.view === 'composite';
  const [a, b, dockKey, first, second] = composite
    ? (['ccum', 'ccum2', 'ccumDock', 'Composite cumulative', 'Second composite cumulative'] as const)
    : (['cum', 'cum2', 'cumDock', 'Cumulative', 'Second cumulative'] as const);
  const rec = s as unknown as Record<string, boolean>;
  return (
    <Section title="Cumulative volume">
      <Toggle
        label="Show cumulative profile"
        on={rec[`${a}On`]}
        onChange={(on) => p.patch({ [`${a}On`]: on } as Partial<WorkstationSettings>)}
      />
      <Note>
        {composite
          ? 'A gold volume-by-price histogram docked at one edge of the composite view, summing traded volume at each price across the loaded history. Drawn behind the composite profile. Separate from the multi-day cumulative.'
          : 'A gold volume-by-price histogram docked at the left edge, summing traded volume at each price across the loaded history. Drawn behind the day profiles.'}
      </Note>
      {rec[`${a}On`] && (
        <>
          <CumulativeControls {...p} family={a} prefix={first} first dockKey={dockKey} />
          <Toggle
            label="Add a second cumulative profile"
            on={rec[`${b}On`]}
            onChange={(on) => p.patch({ [`${b}On`]: on } as Partial<WorkstationSettings>)}
          />
          <Note>
            A second histogram with its own range and style, docked on the opposite side so you can compare
            two lookbacks against the same price axis.
          </Note>
          {rec[`${b}On`] && (
            <CumulativeControls {...p} family={b} prefix={second} first={false} dockKey={dockKey} />
          )}
        </>
      )}
    </Section>
  );
}
