// The rows every sub-section of the References panel is built from.
import type { ReactNode } from 'react';
import { ToggleSwitch } from '../../shell/ui';
import { ColorPicker } from '../../zevirov-chart/style/ColorPicker';
import type { ZevirovSet } from '../constants';
import { listHas } from './refOps';

export type SetLike = Pick<ZevirovSet, 'id' | 'name' | 'color'>;

export function Hint({ children }: { children: ReactNode }) {
  return <p className="text-[11px] leading-snug text-mist">{children}</p>;
}

export function Caption({ children }: { children: ReactNode }) {
  return <div className="mt-1 text-[10px] font-semibold uppercase tracking-wide text-mist">{children}</div>;
}

/** The section's switch, and while on the button that folds its settings away. */
export function SectionHeader({
  label,
  on,
  onToggle,
  expanded,
  onCollapse,
}: {
  label: string;
  on: boolean;
  onToggle: (on: boolean) => void;
  expanded: boolean;
  onCollapse: () => void;
}) {
  return (
    <div className="flex items-center gap-2">
      <div className="min-w-0 flex-1">
        <ToggleSwitch label={label} checked={on} onChange={onToggle} />
      </div>
      {on && (
        <button
          type="button"
          title="Settings"
          aria-label="Settings"
          aria-expanded={expanded}
          onClick={onCollapse}
          className={`w-5 shrink-0 text-center text-[12px] ${expanded ? 'text-gold' : 'text-mist hover:text-fog'}`}
        >
          {expanded ? '▾' : '▸'}
        </button>
      )}
    </div>
  );
}

export function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-2">
      <span className="text-fog">{label}</span>
      <span className="flex items-center gap-2">{children}</span>
    </div>
  );
}

export function ColorBox({
  value,
  onPick,
  label,
  title,
}: {
  value: string;
  onPick: (c: string) => void;
  label: string;
  title?: string;
}) {
  return <ColorPicker value={value} onPick={onPick} label={label} title={title} size={16} />;
}

/** A colour box for an entry, with a checkbox that hands the colour to an automatic choice. */
export function AutoColorRow({
  label,
  caption,
  value,
  auto,
  manual,
  onChange,
  boxLabel,
}: {
  label: string;
  caption: string;
  value: string;
  auto: string;
  /** The colour unchecking stores. */
  manual: string;
  onChange: (v: string) => void;
  boxLabel?: string;
}) {
  const isAuto = value === auto;
  return (
    <Row label={label}>
      <label className="flex items-center gap-1 text-mist">
        <input
          type="checkbox"
          checked={isAuto}
          onChange={(e) => onChange(e.target.checked ? auto : manual)}
        />
        {caption}
      </label>
      {!isAuto && <ColorBox value={value} onPick={onChange} label={boxLabel ?? label} />}
    </Row>
  );
}

function SetCheck({
  set,
  checked,
  onChange,
  name,
}: {
  set: SetLike;
  checked: boolean;
  onChange: (on: boolean) => void;
  name?: string;
}) {
  return (
    <label className="flex items-center gap-1.5">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span className="inline-block h-2.5 w-2.5 rounded-sm" style={{ background: set.color }} />
      <span className="truncate">{name ?? set.name}</span>
    </label>
  );
}

export function SetChecklist({
  sets,
  isChecked,
  onChange,
  nameOf,
}: {
  sets: readonly SetLike[];
  isChecked: (id: string) => boolean;
  onChange: (id: string, on: boolean) => void;
  nameOf?: (s: SetLike) => string;
}) {
  if (sets.length === 0) return <Hint>No profile sets defined yet.</Hint>;
  return (
    <div className="flex flex-col gap-0.5 pl-1">
      {sets.map((s) => (
        <SetCheck
          key={s.id}
          set={s}
          name={nameOf?.(s)}
          checked={isChecked(s.id)}
          onChange={(on) => onChange(s.id, on)}
        />
      ))}
    </div>
  );
}

export function GenerateFor({
  sets,
  list,
  emptyMeansAll,
  onChange,
}: {
  sets: readonly SetLike[];
  list: readonly string[];
  emptyMeansAll?: boolean;
  onChange: (id: string, on: boolean) => void;
}) {
  return (
    <>
      <Caption>Generate for sets</Caption>
      <SetChecklist sets={sets} isChecked={(id) => listHas(list, id, !!emptyMeansAll)} onChange={onChange} />
    </>
  );
}

const SCOPES = [
  ['same', 'Same set returns'],
  ['any', 'Any set returns'],
  ['specific', 'Specific set(s)…'],
] as const;

export function ClearsWhen({
  name,
  scope,
  repairSets,
  sets,
  onScope,
  onRepair,
  hint,
}: {
  name: string;
  scope: string;
  repairSets: readonly string[];
  sets: readonly SetLike[];
  onScope: (v: string) => void;
  onRepair: (id: string, on: boolean) => void;
  hint: string;
}) {
  return (
    <>
      <Row label="Clears when">
        <select
          aria-label={name}
          value={scope}
          onChange={(e) => onScope(e.target.value)}
          className="rounded border border-swell bg-abyss px-1 py-0.5 text-fog"
        >
          {SCOPES.map(([v, t]) => (
            <option key={v} value={v}>
              {t}
            </option>
          ))}
        </select>
      </Row>
      {scope === 'specific' && (
        <SetChecklist sets={sets} isChecked={(id) => repairSets.includes(id)} onChange={onRepair} />
      )}
      <Hint>{hint}</Hint>
    </>
  );
}

export function Pressed({
  name,
  value,
  options,
  onChange,
}: {
  name: string;
  value: string;
  options: readonly (readonly [string, string])[];
  onChange: (v: string) => void;
}) {
  return (
    <div role="group" aria-label={name} className="flex gap-1">
      {options.map(([v, t]) => (
        <button
          key={v}
          type="button"
          aria-pressed={v === value}
          onClick={() => onChange(v)}
          className={`flex-1 rounded px-1.5 py-0.5 ${
            v === value ? 'bg-gold font-semibold text-abyss' : 'bg-swell/60 text-fog hover:bg-swell'
          }`}
        >
          {t}
        </button>
      ))}
    </div>
  );
}
