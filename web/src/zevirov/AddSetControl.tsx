// "+ Add set": picks a session preset, a span and a colour for a new profile set. The
// workstation creates the set; this control only gathers the three choices.
import { useState, type ReactNode } from 'react';
import { MAX_ZEVIROV_SETS, SPAN_LABELS, SPAN_PREFIXES, type ZevirovSpan } from './composites';
import { SESSION_PRESETS, SET_COLORS, type SessionPresetId, type SetColorId } from './session';

export interface AddSetControlProps {
  count: number;
  limit?: number;
  onAdd: (presetId: SessionPresetId, colorId: SetColorId, span: ZevirovSpan) => void;
}

const SPANS: readonly ZevirovSpan[] = ['day', 'week', 'month', 'year'];

function presetOf(id: SessionPresetId) {
  return SESSION_PRESETS.find((p) => p.id === id) ?? SESSION_PRESETS[0];
}

/** "Weekly Full day", "RTH", "Custom": the confirm button's set name. */
export function addSetName(presetId: SessionPresetId, span: ZevirovSpan): string {
  return `${SPAN_PREFIXES[span]} ${presetOf(presetId).name}`.trim();
}

/** The panel's note for a span set. */
export function spanNote(span: ZevirovSpan): string {
  return `One volume profile per ${SPAN_LABELS[span].toLowerCase()} from this session's hours, placed on its last day. Value area, POC and naked VPOC as usual; no TPO letters.`;
}

function Choice(p: { on: boolean; title?: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={p.title}
      aria-pressed={p.on}
      className={`rounded border px-2 py-1 text-left text-xs ${p.on ? 'border-gold text-fog' : 'border-swell text-mist hover:text-fog'}`}
      onClick={p.onClick}
    >
      {p.children}
    </button>
  );
}

export function AddSetControl({ count, limit = MAX_ZEVIROV_SETS, onAdd }: AddSetControlProps) {
  const [open, setOpen] = useState(false);
  const [preset, setPreset] = useState<SessionPresetId>('rth');
  const [color, setColor] = useState<SetColorId>('red');
  const [span, setSpan] = useState<ZevirovSpan>('day');
  const [presetByHand, setPresetByHand] = useState(false);
  const full = count >= limit;

  const pickPreset = (id: SessionPresetId) => {
    setPreset(id);
    setColor(presetOf(id).defaultColor);
    setPresetByHand(true);
  };
  const pickSpan = (s: ZevirovSpan) => {
    setSpan(s);
    if (presetByHand) return;
    const id: SessionPresetId = s === 'day' ? 'rth' : 'fullday';
    setPreset(id);
    setColor(presetOf(id).defaultColor);
  };

  return (
    <div className="flex flex-col gap-2">
      <button
        type="button"
        disabled={full}
        className="rounded border border-swell px-2 py-1 text-xs text-fog hover:bg-swell disabled:opacity-40"
        onClick={() => setOpen((o) => !o)}
      >
        {`+ Add set (${count}/${limit})`}
      </button>
      {open && !full && (
        <div
          className="flex flex-col gap-2 rounded border border-swell bg-deck p-2"
          role="group"
          aria-label="Add set"
        >
          <div className="text-[11px] uppercase text-mist">Session</div>
          <div className="flex flex-col gap-1">
            {SESSION_PRESETS.map((p) => (
              <Choice key={p.id} on={preset === p.id} onClick={() => pickPreset(p.id)}>
                <span className="block">{p.fullLabel}</span>
                <span className="block text-mist">{p.timeframeLabel}</span>
              </Choice>
            ))}
          </div>
          <div className="text-[11px] uppercase text-mist">Zevirov per</div>
          <div className="flex gap-1">
            {SPANS.map((s) => (
              <Choice key={s} on={span === s} onClick={() => pickSpan(s)}>
                {SPAN_LABELS[s]}
              </Choice>
            ))}
          </div>
          {span !== 'day' && <p className="text-xs text-mist">{spanNote(span)}</p>}
          <div className="text-[11px] uppercase text-mist">Color</div>
          <div className="flex gap-1">
            {SET_COLORS.map((c) => (
              <button
                key={c.id}
                type="button"
                title={c.label}
                aria-label={c.label}
                aria-pressed={color === c.id}
                className={`h-5 w-5 rounded-full border-2 ${color === c.id ? 'border-fog' : 'border-transparent'}`}
                style={{ background: c.accent }}
                onClick={() => setColor(c.id)}
              />
            ))}
          </div>
          <button
            type="button"
            className="rounded bg-gold px-2 py-1 text-xs font-semibold text-abyss"
            onClick={() => {
              onAdd(preset, color, span);
              setOpen(false);
            }}
          >
            {`Add ${addSetName(preset, span)} set`}
          </button>
        </div>
      )}
    </div>
  );
}
