// The chart picker: which ticker, from which feed, and how much history to load first. It hands
// on a pick {root, feed, fillDays}; the chart it opens carries the pick out.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { HistoryCache } from '../data/history/historyCache';
import type { Params } from '../data/backfill/fillDays';
import { ibLoadEstimate } from '../data/backfill/ibBackfill';
import { tickerProblem } from '../data/symbols';
import { BlockedHint, useBlockedPress } from '../shell/ui';
import { SymbolPicker } from '../shell/symbols/SymbolPicker';
import type { FeedId } from '../workstation/settings';
import { databentoCall } from '../data/backfill/fillDays';
import { readDatabentoKey } from '../data/databentoKey';
import { openHistoryCache } from '../data/history/historyCache';
import {
  customDays,
  DEFAULT_HISTORY_DAYS,
  HISTORY_LENGTHS,
  needsHistory,
  priceHistory,
  QUICK_TICKERS,
} from './history';
import { FEED_KIND, FEED_LONG } from './labels';

export interface Pick {
  root: string;
  feed: FeedId;
  /** None: no fill asked; 0: none now; else the days to load. */
  fillDays: number | null;
}

export interface ChartPickerDeps {
  openStore(): Promise<HistoryCache | null>;
  db: {
    key(): Promise<string>;
    call(method: string, path: string, params: Params, key: string): Promise<string>;
  };
  now?(): number;
}

export interface ChartPickerProps {
  feeds: readonly FeedId[];
  deps: ChartPickerDeps;
  onOpen(pick: Pick): void;
  frame: 'launch' | 'dialog';
  onCancel(): void;
}

/** The app's own history store and Databento access. */
export const PICKER_DEPS: ChartPickerDeps = {
  openStore: () => openHistoryCache(),
  db: { key: () => readDatabentoKey(), call: databentoCall },
};

/** The picker opened from a chart (a new window or tab): over the chart, Escape or Cancel closes it. */
export function ChartPickerDialog(
  props: Omit<ChartPickerProps, 'frame' | 'deps'> & { deps?: ChartPickerDeps },
) {
  return (
    <div
      className="fixed inset-0 z-50 flex items-start justify-center overflow-y-auto bg-abyss/70 px-4 py-[10vh]"
      role="dialog"
      aria-modal="true"
      aria-label="Choose your chart"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) props.onCancel();
      }}
    >
      <ChartPicker {...props} deps={props.deps ?? PICKER_DEPS} frame="dialog" />
    </div>
  );
}

type Price = { state: 'checking' } | { state: 'failed' } | { state: 'priced'; usd: number };

const BUTTON = 'rounded-md border border-swell px-3 py-1.5 text-[12.5px] text-fog hover:bg-swell';
const PRIMARY = 'rounded-md bg-gold px-3 py-1.5 text-[12.5px] font-semibold text-abyss';

function Card({
  checked,
  onSelect,
  children,
  name,
}: {
  checked: boolean;
  onSelect(): void;
  children: ReactNode;
  name: string;
}) {
  return (
    <label
      className={`flex cursor-pointer items-center gap-2 rounded-md border px-3 py-2 text-[12.5px] ${
        checked ? 'border-gold text-fog' : 'border-swell text-mist'
      }`}
    >
      <input type="radio" name={name} checked={checked} onChange={onSelect} className="accent-gold" />
      {children}
    </label>
  );
}

export function ChartPicker({ feeds, deps, onOpen, frame, onCancel }: ChartPickerProps) {
  const offered: FeedId[] = feeds.length ? [...feeds] : ['ib'];
  const [feed, setFeed] = useState<FeedId>(offered[0]);
  const [ticker, setTicker] = useState('');
  const [alert, setAlert] = useState<string | null>(null);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [checking, setChecking] = useState(false);
  const [step, setStep] = useState<'ticker' | 'history'>('ticker');
  const [days, setDays] = useState(DEFAULT_HISTORY_DAYS);
  const [custom, setCustom] = useState('');
  const [prices, setPrices] = useState<Record<number, Price>>({});
  const checkNo = useRef(0);
  const now = () => (deps.now ? deps.now() : Date.now());
  const openBlocked = useBlockedPress(ticker ? null : 'Pick a ticker first.');

  const take = (code: string, on: FeedId = feed): boolean => {
    const problem = tickerProblem(code, on === 'rithmic' ? 'rithmic' : on, now());
    if (problem) {
      setAlert(problem);
      return false;
    }
    setAlert(null);
    setTicker(code.trim().toUpperCase());
    return true;
  };
  const changeFeed = (next: FeedId) => {
    setFeed(next);
    if (!ticker) return;
    const problem = tickerProblem(ticker, next, now());
    if (problem) {
      setAlert(problem);
      setTicker('');
    }
  };

  const price = async (length: number, no: number) => {
    setPrices((p) => ({ ...p, [length]: { state: 'checking' } }));
    const key = await deps.db.key().catch(() => '');
    const r = await priceHistory(ticker, length, { key, call: deps.db.call, nowMs: now() });
    if (checkNo.current !== no) return;
    setPrices((p) => ({
      ...p,
      [length]: 'usd' in r ? { state: 'priced', usd: r.usd } : { state: 'failed' },
    }));
  };

  const openChart = async () => {
    if (openBlocked.press() || checking) return;
    setChecking(true);
    try {
      const store = await deps.openStore().catch(() => null);
      const needed = await needsHistory(store, ticker, feed, now());
      if (!needed) {
        onOpen({ root: ticker, feed, fillDays: null });
        return;
      }
      setStep('history');
      if (feed === 'databento') {
        const no = ++checkNo.current;
        for (const l of HISTORY_LENGTHS) {
          await price(l.days, no);
          if (checkNo.current !== no) break;
        }
      }
    } finally {
      setChecking(false);
    }
  };

  useEffect(() => {
    if (frame !== 'dialog') return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !pickerOpen) onCancel();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [frame, pickerOpen, onCancel]);

  if (step === 'history') {
    const chosen = customDays(custom) ?? days;
    const p = prices[chosen];
    const waiting =
      feed !== 'databento' || p?.state === 'priced'
        ? null
        : p?.state === 'failed'
          ? 'The price check failed for this length. Pick another, or press Not now.'
          : 'Checking the price. One moment.';
    const priceText = (length: number) => {
      if (feed !== 'databento') return ibLoadEstimate(length);
      const q = prices[length];
      if (!q || q.state === 'checking') return 'checking...';
      return q.state === 'failed' ? 'check failed' : `$${q.usd.toFixed(2)}`;
    };
    return (
      <Frame screen="5" width={520} title={`Add history for ${ticker}?`}>
        <p className="text-[12.5px] text-mist">More days give the profiles and stats more to work with.</p>
        <div className="mt-3 text-[11.5px] uppercase tracking-wide text-mist">How much history</div>
        <div className="mt-1 grid grid-cols-2 gap-2" role="radiogroup" aria-label="How much history">
          {HISTORY_LENGTHS.map((l) => (
            <Card
              key={l.days}
              name="history-length"
              checked={customDays(custom) === null && days === l.days}
              onSelect={() => {
                setDays(l.days);
                setCustom('');
              }}
            >
              <span className="flex-1">{l.label}</span>
              <span className="text-[11.5px] text-mist">{priceText(l.days)}</span>
            </Card>
          ))}
        </div>
        <div className="mt-2 flex items-center gap-2 text-[12.5px] text-mist">
          Or
          <input
            aria-label="Custom days"
            inputMode="numeric"
            className="w-20 rounded-md border border-swell bg-abyss px-2 py-1 font-mono text-[12px] text-fog"
            value={custom}
            onChange={(e) => {
              const text = e.target.value.replace(/\D/g, '');
              setCustom(text);
              if (customDays(text) === null) setDays(DEFAULT_HISTORY_DAYS);
            }}
          />
          days
          {customDays(custom) !== null &&
            (feed !== 'databento' ? (
              <span>{ibLoadEstimate(customDays(custom)!)}</span>
            ) : prices[customDays(custom)!] ? (
              <span>{priceText(customDays(custom)!)}</span>
            ) : (
              <button
                type="button"
                className={BUTTON}
                onClick={() => void price(customDays(custom)!, checkNo.current)}
              >
                Check cost
              </button>
            ))}
        </div>
        <p className="mt-3 text-[12px] text-mist">
          Your chart opens as soon as the first days arrive. The rest fills in behind it.
        </p>
        {feed === 'databento' && (
          <p className="mt-1 text-[12px] text-mist">
            Prices come from Databento and are charged to your Databento account. Nothing is spent until you
            press Load history.
          </p>
        )}
        <LoadRow
          waiting={waiting}
          onLoad={() => onOpen({ root: ticker, feed, fillDays: chosen })}
          onNotNow={() => onOpen({ root: ticker, feed, fillDays: feed === 'ib' ? null : 0 })}
        />
      </Frame>
    );
  }

  return (
    <Frame
      screen="4"
      width={440}
      title={frame === 'launch' ? 'Choose your first chart' : 'Choose your chart'}
    >
      <button
        type="button"
        className="flex w-full items-center justify-between rounded-md border border-swell bg-abyss px-3 py-2 text-left text-[13px]"
        onClick={() => setPickerOpen(true)}
      >
        {ticker ? (
          <span className="font-mono text-fog">{ticker}</span>
        ) : (
          <span className="text-mist">Type a ticker, like ES or NQ</span>
        )}
      </button>
      <div className="mt-2 flex flex-wrap gap-1.5">
        {QUICK_TICKERS.map((t) => (
          <button key={t} type="button" className={BUTTON} onClick={() => take(t)}>
            {t}
          </button>
        ))}
      </div>
      {alert && (
        <p role="alert" className="mt-2 text-[12px] text-blood">
          {alert}
        </p>
      )}
      {offered.length >= 2 && (
        <>
          <div className="mt-3 text-[11.5px] uppercase tracking-wide text-mist">Read it from</div>
          <div className="mt-1 flex flex-col gap-1.5" role="radiogroup" aria-label="Read it from">
            {offered.map((f) => (
              <Card key={f} name="chart-feed" checked={feed === f} onSelect={() => changeFeed(f)}>
                <span className="flex-1">{FEED_LONG[f]}</span>
                <span className="text-[11.5px] text-mist">{FEED_KIND[f]}</span>
              </Card>
            ))}
          </div>
        </>
      )}
      <div className="mt-4 flex items-center justify-end gap-2">
        {frame === 'dialog' && (
          <button type="button" className={BUTTON} onClick={onCancel}>
            Cancel
          </button>
        )}
        <button
          type="button"
          className={`${PRIMARY} ${openBlocked.blocked ? 'opacity-50' : ''}`}
          onClick={() => void openChart()}
        >
          {checking ? 'Checking...' : 'Open chart'}
        </button>
      </div>
      <BlockedHint text={openBlocked.shown} />
      <SymbolPicker
        open={pickerOpen}
        onClose={() => setPickerOpen(false)}
        current={ticker || undefined}
        onPick={(code) => {
          if (take(code)) setPickerOpen(false);
        }}
        refuse={(code) => tickerProblem(code, feed, now())}
      />
    </Frame>
  );
}

function LoadRow({
  waiting,
  onLoad,
  onNotNow,
}: {
  waiting: string | null;
  onLoad(): void;
  onNotNow(): void;
}) {
  const blocked = useBlockedPress(waiting);
  return (
    <>
      <div className="mt-4 flex items-center justify-end gap-2">
        <button type="button" className={BUTTON} onClick={onNotNow}>
          Not now
        </button>
        <button
          type="button"
          title={waiting ? 'Waiting for the price' : undefined}
          className={`${PRIMARY} ${blocked.blocked ? 'opacity-50' : ''}`}
          onClick={() => {
            if (!blocked.press()) onLoad();
          }}
        >
          Load history
        </button>
      </div>
      <BlockedHint text={blocked.shown} />
    </>
  );
}

/** The framed card every connection screen sits in. */
export function Frame({
  screen,
  width,
  title,
  children,
}: {
  screen: string;
  width: number;
  title: string;
  children: ReactNode;
}) {
  return (
    <div
      className="relative mx-auto w-full rounded-lg border border-swell bg-deck p-5 shadow-2xl"
      style={{ maxWidth: width }}
      data-screen={screen}
    >
      <span className="absolute right-3 top-2 text-[10.5px] text-mist" aria-hidden>
        {screen}
      </span>
      <h1 className="text-[16px] font-semibold text-fog">{title}</h1>
      <div className="mt-2">{children}</div>
    </div>
  );
}
