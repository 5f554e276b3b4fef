// The small controls the rail (and the settings dialog) are built from.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { ToggleSwitch } from '../../shell/ui';
import { ColorPicker } from '../../zevirov-chart/style/ColorPicker';
import { frameThrottle } from './throttle';

export function RailSection(p: { title: string; open: boolean; onToggle: () => void; children?: ReactNode }) {
  return (
    <section className="border-b border-swell" data-rail-section={p.title}>
      <button
        type="button"
        aria-expanded={p.open}
        onClick={p.onToggle}
        className="flex w-full items-center justify-between px-3 py-2 text-[11px] font-semibold uppercase tracking-wide text-mist hover:text-fog"
      >
        <span style={{ fontVariant: 'small-caps' }}>{p.title}</span>
        <span aria-hidden>{p.open ? '▾' : '▸'}</span>
      </button>
      {p.open && <div className="flex flex-col gap-2 px-3 pb-3 text-[12px] text-fog">{p.children}</div>}
    </section>
  );
}

export interface SegmentedOption<T> {
  value: T;
  label: string;
}

export function Segmented<T extends string | number>(p: {
  value: T;
  onChange: (v: T) => void;
  options: readonly SegmentedOption<T>[];
  label?: string;
}) {
  return (
    <div role="group" aria-label={p.label} className="flex w-full gap-1">
      {p.options.map((o) => (
        <button
          key={String(o.value)}
          type="button"
          aria-pressed={o.value === p.value}
          onClick={() => p.onChange(o.value)}
          className={`flex-1 rounded px-1 py-0.5 text-[11.5px] ${
            o.value === p.value ? 'bg-gold font-semibold text-abyss' : 'bg-swell/60 text-fog hover:bg-swell'
          }`}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

/** A label and a colour swatch over one theme field. */
export function ColorRow(p: {
  label: string;
  field: string;
  theme: Readonly<Record<string, unknown>>;
  set: (field: string, color: string) => void;
}) {
  const v = p.theme[p.field];
  const value = typeof v === 'string' && v !== '' ? v : '#ffffff';
  return (
    <div className="flex items-center justify-between gap-2">
      <span className="text-mist">{p.label}</span>
      <ColorPicker value={value} label={p.label} onPick={(c) => p.set(p.field, c)} size={16} />
    </div>
  );
}

export function StatTile(p: { label: string; value: ReactNode; sub?: ReactNode; accent?: 'gold' | 'sea' }) {
  const color = p.accent === 'gold' ? 'text-gold' : p.accent === 'sea' ? 'text-sea' : 'text-fog';
  return (
    <div className="flex flex-col rounded border border-swell px-2 py-1">
      <span className="text-[10px] uppercase tracking-wide text-mist">{p.label}</span>
      <span className={`tabular-nums ${color}`}>
        {p.value}
        {p.sub !== undefined && <span className="ml-1 text-[10.5px] text-mist">{p.sub}</span>}
      </span>
    </div>
  );
}

// ---- Rail form pieces ---------------------------------------------------------------------------

export function Note({ children, color }: { children: ReactNode; color?: string }) {
  return (
    <p className="text-[11px] leading-snug text-mist" style={color ? { color } : undefined}>
      {children}
    </p>
  );
}

export function Label({ children }: { children: ReactNode }) {
  return <div className="text-[11px] font-semibold text-mist">{children}</div>;
}

export function Toggle(p: {
  label: string;
  on: boolean;
  onChange: (on: boolean) => void;
  hint?: string;
  ariaLabel?: string;
}) {
  return (
    <ToggleSwitch
      checked={p.on}
      onChange={p.onChange}
      label={p.label === '' ? undefined : p.label}
      hint={p.hint}
      ariaLabel={p.ariaLabel}
    />
  );
}

export function Check(p: {
  label: string;
  on: boolean;
  onChange: (on: boolean) => void;
  ariaLabel?: string;
}) {
  return (
    <label className="flex items-center gap-2">
      <input
        type="checkbox"
        className="accent-gold"
        aria-label={p.ariaLabel}
        checked={p.on}
        onChange={(e) => p.onChange(e.target.checked)}
      />
      <span>{p.label}</span>
    </label>
  );
}

export function Select<T extends string | number>(p: {
  label: string;
  value: T;
  options: readonly { value: T; label: string }[];
  onChange: (v: T) => void;
  shown?: ReactNode;
}) {
  return (
    <label className="flex items-center justify-between gap-2">
      {p.shown !== undefined && <span className="text-mist">{p.shown}</span>}
      <select
        aria-label={p.label}
        value={String(p.value)}
        className="min-w-[3.75rem] flex-1 rounded border border-swell bg-abyss px-1 py-0.5"
        onChange={(e) => {
          const o = p.options.find((x) => String(x.value) === e.target.value);
          if (o) p.onChange(o.value);
        }}
      >
        {p.options.map((o) => (
          <option key={String(o.value)} value={String(o.value)}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}

/**
 * A range slider with its caption and shown value. The thumb follows the pointer at once; the
 * value reaches `onChange` at most once per animation frame.
 */
export function Slider(p: {
  label: string;
  caption?: ReactNode;
  value: number;
  min: number;
  max: number;
  step: number;
  show: (v: number) => string;
  onChange: (v: number) => void;
}) {
  const [local, setLocal] = useState<number | null>(null);
  const latest = useRef(p.onChange);
  latest.current = p.onChange;
  const throttle = useMemo(() => frameThrottle<number>((v) => latest.current(v)), []);
  useEffect(() => setLocal(null), [p.value]);
  const v = local ?? p.value;
  return (
    <div className="flex flex-col gap-0.5">
      <div className="flex items-center justify-between">
        <span className="text-mist">{p.caption ?? p.label}</span>
        <span className="tabular-nums">{p.show(v)}</span>
      </div>
      <input
        type="range"
        aria-label={p.label}
        min={p.min}
        max={p.max}
        step={p.step}
        value={v}
        className="w-full accent-gold"
        onChange={(e) => {
          const n = Number(e.target.value);
          setLocal(n);
          throttle.push(n);
        }}
      />
    </div>
  );
}

/** A colour swatch with its label on the left. */
export function Swatch(p: { label: string; value: string; onPick: (c: string) => void; title?: string }) {
  return (
    <div className="flex items-center justify-between gap-2">
      <span className="text-mist">{p.label}</span>
      <ColorPicker value={p.value} label={p.label} title={p.title} onPick={p.onPick} size={16} />
    </div>
  );
}

export function Button(p: {
  children: ReactNode;
  onClick: () => void;
  title?: string;
  disabled?: boolean;
  dim?: boolean;
  gold?: boolean;
  ariaLabel?: string;
}) {
  return (
    <button
      type="button"
      title={p.title}
      aria-label={p.ariaLabel}
      disabled={p.disabled}
      onClick={p.onClick}
      className={`flex items-center justify-center gap-1 rounded border px-2 py-0.5 disabled:opacity-40 ${
        p.gold ? 'border-gold bg-gold font-semibold text-abyss' : 'border-swell text-fog hover:bg-swell'
      } ${p.dim ? 'opacity-50' : ''}`}
    >
      {p.children}
    </button>
  );
}

/** A text field whose text lives here while typed; `commit` reads it on Enter or on leaving. */
export function TextField(p: {
  label: string;
  value: string;
  onChange?: (text: string) => void;
  commit?: (text: string) => void;
  placeholder?: string;
  title?: string;
  digits?: boolean;
  type?: string;
  className?: string;
}) {
  const [text, setText] = useState(p.value);
  useEffect(() => setText(p.value), [p.value]);
  return (
    <input
      aria-label={p.label}
      title={p.title}
      type={p.type ?? 'text'}
      value={text}
      inputMode={p.digits ? 'numeric' : undefined}
      placeholder={p.placeholder}
      className={`min-w-0 rounded border border-swell bg-abyss px-1.5 py-0.5 ${p.className ?? 'w-full'}`}
      onChange={(e) => {
        const t = p.digits ? e.target.value.replace(/\D/g, '') : e.target.value;
        setText(t);
        p.onChange?.(t);
      }}
      onKeyDown={(e) => {
        if (e.key === 'Enter') (e.target as HTMLInputElement).blur();
      }}
      onBlur={() => {
        p.commit?.(text);
        // Back to what is kept: a refused entry, or one clamped to the value already there, would
        // otherwise stay on screen. A kept change arrives as a new value and replaces this.
        setText(p.value);
      }}
    />
  );
}
