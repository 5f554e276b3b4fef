// A time field in the display zone over a stored New York minute of the day.
import { displayToMinute, minuteToDisplay } from '../zones';
import { minuteOfClock } from './model';
import { TextField } from './widgets';

export function TimeInput(p: {
  label: string;
  minute: number;
  timezone: string;
  onChange: (m: number) => void;
}) {
  return (
    <TextField
      label={p.label}
      className="w-16 text-center tabular-nums"
      value={minuteToDisplay(p.minute, p.timezone)}
      commit={(text) => {
        if (minuteOfClock(text) === null) return;
        const m = displayToMinute(text, p.timezone);
        if (m !== p.minute) p.onChange(m);
      }}
    />
  );
}

export function DateInput(p: {
  label: string;
  value: string;
  min?: string;
  max?: string;
  onChange: (day: string) => void;
}) {
  return (
    <input
      type="date"
      aria-label={p.label}
      value={p.value}
      min={p.min}
      max={p.max}
      className="min-w-0 flex-1 rounded border border-swell bg-abyss px-1 py-0.5 text-[11.5px]"
      onChange={(e) => p.onChange(e.target.value)}
    />
  );
}
