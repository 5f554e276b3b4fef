// Two interactive bar charts on the sample sessions (ES and a second seed as NQ) in crosshair
// group 1, their views kept in local storage. Query: tf (1m, 5m; default 5m), w, h (chart size).

import '@fontsource/jetbrains-mono/400.css';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { sampleSessions } from '../../data/sample';
import { bucketBars } from '../demo/scene';
import type { Timeframe } from '../paint/paintChart';
import type { Bar } from '../types';
import { BarChart } from './BarChart';
import type { IndicatorInstance } from './paneValues';
import type { StoredView } from './viewLife';

const q = new URLSearchParams(location.search);
const minutes = q.get('tf') === '1m' ? 1 : 5;
const tf: Timeframe = { id: `${minutes}m`, label: `${minutes}m`, kind: 'intraday', minutes };
const day = Date.UTC(2026, 5, 19);
const barsOf = (seed: number): Bar[] =>
  bucketBars(
    sampleSessions(seed, day).flatMap((s) => s.bars),
    minutes,
  );

const INDICATORS: IndicatorInstance[] = [
  { id: 'vwap', type: 'vwap', bands: [1, 2] },
  { id: 'ema-1', type: 'ema', length: 9, color: '#35c5d8' },
  { id: 'ema-2', type: 'ema', length: 21, color: '#7aa2ff' },
  { id: 'volume', type: 'volume' },
  { id: 'rsi', type: 'rsi' },
];

interface Hooks {
  sent: { cell: string; view: StoredView | undefined; at: number }[];
  panes: Record<string, number>[];
}
const hooks: Hooks = { sent: [], panes: [] };
(window as unknown as { __barLive: Hooks }).__barLive = hooks;

const storeKey = (cell: string) => `barchart-live:${cell}:${tf.id}`;
function loadView(cell: string): StoredView | null {
  try {
    return JSON.parse(localStorage.getItem(storeKey(cell)) ?? 'null') as StoredView | null;
  } catch {
    return null;
  }
}

function Cell({ cell, symbol, seed }: { cell: string; symbol: string; seed: number }) {
  const [bars] = useState(() => barsOf(seed));
  const [savedView] = useState(() => loadView(cell));
  const [paneHeights, setPaneHeights] = useState<Record<string, number>>({});
  return (
    <div data-cell={cell} style={{ flex: 1, minHeight: 0, borderBottom: '1px solid #222' }}>
      <BarChart
        bars={bars}
        cellId={cell}
        symbol={symbol}
        syncGroup={1}
        kind="candles"
        tf={tf}
        tz="America/New_York"
        tzAbbr="ET"
        indicators={INDICATORS}
        savedView={savedView}
        paneHeights={paneHeights}
        onPaneHeights={(h) => {
          hooks.panes.push(h);
          setPaneHeights(h);
        }}
        onViewChange={(view) => {
          hooks.sent.push({ cell, view, at: performance.now() });
          if (view) localStorage.setItem(storeKey(cell), JSON.stringify(view));
          else localStorage.removeItem(storeKey(cell));
        }}
      />
    </div>
  );
}

function Page() {
  const w = Number(q.get('w')) || undefined;
  const h = Number(q.get('h')) || undefined;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', width: w ?? '100%', height: h ?? '100%' }}>
      <div
        data-strip
        style={{
          height: 22,
          flex: 'none',
          color: '#8a94a6',
          font: '11px JetBrains Mono, monospace',
          padding: '4px 8px',
        }}
      >
        ES · NQ · crosshair group 1 · {tf.label}
      </div>
      <Cell cell="a" symbol="ES" seed={42} />
      <Cell cell="b" symbol="NQ" seed={7} />
    </div>
  );
}

void document.fonts
  .load('9px "JetBrains Mono"')
  .catch(() => undefined)
  .then(() => {
    createRoot(document.getElementById('root')!).render(<Page />);
    document.body.dataset.mounted = '1';
  });
