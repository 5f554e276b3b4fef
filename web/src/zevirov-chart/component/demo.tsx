// The chart component on the built-in sample session, for the browser tests,
// the benchmark and for trying the gestures by hand. Query: days (default 20),
// expand=1 (a pending expand on the last day), ghost=1 (a synced crosshair).

import { StrictMode, useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../index.css';
import { sampleSessions } from '../../data/sample';
import { cachedZevirov } from '../../zevirov/builder';
import { groupSessions } from '../../zevirov/session';
import type { Bar, Zevirov } from '../../zevirov/types';
import { cameraMemoryKey, cameraRegistry } from '../camera';
import { DEFAULT_DISPLAY_OPTIONS, type SetStyle } from '../display';
import type { DayGroup } from '../layout';
import type { VwapSeries } from '../painter';
import type { ChartLevelDrawing, ChartReference } from './hover';
import type { CameraCommand } from './view';
import { ZevirovChart } from './ZevirovChart';

const RTH = { sessionStartMinuteUtc: 570, sessionEndMinuteUtc: 960, sessionZone: 'America/New_York' };
const STYLE: SetStyle = Object.freeze({
  showTpo: true,
  tpoColorScheme: 'classic',
  showVolume: true,
  showValueArea: true,
  vaFillColor: '#2f6fdf',
  vaFillOpacity: 0.1,
  vaEdgeColor: '#2f6fdf',
  vaEdgeWidth: 0.75,
  showIb: true,
  showPoc: true,
  objectOrder: ['volume', 'tpo'],
  objectGap: 3,
});

function chartDate(key: string): string {
  return `${Number(key.slice(5, 7))}/${Number(key.slice(8, 10))}/${key.slice(2, 4)}`;
}

/** Period-end VWAPs of a profile from its per-period row volumes. */
function vwapSeries(z: Zevirov): VwapSeries {
  let pv = 0;
  let v = 0;
  const steps: { endTime: number; vwap: number }[] = [];
  const row = z.config.tickSize * Math.max(1, z.config.ticksPerLevel);
  z.periodVolumes.forEach((p, i) => {
    for (const [r, vol] of p.byTick) {
      pv += r * row * vol;
      v += vol;
    }
    if (v > 0) steps.push({ endTime: z.periods[i].endTime, vwap: pv / v });
  });
  return { steps, current: v > 0 ? pv / v : NaN, sd: 0 };
}

export function sampleGroups(days: number): { groups: DayGroup[]; profiles: Zevirov[] } {
  const bars: Bar[] = [];
  for (const s of sampleSessions(42, Date.UTC(2026, 5, 18, 21))) bars.push(...s.bars);
  const sessions = groupSessions(bars, RTH)
    .filter((d) => d.bars.length > 0)
    .slice(-days);
  const profiles: Zevirov[] = [];
  const groups: DayGroup[] = sessions.map((d) => {
    const z = cachedZevirov(d.bars, { ...RTH, tickSize: 0.25, ticksPerLevel: 2 }, 'ES RTH');
    profiles.push(z);
    return {
      label: d.label,
      date: chartDate(d.key),
      cols: [{ zevirov: z, color: '#e8b04b', style: STYLE, setId: 'rth' }],
    };
  });
  return { groups, profiles };
}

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
  <StrictMode>
    <Demo />
  </StrictMode>,
);
document.body.dataset.ready = '1';
