// A grid cell's header over the demonstration chart: the chart-type menu, the indicator manager
// and the chart settings panel, each handing back the cell's new value.

import { useState } from 'react';
import type { ChartAppearance } from '../appearance';
import type { IndicatorInstance } from '../indicators/catalog';
import { ChartSettingsPanel } from '../menus/ChartSettingsPanel';
import { ChartTypeMenu } from '../menus/ChartTypeMenu';
import { IndicatorManager } from '../menus/IndicatorManager';

export interface CellState {
  type: string;
  indicators: readonly IndicatorInstance[];
  appearance: ChartAppearance;
}

export function CellHeader({
  start,
  symbol,
  onState,
}: {
  start: CellState;
  symbol: string;
  onState: (s: CellState) => void;
}) {
  const [state, setState] = useState(start);
  const [settings, setSettings] = useState(false);
  const change = (patch: Partial<CellState>) => {
    const next = { ...state, ...patch };
    setState(next);
    onState(next);
  };
  return (
    <div
      className="gl-cell-head"
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 6,
        height: 30,
        padding: '0 8px',
        boxSizing: 'border-box',
        borderBottom: '1px solid #1d2737',
        background: '#0d131d',
        color: '#d6deea',
        font: '11px JetBrains Mono, ui-monospace, monospace',
      }}
    >
      <span style={{ fontWeight: 600, marginRight: 4 }}>{symbol}</span>
      <ChartTypeMenu type={state.type} onSelect={(type) => change({ type })} />
      <IndicatorManager instances={state.indicators} onChange={(indicators) => change({ indicators })} />
      <button
        type="button"
        className="gl-ind-btn"
        title="Chart settings"
        aria-label="Chart settings"
        onClick={() => setSettings((s) => !s)}
      >
        ⚙
      </button>
      {settings && (
        <ChartSettingsPanel
          appearance={state.appearance}
          symbol={symbol}
          onChange={(appearance) => change({ appearance })}
          onClose={() => setSettings(false)}
        />
      )}
    </div>
  );
}
