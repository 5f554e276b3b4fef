// A row of drawing-tool buttons built from the menu catalog: the cursor, the eraser and one
// button per category whose list opens under it.

import { useState, type CSSProperties } from 'react';
import { DrawingToolMenu, menuEntryEnabled, SOON_TAG, unavailableText } from './DrawingToolMenu';

export interface DrawingToolPickerProps {
  tool: string;
  onTool: (id: string) => void;
}

const BTN: CSSProperties = {
  height: 22,
  padding: '0 8px',
  border: '1px solid #2a3342',
  borderRadius: 3,
  background: 'rgba(10,14,23,0.9)',
  color: '#c8d0dc',
  font: '11px JetBrains Mono, ui-monospace, monospace',
  cursor: 'pointer',
};
const ON: CSSProperties = { borderColor: '#e8b04b', color: '#e8b04b' };

export function DrawingToolPicker({ tool, onTool }: DrawingToolPickerProps) {
  const [open, setOpen] = useState<string | null>(null);
  const inCategory = (key: string) =>
    DrawingToolMenu.find((c) => c.key === key)!.groups.some((g) => g.tools.some((t) => t.id === tool));
  return (
    <div
      className="gl-tool-picker"
      style={{ display: 'flex', gap: 4, alignItems: 'center', position: 'relative' }}
    >
      {(['cursor', 'eraser'] as const).map((id) => (
        <button
          key={id}
          type="button"
          data-tool={id}
          style={{ ...BTN, ...(tool === id ? ON : null) }}
          onClick={() => {
            setOpen(null);
            onTool(id);
          }}
        >
          {id === 'cursor' ? 'Cursor' : 'Eraser'}
        </button>
      ))}
      {DrawingToolMenu.map((c) => (
        <div key={c.key} style={{ position: 'relative' }}>
          <button
            type="button"
            data-category={c.key}
            title={c.hint}
            style={{ ...BTN, ...(inCategory(c.key) || open === c.key ? ON : null) }}
            onClick={() => setOpen(open === c.key ? null : c.key)}
          >
            {c.label}
          </button>
          {open === c.key && (
            <div
              role="menu"
              aria-label={c.label}
              style={{
                position: 'absolute',
                top: 26,
                left: 0,
                zIndex: 20,
                minWidth: 220,
                padding: 4,
                background: 'rgba(10,14,23,0.98)',
                border: '1px solid #2a3342',
                borderRadius: 4,
              }}
            >
              {c.groups.map((g) => (
                <div key={g.header}>
                  <div
                    style={{
                      padding: '4px 6px 2px',
                      color: '#5a6472',
                      font: '10px Inter, ui-sans-serif, sans-serif',
                    }}
                  >
                    {g.header}
                  </div>
                  {g.tools.map((t) => {
                    const enabled = menuEntryEnabled(t);
                    return (
                      <button
                        key={t.id ?? t.label}
                        type="button"
                        role="menuitem"
                        data-tool={t.id}
                        disabled={!enabled}
                        title={t.id && !enabled ? unavailableText(t.label) : undefined}
                        style={{
                          display: 'flex',
                          width: '100%',
                          gap: 8,
                          padding: '3px 6px',
                          border: 'none',
                          background: t.id === tool ? 'rgba(232,176,75,0.14)' : 'transparent',
                          color: enabled ? '#d6deea' : '#5a6472',
                          font: '12px Inter, ui-sans-serif, sans-serif',
                          textAlign: 'left',
                          cursor: enabled ? 'pointer' : 'default',
                        }}
                        onClick={() => {
                          if (!enabled || !t.id) return;
                          setOpen(null);
                          onTool(t.id);
                        }}
                      >
                        <span style={{ flex: 1 }}>{t.label}</span>
                        {!t.id && <span style={{ color: '#8a97ab', fontSize: 10 }}>{SOON_TAG}</span>}
                        {t.kbd && <span style={{ color: '#8a97ab', fontSize: 10 }}>{t.kbd}</span>}
                      </button>
                    );
                  })}
                </div>
              ))}
            </div>
          )}
        </div>
      ))}
    </div>
  );
}
