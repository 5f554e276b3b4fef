// The chart component on the built-in sample session, for the browser tests,
// and for trying the gestures by hand. Query: days (default 20),
// expand=1 (a pending expand on the last day), ghost=1 (a synced crosshair).

import { StrictMode, useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../index.css';
import { buildComposite } from '../../zevirov/composite';
import { cameraMemoryKey, cameraRegistry } from '../camera';
import { DEFAULT_DISPLAY_OPTIONS } from '../display';
import { sampleGroups, vwapSeries } from './sampleChart';
import type { ChartLevelDrawing, ChartReference } from './hover';
import type { CameraCommand } from './view';
import { ZevirovChart } from './ZevirovChart';

const q = new URLSearchParams(location.search);
const DAYS = Number(q.get('days') ?? 20) || 20;
const { groups, profiles } = sampleGroups(DAYS);
const last = profiles[profiles.length - 1];
const lastDate = groups[groups.length - 1].date as string;

const references: ChartReference[] = [
  {
    id: 'ref:vah',
    price: last.vah,
    color: '#3a86ff',
    style: 'dashed',
    label: 'Prior VAH',
    cardLines: ['Prior session value area high.'],
  },
  {
    id: 'auto:vwap',
    price: Math.round(last.vwap * 100) / 100,
    color: '#ffa500',
    label: 'VWAP',
    cardLines: ['Volume-weighted average price.'],
  },
];

interface DemoHooks {
  camera(): unknown;
  updates: { id: string; changes: unknown }[];
  picks: string[];
  contexts: unknown[];
  hoverPrice: number | null;
  kept: number;
  vwapPrice: number;
  linePrice: number;
}

const hooks: DemoHooks = {
  camera: () => cameraRegistry.get(cameraMemoryKey('multi', 'sample:ES')) ?? null,
  updates: [],
  picks: [],
  contexts: [],
  hoverPrice: null,
  kept: 0,
  vwapPrice: references[1].price,
  linePrice: Math.round(last.val * 4) / 4,
};
(window as unknown as { chartDemo: DemoHooks }).chartDemo = hooks;

/** The same sessions without day groups: the side-by-side column view with a pannable price window. */
function ColumnDemo() {
  const recent = useMemo(() => profiles.slice(-3), []);
  const composite = useMemo(() => buildComposite(recent, undefined, 'Composite'), [recent]);
  const [win, setWin] = useState(() => {
    const lo = Math.min(...recent.map((z) => z.rangeLow));
    const hi = Math.max(...recent.map((z) => z.rangeHigh));
    return { lo: lo - 1, hi: hi + 1 };
  });
  return (
    <div className="h-full">
      <ZevirovChart
        profiles={recent}
        composite={composite}
        options={DEFAULT_DISPLAY_OPTIONS}
        references={[{ ...references[0], startIndex: 1 }]}
        viewMin={win.lo}
        viewMax={win.hi}
        panEnabled
        onPan={(d) => setWin((w) => ({ lo: w.lo + d, hi: w.hi + d }))}
      />
    </div>
  );
}

function Demo() {
  const [lines, setLines] = useState<ChartLevelDrawing[]>(() => [
    {
      id: 'd:1',
      tool: 'hline',
      points: [{ xf: 0, price: hooks.linePrice }],
      color: '#ff9e1b',
      text: 'Line',
      labelSide: 'right',
      labelPlace: 'above',
    },
  ]);
  const [cmd, setCmd] = useState<CameraCommand | null>(null);
  const [frame, setFrame] = useState<string | null>(null);
  const [expand, setExpand] = useState(q.get('expand') === '1');
  const vwapView = useMemo(
    () => ({ byZevirov: new Map(profiles.map((z) => [z, vwapSeries(z)])), color: '#ffa500' }),
    [],
  );
  const run = (dir: CameraCommand['dir']) => setCmd((c) => ({ n: (c?.n ?? 0) + 1, dir }));
  const btn = 'rounded border border-swell bg-deck px-2 py-0.5 text-[12px] text-fog hover:border-gold';
  return (
    <div className="flex h-full flex-col">
      <div className="flex items-center gap-2 border-b border-swell bg-deck-2 px-2 py-1">
        <button className={btn} data-cmd="in" onClick={() => run('in')}>
          Zoom in
        </button>
        <button className={btn} data-cmd="out" onClick={() => run('out')}>
          Zoom out
        </button>
        <button className={btn} data-cmd="reset" onClick={() => run('reset')}>
          Reset
        </button>
        <button className={btn} data-cmd="reset-all" onClick={() => run('reset-all')}>
          All days
        </button>
        <button className={btn} data-cmd="frame" onClick={() => setFrame((f) => (f ? null : lastDate))}>
          {frame ? 'Unframe' : 'Frame last day'}
        </button>
      </div>
      <div className="min-h-0 flex-1">
        <ZevirovChart
          camKey="multi"
          datasetKey="sample:ES"
          groups={groups}
          options={DEFAULT_DISPLAY_OPTIONS}
          references={references}
          currentPrice={last.close}
          vwapView={vwapView}
          levelDrawings={lines}
          frameDay={frame}
          camCmd={cmd}
          pendingExpand={expand ? { setId: 'rth', date: lastDate } : null}
          syncGhost={q.get('ghost') === '1' ? { price: last.poc, label: 'Grid 2' } : null}
          hoverTz={{ zone: 'America/New_York', abbr: 'ET' }}
          onUpdateDrawing={(id, changes) => {
            hooks.updates.push({ id, changes });
            setLines((ls) => ls.map((l) => (l.id === id ? ({ ...l, ...changes } as ChartLevelDrawing) : l)));
          }}
          onPickColumn={(d) => hooks.picks.push(d)}
          onContextAt={(at) => hooks.contexts.push(at)}
          onHoverPrice={(p) => (hooks.hoverPrice = p)}
          onExpandKeep={() => {
            hooks.kept++;
            setExpand(false);
          }}
          onExpandUndo={() => setExpand(false)}
        />
      </div>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>{q.get('simple') === '1' ? <ColumnDemo /> : <Demo />}</StrictMode>,
);
document.body.dataset.ready = '1';
