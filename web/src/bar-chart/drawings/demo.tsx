// The drawing page (barchart.html?draw): one interactive bar chart on the sample session with a
// tool picker, the magnet and the rail switches above it. Query: tf (1m, 5m; default 5m), w, h.

import '@fontsource/jetbrains-mono/400.css';
import '@fontsource/inter/400.css';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { sampleSessions } from '../../data/sample';
import { BarChart } from '../component/BarChart';
import { bucketBars } from '../demo/scene';
import type { Timeframe } from '../paint/paintChart';
import type { BarDrawing } from './contract';
import { fitImageForStorage } from './image';
import type { Magnet } from './interaction';
import { DrawingToolPicker } from './ui/DrawingToolPicker';

const q = new URLSearchParams(location.search);
const minutes = q.get('tf') === '1m' ? 1 : 5;
const tf: Timeframe = { id: `${minutes}m`, label: `${minutes}m`, kind: 'intraday', minutes };
const bars = bucketBars(
  sampleSessions(42, Date.UTC(2026, 5, 19)).flatMap((s) => s.bars),
  minutes,
);

interface Hooks {
  drawings: readonly BarDrawing[];
  toolDone: number;
  bars: typeof bars;
  fitImageForStorage: typeof fitImageForStorage;
}
const hooks: Hooks = { drawings: [], toolDone: 0, bars, fitImageForStorage };
(window as unknown as { __draw: Hooks }).__draw = hooks;

const LABEL = { color: '#8a97ab', font: '11px JetBrains Mono, ui-monospace, monospace' };

function Page() {
  const w = Number(q.get('w')) || undefined;
  const h = Number(q.get('h')) || undefined;
  const [tool, setTool] = useState('cursor');
  const [magnet, setMagnet] = useState<Magnet>('off');
  const [drawings, setDrawings] = useState<BarDrawing[]>([]);
  const [flags, setFlags] = useState({ lockAll: false, hideAll: false, stayInMode: false });
  hooks.drawings = drawings;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', width: w ?? '100vw', height: h ?? '100vh' }}>
      <div style={{ display: 'flex', gap: 10, alignItems: 'center', padding: '4px 8px', flex: 'none' }}>
        <DrawingToolPicker tool={tool} onTool={setTool} />
        <label style={LABEL}>
          magnet{' '}
          <select name="magnet" value={magnet} onChange={(e) => setMagnet(e.target.value as Magnet)}>
            <option value="off">off</option>
            <option value="weak">weak</option>
            <option value="strong">strong</option>
          </select>
        </label>
        {(['lockAll', 'hideAll', 'stayInMode'] as const).map((k) => (
          <label key={k} style={LABEL}>
            <input
              type="checkbox"
              name={k}
              checked={flags[k]}
              onChange={(e) => setFlags({ ...flags, [k]: e.target.checked })}
            />
            {k}
          </label>
        ))}
        <span data-tool-now style={LABEL}>
          {tool}
        </span>
      </div>
      <div data-cell="draw" style={{ flex: 1, minHeight: 0 }}>
        <BarChart
          bars={bars}
          cellId="draw"
          symbol="ES"
          syncGroup={0}
          kind="candles"
          tf={tf}
          tz="America/New_York"
          tzAbbr="ET"
          tool={tool}
          magnet={magnet}
          drawings={drawings}
          onDrawingsChange={setDrawings}
          {...flags}
          onToolDone={() => {
            hooks.toolDone += 1;
            setTool('cursor');
          }}
        />
      </div>
    </div>
  );
}

if (q.has('draw')) {
  document.getElementById('wrap')?.style.setProperty('display', 'none');
  void document.fonts
    .load('10px "JetBrains Mono"')
    .catch(() => undefined)
    .then(() => {
      createRoot(document.getElementById('root')!).render(<Page />);
      document.body.dataset.mounted = '1';
    });
}
