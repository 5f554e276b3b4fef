// The tabs of a window: every tab stays mounted and only the active one shows, so a hidden chart
// or grid keeps its state. Window "main" remembers its tabs; other windows start with one.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { startFeedStore } from '../data/feedStore';
import { windowLabel as shellWindowLabel } from '../native/bridge';
import { useMenuHandlers } from '../shell/menu';
import { openChartWindow } from '../shell/windows';
import { Workstation } from '../workstation';
import { CsvImportProgress } from '../workstation/csvImport';
import { WindowConnections } from '../feeds/ConnectionsDialog';
import { ChartGrid } from './ChartGrid';
import {
  closeTab,
  defaultTabs,
  FIRST_TAB_ID,
  instanceOf,
  loadStoredTabs,
  openChartTab,
  openGridTab,
  renameTab,
  reportTabSymbol,
  saveTabs,
  tabOutline,
  tabWidth,
  type ChartHandoff,
  type TabEntry,
  type TabSource,
  type TabsState,
} from './tabs';

function gridPage(): boolean {
  try {
    return new URLSearchParams(location.search).get('view') === 'grid';
  } catch {
    return false;
  }
}

function initialTabs(label: string): TabsState {
  const kind = gridPage() ? 'grid' : 'chart';
  if (label !== 'main') return defaultTabs(kind);
  return loadStoredTabs() ?? defaultTabs(kind);
}

export function TabHost() {
  const label = shellWindowLabel() || 'main';
  const [tabs, setTabs] = useState<TabsState>(() => initialTabs(label));
  const [signals, setSignals] = useState<Record<string, number>>({});
  const latest = useRef(tabs);
  latest.current = tabs;
  useEffect(() => void startFeedStore(), []);

  const first = useRef(true);
  useEffect(() => {
    if (label !== 'main') return;
    if (first.current) {
      first.current = false;
      return;
    }
    saveTabs(tabs);
  }, [label, tabs]);

  const update = useCallback((f: (s: TabsState) => TabsState) => {
    const next = f(latest.current);
    latest.current = next;
    setTabs(next);
  }, []);
  const newChartTab = useCallback(
    (handoff?: ChartHandoff) => update((s) => openChartTab(s, label, handoff).state),
    [label, update],
  );
  const newGridTab = useCallback(() => update((s) => openGridTab(s, label).state), [label, update]);
  const activeTab = tabs.tabs.find((t) => t.id === tabs.active) ?? tabs.tabs[0];
  const onGrid = activeTab?.kind === 'grid';

  useMenuHandlers({
    'new-grid-tab': newGridTab,
    'new-grid-window': () => void openChartWindow(undefined, undefined, { grid: true }),
    ...(onGrid
      ? {
          'new-chart-tab': () => newChartTab(),
          'new-chart-window': () => void openChartWindow(),
        }
      : {}),
  });

  const plus = () => {
    if (!activeTab || activeTab.kind === 'grid') newChartTab();
    else setSignals((m) => ({ ...m, [activeTab.id]: (m[activeTab.id] ?? 0) + 1 }));
  };

  return (
    <div className="relative flex h-full w-full flex-col">
      <div className="relative min-h-0 flex-1">
        {tabs.tabs.map((tab) => {
          const instance = instanceOf(tab, label);
          const shown = tab.id === tabs.active;
          return (
            <div
              key={tab.id}
              className="absolute inset-0"
              style={shown ? undefined : { display: 'none' }}
              data-tab={tab.id}
            >
              {tab.kind === 'grid' ? (
                <ChartGrid
                  instanceLabel={tab.id === FIRST_TAB_ID ? undefined : instance}
                  windowLabel={label}
                  active={shown}
                />
              ) : (
                <Workstation
                  instance={instance}
                  active={shown}
                  newChartSignal={signals[tab.id]}
                  onNewChartTab={newChartTab}
                  onSymbol={(title, feed) =>
                    update((s) => reportTabSymbol(s, tab.id, title, feed as TabSource))
                  }
                />
              )}
            </div>
          );
        })}
      </div>
      {tabs.tabs.length >= 2 && (
        <TabStrip
          tabs={tabs}
          onActivate={(id) => update((s) => (s.active === id ? s : { ...s, active: id }))}
          onClose={(id) => update((s) => closeTab(s, id))}
          onRename={(id, text) => update((s) => renameTab(s, id, text))}
          onAdd={plus}
        />
      )}
      <CsvImportProgress />
      <WindowConnections />
    </div>
  );
}

/** The label's text width, unclipped (a document without range geometry gives its scroll width). */
function naturalWidth(el: HTMLElement): number {
  const range = document.createRange();
  range.selectNodeContents(el);
  const text = typeof range.getBoundingClientRect === 'function' ? range.getBoundingClientRect().width : 0;
  return Math.max(text, el.scrollWidth);
}

function TabShape({
  tab,
  active,
  onActivate,
  onClose,
  onRename,
}: {
  tab: TabEntry;
  active: boolean;
  onActivate: () => void;
  onClose: () => void;
  onRename: (text: string) => void;
}) {
  const text = useRef<HTMLSpanElement>(null);
  const [w, setW] = useState(108);
  const [editing, setEditing] = useState(false);
  useLayoutEffect(() => {
    // The label's own width, not the width its box is given (a cut-short label would keep the
    // tab at its narrowest).
    const measure = () => setW(tabWidth(text.current ? naturalWidth(text.current) : 0));
    measure();
    void document.fonts?.ready.then(measure);
  }, [tab.label]);
  return (
    <div
      className="relative h-7 shrink-0 cursor-default"
      style={{ width: w, marginRight: -9 }}
      title={`${tab.label} (double-click to rename)`}
      data-testid="tab"
      data-tab-id={tab.id}
      aria-selected={active}
      role="tab"
      onMouseDown={onActivate}
      onDoubleClick={() => setEditing(true)}
    >
      <svg className="absolute inset-0" width={w} height={28} aria-hidden>
        <path
          d={tabOutline(w)}
          fill={active ? 'var(--color-deck)' : 'var(--color-deck-2)'}
          stroke={active ? 'var(--color-gold)' : 'var(--color-swell)'}
          strokeWidth={active ? 2 : 1.5}
        />
      </svg>
      <div className="absolute inset-y-0 left-[19px] right-[19px] flex items-center gap-1 text-[12px]">
        {editing ? (
          <input
            aria-label="Rename tab"
            autoFocus
            defaultValue={tab.label}
            className="min-w-0 flex-1 rounded bg-abyss px-1 text-fog"
            onMouseDown={(e) => e.stopPropagation()}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                onRename(e.currentTarget.value);
                setEditing(false);
              } else if (e.key === 'Escape') setEditing(false);
            }}
            onBlur={(e) => {
              if (editing) onRename(e.currentTarget.value);
              setEditing(false);
            }}
          />
        ) : (
          <span ref={text} className={`min-w-0 flex-1 truncate ${active ? 'text-fog' : 'text-mist'}`}>
            {tab.label}
          </span>
        )}
        <button
          type="button"
          aria-label={`Close ${tab.label}`}
          className="text-mist hover:text-blood"
          onMouseDown={(e) => e.stopPropagation()}
          onClick={onClose}
        >
          ×
        </button>
      </div>
    </div>
  );
}

function TabStrip(p: {
  tabs: TabsState;
  onActivate: (id: string) => void;
  onClose: (id: string) => void;
  onRename: (id: string, text: string) => void;
  onAdd: () => void;
}) {
  return (
    <div className="flex h-7 shrink-0 items-end bg-abyss pl-1" role="tablist" data-testid="tab-strip">
      {p.tabs.tabs.map((t) => (
        <TabShape
          key={t.id}
          tab={t}
          active={t.id === p.tabs.active}
          onActivate={() => p.onActivate(t.id)}
          onClose={() => p.onClose(t.id)}
          onRename={(text) => p.onRename(t.id, text)}
        />
      ))}
      <button
        type="button"
        aria-label="Add a chart tab"
        title="Add a chart tab"
        className="ml-3 h-6 w-6 rounded text-mist hover:bg-swell hover:text-fog"
        onClick={p.onAdd}
      >
        +
      </button>
    </div>
  );
}
