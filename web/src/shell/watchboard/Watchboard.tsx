import { useState, type KeyboardEvent } from 'react';
import { SYMBOL_REGISTRY } from '../symbols';
import { WATCH_MAX, isWatchCode } from './watchList';

export type WatchTone = 'up' | 'down' | 'warn' | string;

export interface WatchChip {
  id: string;
  text: string;
  tone?: WatchTone;
  tip?: string;
}

export interface WatchGlance {
  last: number;
  changeAbs: number;
  changePct: number;
  valuePos: { text: string; tone?: WatchTone };
  dayType: { text: string; tone?: WatchTone };
  chips: readonly WatchChip[];
}

export interface WatchRow {
  glance: WatchGlance | null;
  /** "loading", "error", "waiting" or anything else (shown as "No data"). */
  status: string;
  error?: string;
}

export interface WatchboardProps {
  /** The chart's display name; the code is what comes before the first " · ". */
  activeKey: string;
  activeRow?: WatchRow | null;
  /** The stored watch list; it alone decides when the board is full. */
  symbols: readonly string[];
  /**
   * Whether a stored code is what the chart itself shows (its symbol, or a root the symbol begins
   * with): such a code takes no row. Without it, only the chart's own code counts.
   */
  onChart?: (code: string) => boolean;
  rows: Readonly<Record<string, WatchRow | undefined>>;
  precision: number;
  feedLive: boolean;
  onPick: (code: string) => void;
  onAdd: (code: string) => void;
  onRemove: (code: string) => void;
}

const VALUE_POS_HINT = "Where price sits against yesterday's value area and range.";
const DAY_TYPE_HINT = 'The day type developing so far, read the same way as the Read tab.';
const WAITING: WatchRow = { glance: null, status: 'waiting' };

function toneClass(tone: WatchTone | undefined): string {
  if (tone === 'up') return 'text-kelp';
  if (tone === 'down') return 'text-blood';
  if (tone === 'warn') return 'text-gold';
  return 'text-mist';
}

function statusText(status: string): string {
  if (status === 'loading') return 'Loading…';
  if (status === 'error') return 'Feed error';
  if (status === 'waiting') return 'Waiting for the feed';
  return 'No data';
}

function RowBody({ row, precision }: { row: WatchRow; precision: number }) {
  const g = row.glance;
  return (
    <>
      {g ? (
        <span className="font-mono tabular-nums">
          <span className="text-fog">{g.last.toFixed(precision)}</span>{' '}
          <span className={g.changeAbs >= 0 ? 'text-kelp' : 'text-blood'}>
            {g.changeAbs >= 0 ? '+' : ''}
            {Math.abs(g.changeAbs).toFixed(precision)} ({g.changePct.toFixed(2)}%)
          </span>
        </span>
      ) : (
        <span className="text-mist">{statusText(row.status)}</span>
      )}
      {g && (
        <>
          <span title={VALUE_POS_HINT} className={toneClass(g.valuePos.tone)}>
            {g.valuePos.text}
          </span>
          <span title={DAY_TYPE_HINT} className={toneClass(g.dayType.tone)}>
            {g.dayType.text}
          </span>
          {g.chips.map((c) => (
            <span key={c.id} title={c.tip} className={toneClass(c.tone)}>
              {c.text}
            </span>
          ))}
        </>
      )}
      {row.status === 'error' && row.error && <span className="text-blood">{row.error}</span>}
    </>
  );
}

export function Watchboard({
  activeKey,
  activeRow,
  symbols,
  onChart,
  rows,
  precision,
  feedLive,
  onPick,
  onAdd,
  onRemove,
}: WatchboardProps) {
  const [adding, setAdding] = useState(false);
  const [draft, setDraft] = useState('');
  const own = activeKey.split(' · ')[0];
  // The chart's code: "ES (sample)" is on ES.
  const ownCode = own.split(' ')[0];
  const isOnChart = onChart ?? ((code: string) => code === ownCode);
  const shown = symbols.filter((c) => !isOnChart(c));
  const full = symbols.length >= WATCH_MAX;
  const quick = SYMBOL_REGISTRY.filter(
    (e) => e.code !== ownCode && !isOnChart(e.code) && !symbols.includes(e.code),
  ).slice(0, 10);

  const add = (code: string) => {
    const c = code.trim().toUpperCase();
    if (!isWatchCode(c)) return;
    onAdd(c);
    setAdding(false);
    setDraft('');
  };
  const cancel = () => {
    setAdding(false);
    setDraft('');
  };
  const onFieldKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      add(draft);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      cancel();
    }
  };

  return (
    <div className="flex flex-col gap-0.5 text-[11px]" aria-label="Watchboard">
      <div className="flex items-center gap-2 px-2 py-0.5">
        <span className="font-mono font-semibold text-gold" title="On the chart now">
          {own}
        </span>
        {activeRow && <RowBody row={activeRow} precision={precision} />}
      </div>
      {shown.map((code) => (
        <div key={code} className="group flex items-center gap-2 px-2 py-0.5 hover:bg-swell/40">
          <button
            type="button"
            title={`Load ${code} on the chart`}
            onClick={() => onPick(code)}
            className="font-mono font-semibold text-fog hover:text-gold"
          >
            {code}
          </button>
          <RowBody row={rows[code] ?? WAITING} precision={precision} />
          <button
            type="button"
            aria-label={`Remove ${code} from the watchlist`}
            onClick={() => onRemove(code)}
            className="ml-auto text-mist opacity-0 group-hover:opacity-100 hover:text-blood focus:opacity-100"
          >
            ×
          </button>
        </div>
      ))}
      {adding ? (
        <div className="flex flex-wrap items-center gap-1 px-2 py-1">
          <input
            autoFocus
            value={draft}
            onChange={(e) => setDraft(e.target.value.toUpperCase())}
            onKeyDown={onFieldKey}
            placeholder="Code (ES, NQ, RTY…)"
            aria-label="Symbol to watch"
            // Wide enough for the whole placeholder in the monospace face.
            className="w-[24ch] rounded border border-swell bg-abyss px-1.5 py-0.5 font-mono text-fog outline-none focus:border-gold"
          />
          {quick.map((e) => (
            <button
              key={e.code}
              type="button"
              title={e.name}
              onClick={() => add(e.code)}
              className="rounded border border-swell px-1.5 py-0.5 font-mono text-mist hover:text-fog"
            >
              {e.code}
            </button>
          ))}
          <button type="button" onClick={cancel} className="px-1.5 py-0.5 text-mist hover:text-fog">
            Cancel
          </button>
        </div>
      ) : (
        <button
          type="button"
          disabled={full}
          onClick={() => setAdding(true)}
          className="mx-2 self-start text-mist hover:text-fog disabled:opacity-50"
        >
          {full ? `Board is full (${WATCH_MAX})` : 'Add symbol'}
        </button>
      )}
      {!feedLive && shown.length > 0 && (
        <p className="px-2 text-mist">Rows beyond the chart fill when the live feed is connected.</p>
      )}
    </div>
  );
}
