import type { ReactNode } from 'react';
import { Icon } from './icons';
import { Tooltip } from './Tooltip';

export interface ToggleSwitchProps {
  checked: boolean;
  onChange: (next: boolean) => void;
  label?: ReactNode;
  hint?: string;
  ariaLabel?: string;
}

export function ToggleSwitch({ checked, onChange, label, hint, ariaLabel }: ToggleSwitchProps) {
  const name = ariaLabel ?? (typeof label === 'string' ? label : undefined);
  const track = (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={name}
      onClick={() => onChange(!checked)}
      className={`relative inline-block h-5 w-9 shrink-0 rounded-full transition-colors ${
        checked ? 'bg-gold' : 'bg-white/15 ring-1 ring-white/10'
      }`}
    >
      <span
        className="absolute top-0.5 h-4 w-4 rounded-full bg-white shadow transition-[left]"
        style={{ left: checked ? 18 : 2 }}
      />
    </button>
  );
  if (label === undefined || label === null) return track;
  return (
    <div className="flex items-center gap-2">
      <span className="min-w-0 break-words text-[13px] leading-snug text-fog">{label}</span>
      {hint && (
        <Tooltip text={hint}>
          <span className="text-mist">
            <Icon name="info" size={12} />
          </span>
        </Tooltip>
      )}
      <span className="ml-auto flex">{track}</span>
    </div>
  );
}
