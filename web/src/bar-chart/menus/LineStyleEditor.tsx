// Colour, dash and width of one indicator line.

import type { DashName } from '../appearance';
import { INDICATOR_PALETTE, MAX_LINE_WIDTH, type LineStyle } from '../indicators/catalog';
import { NumberField } from './NumberField';
import './menus.css';

export interface LineStyleEditorProps {
  value: LineStyle;
  onChange: (patch: Partial<LineStyle>) => void;
  compact?: boolean;
}

export const DASH_GLYPHS: readonly { dash: DashName; glyph: string }[] = [
  { dash: 'solid', glyph: '───' },
  { dash: 'dashed', glyph: '╌ ╌' },
  { dash: 'dotted', glyph: '· · ·' },
];

/** A typed width: at least 1, capped at the stored limit; nothing for anything else. */
export function typedWidth(text: string): number | undefined {
  const v = Number(text);
  if (text.trim() === '' || !Number.isFinite(v) || v < 1) return undefined;
  return Math.min(MAX_LINE_WIDTH, v);
}

/** `<input type="color">` only shows #rrggbb. */
export function colorInputValue(c: string): string {
  if (/^#[0-9a-f]{6}$/i.test(c)) return c;
  const m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(c);
  return m ? `#${m[1]}${m[1]}${m[2]}${m[2]}${m[3]}${m[3]}` : '#888888';
}

export function LineStyleEditor({ value, onChange, compact = false }: LineStyleEditorProps) {
  return (
    <div className={compact ? 'gl-ls gl-ls-compact' : 'gl-ls'}>
      {!compact &&
        INDICATOR_PALETTE.map((c) => (
          <button
            key={c}
            type="button"
            className={
              c.toLowerCase() === value.color.toLowerCase()
                ? 'gl-ind-swatch-btn gl-ind-swatch-on'
                : 'gl-ind-swatch-btn'
            }
            style={{ background: c }}
            title={c}
            aria-label={`Color ${c}`}
            onClick={() => onChange({ color: c })}
          />
        ))}
      <input
        type="color"
        className="gl-ind-color-input"
        title="Color"
        value={colorInputValue(value.color)}
        onChange={(e) => onChange({ color: e.target.value })}
      />
      {DASH_GLYPHS.map((d) => (
        <button
          key={d.dash}
          type="button"
          className={d.dash === value.dash ? 'gl-ls-dashbtn gl-ls-dashbtn-on' : 'gl-ls-dashbtn'}
          title={d.dash}
          aria-pressed={d.dash === value.dash}
          onClick={() => onChange({ dash: d.dash })}
        >
          {d.glyph}
        </button>
      ))}
      <NumberField
        className="gl-ls-w"
        title="Width"
        min={1}
        max={10}
        step={1}
        value={value.width}
        read={typedWidth}
        onValue={(width) => onChange({ width })}
      />
    </div>
  );
}
