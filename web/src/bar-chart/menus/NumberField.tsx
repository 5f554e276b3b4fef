// A number input that keeps what is being typed and hands on only the values its reader accepts.

import { useState } from 'react';

export interface NumberFieldProps {
  value: number;
  /** The value a typed text stands for, or nothing when it is to be ignored. */
  read: (text: string) => number | undefined;
  onValue: (v: number) => void;
  min?: number;
  max?: number;
  step?: number;
  className: string;
  title?: string;
  label?: string;
}

export function NumberField({
  value,
  read,
  onValue,
  min,
  max,
  step,
  className,
  title,
  label,
}: NumberFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      type="number"
      className={className}
      title={title}
      aria-label={label ?? title}
      min={min}
      max={max}
      step={step}
      value={draft ?? String(value)}
      onChange={(e) => {
        setDraft(e.target.value);
        const v = read(e.target.value);
        if (v !== undefined) onValue(v);
      }}
      onBlur={() => setDraft(null)}
    />
  );
}
