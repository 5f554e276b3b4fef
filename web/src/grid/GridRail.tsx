// The grid's rail on its left edge: the drawing tools and switches on top, then the presets, the
// feed menu and the saved layouts. The tool, magnet and switches apply to every cell of the grid.

import { memo, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { openConnections } from '../feeds/ConnectionsDialog';
import { Icon } from '../shell/ui';
import { LINE_BUTTON_TOOLS, type Magnet } from '../bar-chart/drawings';
import {
  SOON_TAG,
  menuEntryEnabled,
  type DrawingMenuCategory,
} from '../bar-chart/drawings/ui/DrawingToolMenu';

export type { DrawingMenuCategory, Magnet };
import { GRID_PRESETS, presetTip, type GridLayout } from './layout';
import { FEED_NOTE, GRID_FEED_LABELS, feedButtonTip, feedTone, type GridFeed } from './feedDecision';
import type { GridFeedContext } from './ChartGrid';
import type { SavedLayout } from './savedLayouts';

export interface DrawingModes {
  /** "cursor", "eraser" or a drawing tool id. */
  tool: string;
  magnet: Magnet;
  stay: boolean;
  lock: boolean;
  hide: boolean;
}

const MAGNET_NEXT: Record<Magnet, Magnet> = { off: 'weak', weak: 'strong', strong: 'off' };
const MAGNET_TIP: Record<Magnet, string> = {
  off: 'Magnet: off',
  weak: 'Magnet: weak (snaps near a bar)',
  strong: 'Magnet: strong (always snaps to OHLC)',
};
const CATEGORY_ICONS: Readonly<Record<string, string>> = {
  lines: 'trendline',
  fib: 'list',
  patterns: 'activity',
  forecast: 'long',
  text: 'text',
  shapes: 'square',
  stickers: 'lightbulb',
};
const onOff = (v: boolean) => (v ? 'on' : 'off');

const BTN =
  'flex h-8 w-8 items-center justify-center rounded text-[12px] text-mist hover:bg-swell hover:text-fog aria-pressed:bg-swell aria-pressed:text-gold';

function RailButton(p: {
  tip: string;
  pressed?: boolean;
  onClick: () => void;
  children: ReactNode;
  testId?: string;
}) {
  return (
    <button
      type="button"
      className={BTN}
      title={p.tip}
      aria-label={p.tip}
      aria-pressed={p.pressed ?? false}
      onClick={p.onClick}
      data-testid={p.testId}
    >
      {p.children}
    </button>
  );
}

/** Closes a panel on a press outside it or on Escape. */
function useDismiss(open: boolean, close: () => void, ref: React.RefObject<HTMLElement | null>): void {
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) close();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    window.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey);
    };
  }, [open, close, ref]);
}

const PANEL =
  'absolute left-full top-0 z-40 ml-1 min-w-[220px] rounded border border-swell bg-deck p-2 text-[12px] shadow-xl';
// Panels of the lower group open upwards from their button.
const PANEL_LOW = PANEL.replace('top-0', 'bottom-0');

function Flyout(p: {
  category: DrawingMenuCategory;
  /** "cursor", "eraser" or a drawing tool id. */
  tool: string;
  onPick: (id: string) => void;
  close: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(true, p.close, ref);
  return (
    <div ref={ref} className={PANEL} role="menu" aria-label={p.category.label}>
      {p.category.groups.map((g) => (
        <div key={g.header} className="mb-1">
          <div className="px-1 py-0.5 text-[10px] uppercase tracking-wide text-mist">{g.header}</div>
          {g.tools.map((t) =>
            t.id && menuEntryEnabled(t) ? (
              <button
                key={t.id}
                type="button"
                role="menuitem"
                className={`flex w-full items-center justify-between rounded px-2 py-1 text-left hover:bg-swell ${p.tool === t.id ? 'text-gold' : ''}`}
                onClick={() => p.onPick(t.id!)}
              >
                <span>{t.label}</span>
                {t.kbd && <span className="font-mono text-[10px] text-mist">{t.kbd}</span>}
              </button>
            ) : (
              <div
                key={t.label}
                className="flex items-center justify-between px-2 py-1 text-mist opacity-60"
                aria-disabled
              >
                <span>{t.label}</span>
                <span className="text-[10px] uppercase">{SOON_TAG}</span>
              </div>
            ),
          )}
        </div>
      ))}
    </div>
  );
}

function FeedMenu({ feed, close }: { feed: GridFeedContext; close: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(true, close, ref);
  const rows: GridFeed[] = ['ib', 'databento'];
  const stateText = (f: GridFeed): string => {
    const phase = feed.phase(f);
    if (phase === 'connecting') return 'connecting';
    if (phase !== 'on' && !feed.present.has(f)) return 'not connected';
    return feed.decision.readable.includes(f) ? 'live' : 'not streaming';
  };
  return (
    <div ref={ref} className={PANEL_LOW} data-testid="grid-feed-menu">
      <div className="mb-1 px-1 text-[10px] uppercase tracking-wide text-mist">Read this grid from</div>
      {rows.map((f) => {
        const on = feed.decision.readable.includes(f);
        return (
          <button
            key={f}
            type="button"
            className={`flex w-full justify-between rounded px-2 py-1 hover:bg-swell ${feed.decision.reading === f ? 'text-gold' : ''}`}
            onClick={() => {
              if (on) feed.choose(f);
              else openConnections();
              close();
            }}
          >
            <span>{GRID_FEED_LABELS[f]}</span>
            <span className="text-mist">{stateText(f)}</span>
          </button>
        );
      })}
      <div className="mt-1 px-1 text-[11px] text-mist">{FEED_NOTE}</div>
      <button
        type="button"
        className="mt-1 w-full rounded px-2 py-1 text-left hover:bg-swell"
        onClick={() => {
          openConnections();
          close();
        }}
      >
        Connections...
      </button>
    </div>
  );
}

function SavedLayouts(p: {
  layouts: SavedLayout[];
  onSave: (name: string) => void;
  onLoad: (name: string) => void;
  onDelete: (name: string) => void;
  close: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [name, setName] = useState('');
  useDismiss(true, p.close, ref);
  const save = () => {
    if (!name.trim()) return;
    p.onSave(name);
    setName('');
  };
  return (
    <div ref={ref} className={PANEL_LOW} data-testid="grid-saved-layouts">
      <div className="mb-2 flex gap-1">
        <input
          className="min-w-0 flex-1 rounded border border-swell bg-deck-2 px-2 py-1"
          placeholder="name this layout"
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') save();
          }}
        />
        <button
          type="button"
          className="rounded bg-swell px-2 disabled:opacity-40"
          disabled={!name.trim()}
          onClick={save}
        >
          Save
        </button>
      </div>
      {p.layouts.length === 0 ? (
        <div className="px-1 text-mist">No saved layouts yet</div>
      ) : (
        p.layouts.map((e) => (
          <div key={e.name} className="flex items-center rounded hover:bg-swell">
            <button
              type="button"
              className="flex flex-1 justify-between px-2 py-1 text-left"
              title={`Load "${e.name}"`}
              onClick={() => p.onLoad(e.name)}
            >
              <span>{e.name}</span>
              <span className="font-mono text-mist">
                {e.layout.rows}×{e.layout.cols}
              </span>
            </button>
            <button
              type="button"
              className="px-2 text-mist hover:text-blood"
              title={`Delete "${e.name}"`}
              onClick={() => p.onDelete(e.name)}
            >
              ✕
            </button>
          </div>
        ))
      )}
    </div>
  );
}

function RemoveAllConfirm({ onConfirm, close }: { onConfirm: () => void; close: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(true, close, ref);
  return (
    <div ref={ref} className={PANEL} role="alertdialog" aria-label="Remove all drawings from every chart?">
      <div className="mb-2">Remove all drawings from every chart?</div>
      <div className="flex justify-end gap-2">
        <button type="button" className="rounded px-2 py-1 hover:bg-swell" onClick={close}>
          Cancel
        </button>
        <button
          type="button"
          className="rounded bg-blood px-2 py-1 text-abyss"
          onClick={() => {
            onConfirm();
            close();
          }}
        >
          Remove
        </button>
      </div>
    </div>
  );
}

export interface GridRailProps {
  /** The board's rows and columns (the rail renders again only when they change). */
  layout: Pick<GridLayout, 'rows' | 'cols'>;
  menu: readonly DrawingMenuCategory[];
  modes: DrawingModes;
  setModes: (update: (m: DrawingModes) => DrawingModes) => void;
  onPreset: (rows: number, cols: number) => void;
  feed: GridFeedContext;
  saved: SavedLayout[];
  onSave: (name: string) => void;
  onLoad: (name: string) => void;
  onDelete: (name: string) => void;
  onRemoveAll: () => void;
}

type Panel =
  { kind: 'category'; key: string } | { kind: 'feed' } | { kind: 'saved' } | { kind: 'remove' } | null;

export const GridRail = memo(function GridRail(p: GridRailProps) {
  const [panel, setPanel] = useState<Panel>(null);
  const close = () => setPanel(null);
  const rail = useRef<HTMLDivElement>(null);
  const upper = useRef<HTMLDivElement>(null);
  const lower = useRef<HTMLDivElement>(null);
  const [side, setSide] = useState(false);
  const { modes, setModes } = p;

  // The lower group moves beside the upper one when both do not fit the rail's height.
  useLayoutEffect(() => {
    const measure = () => {
      const r = rail.current;
      const u = upper.current;
      const l = lower.current;
      if (!r || !u || !l) return;
      setSide(r.clientHeight < u.offsetHeight + l.offsetHeight + 10);
    };
    measure();
    const ro = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    if (rail.current) ro?.observe(rail.current);
    return () => ro?.disconnect();
  }, []);

  const dot = feedTone(
    p.feed.decision,
    p.feed.decision.lane === 'none'
      ? 'other'
      : p.feed.phase(p.feed.decision.lane) === 'connecting'
        ? 'connecting'
        : p.feed.phase(p.feed.decision.lane) === 'failed'
          ? 'failed'
          : 'other',
  );
  const dotColor = { live: 'bg-kelp', off: 'bg-mist', loading: 'bg-gold', trouble: 'bg-blood' }[dot];

  return (
    <div
      ref={rail}
      className={`relative flex h-full shrink-0 gap-1 border-r border-swell bg-deck p-1 ${side ? 'flex-row' : 'flex-col'}`}
      data-testid="grid-rail"
    >
      <div ref={upper} className="flex flex-col items-center gap-0.5">
        <RailButton
          tip="Cursor: select and move"
          pressed={modes.tool === 'cursor'}
          onClick={() => setModes((m) => ({ ...m, tool: 'cursor' }))}
        >
          <Icon name="cursor" />
        </RailButton>
        {p.menu.map((c) => (
          <div key={c.key} className="relative">
            <RailButton
              tip={`${c.label}: ${c.hint}`}
              testId={`rail-cat-${c.key}`}
              pressed={
                c.key === 'lines'
                  ? LINE_BUTTON_TOOLS.has(modes.tool)
                  : c.groups.some((g) => g.tools.some((t) => t.id && t.id === modes.tool))
              }
              onClick={() =>
                setPanel((x) =>
                  x?.kind === 'category' && x.key === c.key ? null : { kind: 'category', key: c.key },
                )
              }
            >
              {CATEGORY_ICONS[c.key] ? <Icon name={CATEGORY_ICONS[c.key]} /> : c.label.slice(0, 2)}
            </RailButton>
            {panel?.kind === 'category' && panel.key === c.key && (
              <Flyout
                category={c}
                tool={modes.tool}
                close={close}
                onPick={(id) => {
                  setModes((m) => ({ ...m, tool: id }));
                  close();
                }}
              />
            )}
          </div>
        ))}
        <RailButton
          tip="Eraser: click a drawing to remove"
          pressed={modes.tool === 'eraser'}
          onClick={() => setModes((m) => ({ ...m, tool: 'eraser' }))}
        >
          ⌫
        </RailButton>
        <div className="my-1 h-px w-6 bg-swell" />
        <RailButton
          tip={MAGNET_TIP[modes.magnet]}
          pressed={modes.magnet !== 'off'}
          onClick={() => setModes((m) => ({ ...m, magnet: MAGNET_NEXT[m.magnet] }))}
        >
          <Icon name="target" />
        </RailButton>
        <RailButton
          tip={`Stay in drawing mode: ${onOff(modes.stay)}`}
          pressed={modes.stay}
          onClick={() => setModes((m) => ({ ...m, stay: !m.stay }))}
        >
          <Icon name="pen" />
        </RailButton>
        <RailButton
          tip={`Lock all drawings: ${onOff(modes.lock)}`}
          pressed={modes.lock}
          onClick={() => setModes((m) => ({ ...m, lock: !m.lock }))}
        >
          <Icon name="anchor" />
        </RailButton>
        <RailButton
          tip={`Hide all drawings: ${onOff(modes.hide)}`}
          pressed={modes.hide}
          onClick={() => setModes((m) => ({ ...m, hide: !m.hide }))}
        >
          <Icon name={modes.hide ? 'eye-off' : 'eye'} />
        </RailButton>
        <div className="relative">
          <RailButton tip="Remove all drawings (every chart)" onClick={() => setPanel({ kind: 'remove' })}>
            <Icon name="trash" />
          </RailButton>
          {panel?.kind === 'remove' && <RemoveAllConfirm onConfirm={p.onRemoveAll} close={close} />}
        </div>
      </div>
      <div ref={lower} className={`flex flex-col items-center gap-0.5 ${side ? '' : 'mt-auto'}`}>
        {GRID_PRESETS.map((preset) => (
          <RailButton
            key={preset.label}
            tip={presetTip(preset)}
            testId={`preset-${preset.rows}x${preset.cols}`}
            pressed={p.layout.rows === preset.rows && p.layout.cols === preset.cols}
            onClick={() => p.onPreset(preset.rows, preset.cols)}
          >
            <span className="font-mono text-[10px]">{preset.label}</span>
          </RailButton>
        ))}
        <div className="relative">
          <RailButton
            tip={feedButtonTip(p.feed.decision)}
            testId="grid-feed"
            onClick={() => setPanel((x) => (x?.kind === 'feed' ? null : { kind: 'feed' }))}
          >
            <span className={`inline-block h-2 w-2 rounded-full ${dotColor}`} data-tone={dot} />
          </RailButton>
          {panel?.kind === 'feed' && <FeedMenu feed={p.feed} close={close} />}
        </div>
        <div className="relative">
          <RailButton
            tip="Saved layouts"
            testId="grid-saved"
            onClick={() => setPanel((x) => (x?.kind === 'saved' ? null : { kind: 'saved' }))}
          >
            <Icon name="layers" />
          </RailButton>
          {panel?.kind === 'saved' && (
            <SavedLayouts
              layouts={p.saved}
              onSave={p.onSave}
              onLoad={(n) => {
                p.onLoad(n);
                close();
              }}
              onDelete={p.onDelete}
              close={close}
            />
          )}
        </div>
      </div>
    </div>
  );
});
