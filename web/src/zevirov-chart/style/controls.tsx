// Small form controls of the style panel.
import type { ReactNode } from 'react';
import { modeColor } from '../colors';
import { ColorPicker } from './ColorPicker';
import { midShare, tierCut } from './styleOps';

export function Check({
  label,
  on,
  onChange,
  disabled,
  note,
}: {
  label: string;
  on: boolean;
  onChange: (v: boolean) => void;
  disabled?: boolean;
  note?: string;
}) {
  return (
    <label className={`flex items-center gap-2 py-0.5 ${disabled ? 'opacity-50' : ''}`}>
      <input type="checkbox" checked={on} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span>{label}</span>
      {note && <span className="text-[10px] text-mist">{note}</span>}
    </label>
  );
}

export function Slider({
  label,
  value,
  min,
  max,
  step,
  digits = 2,
  onChange,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  digits?: number;
  onChange: (v: number) => void;
}) {
  return (
    <label className="flex items-center gap-2 py-0.5">
      <span className="w-24 shrink-0 text-mist">{label}</span>
      <input
        aria-label={label}
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(e) => onChange(Number(e.target.value))}
        className="min-w-0 flex-1"
      />
      <span className="w-10 shrink-0 text-right font-mono">{value.toFixed(digits)}</span>
    </label>
  );
}

export function Seg<T extends string | number>({
  label,
  value,
  options,
  onChange,
  disabled,
  note,
}: {
  label: string;
  value: T;
  options: readonly (readonly [T, string])[];
  onChange: (v: T) => void;
  disabled?: boolean;
  note?: string;
}) {
  return (
    <div className={`flex items-center gap-2 py-0.5 ${disabled ? 'opacity-50' : ''}`}>
      <span className="w-24 shrink-0 text-mist">{label}</span>
      <div role="group" aria-label={label} className="flex flex-wrap gap-1">
        {options.map(([v, text]) => (
          <button
            key={String(v)}
            type="button"
            disabled={disabled}
            aria-pressed={v === value}
            onClick={() => onChange(v)}
            className={`rounded px-1.5 py-0.5 ${v === value ? 'bg-gold/20 text-gold' : 'bg-swell/60 text-fog hover:bg-swell'}`}
          >
            {text}
          </button>
        ))}
      </div>
      {note && <span className="text-[10px] text-mist">{note}</span>}
    </div>
  );
}

export function Section({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <section className="border-t border-swell py-2 first:border-t-0">
      <h4 className="mb-1 text-[10.5px] font-semibold uppercase tracking-wide text-mist">{title}</h4>
      {children}
    </section>
  );
}

/** A colour picker followed, off the dark mode, by how the colour looks on the chart now. */
export function ModeSwatch({
  value,
  mode,
  onPick,
  label,
}: {
  value: string;
  mode: string;
  onPick: (c: string) => void;
  label?: string;
}) {
  return (
    <span className="inline-flex items-center gap-1">
      <ColorPicker value={value} onPick={onPick} label={label} size={16} />
      {mode !== 'dark' && (
        <span
          title="How it looks on the chart now"
          className="inline-block h-2.5 w-2.5 rounded-sm border border-swell"
          style={{ background: modeColor(value, mode) }}
        />
      )}
    </span>
  );
}

export function ColorRow({
  label,
  value,
  mode,
  onPick,
}: {
  label: string;
  value: string;
  mode: string;
  onPick: (c: string) => void;
}) {
  return (
    <div className="flex items-center justify-between gap-2 py-0.5">
      <span className="text-mist">{label}</span>
      <ModeSwatch value={value} mode={mode} onPick={onPick} label={label} />
    </div>
  );
}

export interface TierPatch {
  high?: string;
  mid?: string;
  low?: string;
  top?: number;
  bot?: number;
}

export function TierEditor({
  mode,
  high,
  mid,
  low,
  top,
  bottom,
  onPatch,
}: {
  mode: string;
  high: string;
  mid: string;
  low: string;
  top: number;
  bottom: number;
  onPatch: (p: TierPatch) => void;
}) {
  const field = (label: string, value: number, other: number, key: 'top' | 'bot') => (
    <label className="flex items-center gap-1">
      <span className="text-mist">{label}</span>
      <input
        aria-label={label}
        type="number"
        min={0}
        max={100}
        step={1}
        value={value}
        onChange={(e) => onPatch({ [key]: tierCut(e.target.value, other) })}
        className="w-12 rounded border border-swell bg-abyss px-1 text-fog"
      />
    </label>
  );
  return (
    <div className="flex flex-wrap items-center gap-2 py-0.5">
      <span className="inline-flex items-center gap-1">
        High <ModeSwatch value={high} mode={mode} onPick={(c) => onPatch({ high: c })} label="High" />
      </span>
      <span className="inline-flex items-center gap-1">
        Mid <ModeSwatch value={mid} mode={mode} onPick={(c) => onPatch({ mid: c })} label="Mid" />
      </span>
      <span className="inline-flex items-center gap-1">
        Low <ModeSwatch value={low} mode={mode} onPick={(c) => onPatch({ low: c })} label="Low" />
      </span>
      {field('Top %', top, bottom, 'top')}
      {field('Bottom %', bottom, top, 'bot')}
      <span data-role="mid-share" className="text-mist">{`Mid ${midShare(top, bottom)}%`}</span>
    </div>
  );
}
