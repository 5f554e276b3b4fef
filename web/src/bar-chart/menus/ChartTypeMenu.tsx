// The chart-type drop-down of a cell header: the current type's glyph, and the catalog by group.

import { Fragment } from 'react';
import { createPortal } from 'react-dom';
import { chartTypeLabel, ChartTypeCatalog } from '../types';
import { ChartTypeGlyph } from './ChartTypeGlyph';
import { useDropdown } from './dropdown';
import './menus.css';

export interface ChartTypeMenuProps {
  type: string;
  onSelect: (id: string) => void;
}

const SIZE = { width: 224, maxHeight: 560 };

export function ChartTypeMenu({ type, onSelect }: ChartTypeMenuProps) {
  const d = useDropdown(SIZE, true);
  const name = `Chart type: ${chartTypeLabel(type)}`;
  return (
    <>
      <button
        ref={d.buttonRef}
        type="button"
        className="gl-ctype-btn"
        title={name}
        aria-label={name}
        aria-haspopup="menu"
        aria-expanded={d.open}
        onClick={d.toggle}
      >
        <ChartTypeGlyph type={type} />
        <span className="gl-ctype-caret">▾</span>
      </button>
      {d.open &&
        createPortal(
          <div
            ref={d.panelRef}
            className="gl-ctype-panel"
            role="menu"
            style={{ left: d.place.left, top: d.place.top }}
          >
            {ChartTypeCatalog.map((t, i) => (
              <Fragment key={t.id}>
                {i > 0 && ChartTypeCatalog[i - 1].group !== t.group && <div className="gl-ctype-sep" />}
                <button
                  type="button"
                  role="menuitemradio"
                  aria-checked={t.id === type}
                  className={t.id === type ? 'gl-ctype-item gl-ctype-item-on' : 'gl-ctype-item'}
                  onClick={() => {
                    onSelect(t.id);
                    d.close();
                  }}
                >
                  <ChartTypeGlyph type={t.id} />
                  <span className="gl-ctype-label">{t.label}</span>
                </button>
              </Fragment>
            ))}
          </div>,
          document.body,
        )}
    </>
  );
}
