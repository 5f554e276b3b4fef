// The indicator drop-down of a cell header: the active instances, the types that may be added,
// and the settings of one instance.

import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import {
  addIndicator,
  hasIndicatorSettings,
  IndicatorCatalog,
  indicatorLabel,
  indicatorParam,
  indicatorParams,
  primaryStyleKey,
  removeIndicator,
  resolveLineStyle,
  updateIndicator,
  type IndicatorInstance,
  type LineStyle,
  type ParamField,
} from '../indicators/catalog';
import { SessionLevel } from '../indicators/sessionLevels';
import { useDropdown } from './dropdown';
import { LineStyleEditor } from './LineStyleEditor';
import { NumberField } from './NumberField';
import './menus.css';

export interface IndicatorManagerProps {
  instances: readonly IndicatorInstance[];
  onChange: (list: readonly IndicatorInstance[]) => void;
}

const SIZE = { width: 268, maxHeight: 460 };
const MIST = 'var(--color-mist, #8a97ab)';
const PLAIN = new Set(['volume', 'volumeDelta', 'cvd']);
const LINE_WIDTH = 1.5;

export function swatchColor(i: IndicatorInstance): string {
  if (i.type === 'levels') return '#3a86ff';
  if (PLAIN.has(i.type)) return MIST;
  return i.styles?.[primaryStyleKey(i.type)]?.color ?? i.color ?? (i.type === 'vwap' ? '#ffa500' : MIST);
}

/** A typed parameter: a decimal for fractional steps, else an integer; below the minimum ignored. */
export function typedParam(text: string, f: Extract<ParamField, { kind: 'number' }>): number | undefined {
  const v = (f.step ?? 1) < 1 ? Number.parseFloat(text) : Number.parseInt(text, 10);
  if (!Number.isFinite(v) || v < f.min) return undefined;
  return Math.min(f.max, v);
}

function Glyph() {
  return (
    <svg
      width={14}
      height={14}
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.2}
      aria-hidden="true"
    >
      <polyline points="1,11 5,6 8,9 11,3 15,7" strokeLinecap="round" strokeLinejoin="round" />
      <line x1={1} y1={14} x2={15} y2={14} />
    </svg>
  );
}

export function IndicatorManager({ instances, onChange }: IndicatorManagerProps) {
  const d = useDropdown(SIZE);
  const [editing, setEditing] = useState<string | null>(null);
  useEffect(() => {
    if (!d.open) setEditing(null);
  }, [d.open]);
  const n = instances.length;
  const current = editing ? instances.find((i) => i.id === editing) : undefined;

  const add = (type: string) => {
    const next = addIndicator(instances, type);
    if (next === instances) return;
    onChange(next);
    if (!hasIndicatorSettings(type)) return;
    const t = IndicatorCatalog.find((c) => c.type === type);
    const added = t?.multi ? next[next.length - 1] : next.find((i) => i.type === type);
    if (added) setEditing(added.id);
  };
  const remove = (id: string) => {
    onChange(removeIndicator(instances, id));
    setEditing(null);
  };

  return (
    <>
      <button
        ref={d.buttonRef}
        type="button"
        className={n > 0 ? 'gl-ind-btn gl-ind-btn-on' : 'gl-ind-btn'}
        title={n > 0 ? `Indicators (${n})` : 'Indicators'}
        aria-label={n > 0 ? `Indicators, ${n} on` : 'Indicators'}
        aria-haspopup="dialog"
        aria-expanded={d.open}
        onClick={d.toggle}
      >
        <Glyph />
        {n > 0 && <span className="gl-ind-count">{n}</span>}
        <span className="gl-ctype-caret">▾</span>
      </button>
      {d.open &&
        createPortal(
          <div
            ref={d.panelRef}
            className="gl-ctype-panel gl-ind-mgr"
            role="dialog"
            aria-label="Indicators"
            style={{ left: d.place.left, top: d.place.top }}
          >
            {current ? (
              <Settings
                inst={current}
                onBack={() => setEditing(null)}
                onRemove={() => remove(current.id)}
                onPatch={(patch) => onChange(updateIndicator(instances, current.id, patch))}
              />
            ) : (
              <List instances={instances} onAdd={add} onEdit={setEditing} onRemove={remove} />
            )}
          </div>,
          document.body,
        )}
    </>
  );
}

function List({
  instances,
  onAdd,
  onEdit,
  onRemove,
}: {
  instances: readonly IndicatorInstance[];
  onAdd: (type: string) => void;
  onEdit: (id: string) => void;
  onRemove: (id: string) => void;
}) {
  const present = new Set(instances.map((i) => i.type));
  return (
    <>
      <div className="gl-ind-group">Active</div>
      {instances.length === 0 && <div className="gl-ind-empty">No indicators yet</div>}
      {instances.map((i) => {
        const label = indicatorLabel(i);
        return (
          <div key={i.id} className="gl-ind-item-row" data-id={i.id}>
            <span className="gl-ind-swatch" style={{ background: swatchColor(i) }} />
            <span className="gl-ind-name">{label}</span>
            {hasIndicatorSettings(i.type) && (
              <button
                type="button"
                className="gl-ind-gear"
                title="Settings"
                aria-label={`${label} settings`}
                onClick={() => onEdit(i.id)}
              >
                ⚙
              </button>
            )}
            <button
              type="button"
              className="gl-ind-remove"
              title="Remove"
              aria-label={`Remove ${label}`}
              onClick={() => onRemove(i.id)}
            >
              ×
            </button>
          </div>
        );
      })}
      <div className="gl-ind-group">Add</div>
      {IndicatorCatalog.filter((t) => t.multi || !present.has(t.type)).map((t) => (
        <button
          key={t.type}
          type="button"
          className="gl-ind-add-row"
          data-type={t.type}
          onClick={() => onAdd(t.type)}
        >
          <span className="gl-ind-add-plus">+</span>
          <span>{t.label}</span>
          {t.hint && <span className="gl-ind-hint">{t.hint}</span>}
        </button>
      ))}
    </>
  );
}

function Settings({
  inst,
  onBack,
  onRemove,
  onPatch,
}: {
  inst: IndicatorInstance;
  onBack: () => void;
  onRemove: () => void;
  onPatch: (patch: Partial<IndicatorInstance>) => void;
}) {
  const primary = primaryStyleKey(inst.type);
  const mergeStyle = (key: string, patch: Partial<LineStyle>) =>
    onPatch({ styles: { ...inst.styles, [key]: { ...inst.styles?.[key], ...patch } } });
  return (
    <>
      <div className="gl-ind-settings-head">
        <button type="button" className="gl-ind-back" title="Back" aria-label="Back" onClick={onBack}>
          ‹
        </button>
        <span>{indicatorLabel(inst)}</span>
        <button type="button" className="gl-ind-remove" title="Remove" aria-label="Remove" onClick={onRemove}>
          ×
        </button>
      </div>
      {indicatorParams(inst.type).map((f) => (
        <div key={f.key} className="gl-ind-field" data-field={f.key}>
          <span className="gl-ind-field-label">{f.label}</span>
          {f.kind === 'number' && (
            <NumberField
              className="gl-ind-len"
              label={f.label}
              min={f.min}
              max={f.max}
              step={f.step ?? 1}
              value={indicatorParam(inst, f.key, f.default)}
              read={(text) => typedParam(text, f)}
              onValue={(v) =>
                onPatch(f.key === 'length' ? { length: v } : { params: { ...inst.params, [f.key]: v } })
              }
            />
          )}
          {f.kind === 'line' && (
            <LineStyleEditor
              value={resolveLineStyle(inst, f.key, {
                color: f.key === primary ? (inst.color ?? f.color) : f.color,
                dash: f.dash,
                width: LINE_WIDTH,
              })}
              onChange={(patch) => mergeStyle(f.key, patch)}
            />
          )}
          {f.kind === 'sigma' && (
            <div>
              {[1, 2, 3, 4, 5].map((k) => {
                const on = inst.bands?.includes(k) ?? false;
                return (
                  <button
                    key={k}
                    type="button"
                    className={on ? 'gl-ind-band gl-ind-band-on' : 'gl-ind-band'}
                    aria-pressed={on}
                    onClick={() => {
                      const rest = (inst.bands ?? []).filter((b) => b !== k);
                      onPatch({ bands: (on ? rest : [...rest, k]).sort((a, b) => a - b) });
                    }}
                  >
                    {k}σ
                  </button>
                );
              })}
            </div>
          )}
          {f.kind === 'levelset' &&
            SessionLevel.map((l) => {
              const on = inst.levels?.includes(l.key) ?? false;
              return (
                <div key={l.key} className="gl-ind-level-row">
                  <button
                    type="button"
                    role="checkbox"
                    aria-checked={on}
                    aria-label={l.label}
                    className={on ? 'gl-ind-check gl-ind-check-on' : 'gl-ind-check'}
                    onClick={() => {
                      const chosen = new Set(inst.levels ?? []);
                      if (on) chosen.delete(l.key);
                      else chosen.add(l.key);
                      onPatch({ levels: SessionLevel.filter((x) => chosen.has(x.key)).map((x) => x.key) });
                    }}
                  >
                    {on ? '✓' : ''}
                  </button>
                  <span>{l.label}</span>
                  {on && (
                    <LineStyleEditor
                      compact
                      value={resolveLineStyle(inst, l.key, { color: l.color, dash: 'dashed', width: 1 })}
                      onChange={(patch) => mergeStyle(l.key, patch)}
                    />
                  )}
                </div>
              );
            })}
        </div>
      ))}
    </>
  );
}
