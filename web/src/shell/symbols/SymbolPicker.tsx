import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { onlyAllMatches, pickerRows, rowCode, type PickerRow } from './pickerRows';
import { FEED_BADGES, groupLabel, isListedCode, pickerGroupTabs, type FeedId } from './registry';

export interface SymbolPickerProps {
  open: boolean;
  onClose: () => void;
  /** The code on the chart, shown in gold. */
  current?: string;
  recents?: readonly string[];
  onPick: (code: string) => void;
  listedOnly?: boolean;
  unlistedNote?: string;
  footer?: ReactNode;
  /** An error text refuses the code and keeps the picker open. */
  refuse?: (code: string) => string | null | undefined;
  /** Feeds that are up now; each listed row shows a badge for those it can use. */
  feedsUp?: readonly FeedId[];
}

const TABS = pickerGroupTabs();

export function SymbolPicker({
  open,
  onClose,
  current,
  recents = [],
  onPick,
  listedOnly = false,
  unlistedNote = 'Only the listed futures for now.',
  footer,
  refuse,
  feedsUp = [],
}: SymbolPickerProps) {
  const [query, setQuery] = useState('');
  const [group, setGroup] = useState('all');
  const [highlight, setHighlight] = useState<number | null>(null);
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setQuery('');
    setGroup('all');
    setHighlight(null);
    setError(null);
    field.current?.focus();
  }, [open]);

  const rows = useMemo(
    () => pickerRows(query, group, recents, listedOnly),
    [query, group, recents, listedOnly],
  );
  const allRows = useMemo(() => pickerRows(query, 'all', recents, listedOnly), [query, recents, listedOnly]);
  if (!open) return null;

  const q = query.trim().toUpperCase();
  const lit = highlight !== null && highlight < rows.length ? highlight : null;
  const switchToAll = onlyAllMatches(query, group, recents, listedOnly);
  const nothing = q !== '' && allRows.length === 0 && !isListedCode(q);

  const pick = (typed: string) => {
    const code = typed.trim().toUpperCase();
    if (code === '') return;
    const refusal = refuse?.(code);
    if (refusal) {
      setError(refusal);
      return;
    }
    onPick(code);
    onClose();
  };

  const chooseGroup = (id: string, text = query) => {
    setGroup(id);
    const next = pickerRows(text, id, recents, listedOnly);
    setHighlight(text.trim() !== '' && next.length > 0 ? 0 : null);
  };

  const type = (text: string) => {
    setQuery(text);
    setError(null);
    const next = pickerRows(text, group, recents, listedOnly);
    setHighlight(text.trim() !== '' && next.length > 0 ? 0 : null);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (rows.length === 0) return;
      const step = e.key === 'ArrowDown' ? 1 : -1;
      const from = lit ?? (step > 0 ? -1 : 0);
      setHighlight(Math.min(rows.length - 1, Math.max(0, from + step)));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (lit !== null) pick(rowCode(rows[lit]));
      else if (switchToAll) chooseGroup('all');
      else if (q !== '' && (!listedOnly || isListedCode(q))) pick(query);
    }
  };

  const recentCount = rows.filter((r) => r.kind === 'recent').length;

  const renderRow = (row: PickerRow, i: number) => {
    const code = rowCode(row);
    const entry = row.entry;
    const badges = entry ? entry.feeds.filter((f) => feedsUp.includes(f)) : [];
    return (
      <li key={`${row.kind}:${code}:${i}`}>
        <button
          type="button"
          role="option"
          aria-selected={lit === i}
          onMouseEnter={() => setHighlight(i)}
          onClick={() => pick(code)}
          className={`flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-[12px] ${
            lit === i ? 'bg-swell' : 'hover:bg-swell/60'
          }`}
        >
          <span className={`w-12 font-mono font-semibold ${code === current ? 'text-gold' : 'text-fog'}`}>
            {code}
          </span>
          <span className="flex-1 truncate text-mist">{entry?.name ?? ''}</span>
          {entry && group === 'all' && (
            <span className="text-[10px] text-mist">{groupLabel(entry.group)}</span>
          )}
          {entry && <span className="text-[10px] text-mist">{entry.exchange}</span>}
          {badges.map((f) => (
            <span key={f} className="rounded border border-kelp/50 px-1 text-[9px] text-kelp">
              {FEED_BADGES[f]}
            </span>
          ))}
        </button>
      </li>
    );
  };

  return createPortal(
    <div
      className="fixed inset-0 z-[85] flex items-start justify-center bg-abyss/60 p-6"
      style={{ paddingTop: '10vh' }}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      onContextMenu={(e) => {
        if (e.target !== e.currentTarget) return;
        e.preventDefault();
        onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Symbol search"
        className="w-full max-w-[460px] overflow-hidden rounded-lg border border-swell bg-deck shadow-2xl"
        onKeyDown={onKeyDown}
      >
        <div className="flex items-center justify-between border-b border-swell px-3 py-2">
          <div className="text-sm font-semibold text-fog">Symbol search</div>
          <button
            type="button"
            aria-label="Close"
            onClick={onClose}
            className="px-1 text-mist hover:text-fog"
          >
            ✕
          </button>
        </div>
        <div className="p-3">
          <input
            ref={field}
            value={query}
            onChange={(e) => type(e.target.value)}
            placeholder={listedOnly ? 'Search futures' : 'Search futures, or type a contract (ES)'}
            aria-label="Symbol"
            spellCheck={false}
            className="w-full rounded border border-swell bg-abyss px-2 py-1.5 font-mono text-[13px] text-fog outline-none focus:border-gold"
          />
          {error && (
            <p role="alert" className="mt-1.5 text-[12px] text-blood">
              {error}
            </p>
          )}
          <div role="tablist" className="mt-2 flex flex-wrap gap-1">
            {TABS.map((t) => (
              <button
                key={t.id}
                type="button"
                role="tab"
                aria-selected={group === t.id}
                onClick={() => chooseGroup(t.id)}
                className={`rounded px-2 py-0.5 text-[11px] ${
                  group === t.id ? 'bg-gold/15 text-gold' : 'text-mist hover:text-fog'
                }`}
              >
                {t.label}
              </button>
            ))}
          </div>
          <ul role="listbox" aria-label="Futures" className="mt-2 max-h-[50vh] overflow-y-auto">
            {recentCount > 0 && (
              <li className="px-2 pt-1 text-[10px] uppercase tracking-wide text-mist" aria-hidden="true">
                Recent
              </li>
            )}
            {rows.map(renderRow)}
          </ul>
          {switchToAll && (
            <button
              type="button"
              onClick={() => chooseGroup('all')}
              className="mt-1 w-full rounded px-2 py-1.5 text-left text-[12px] text-mist hover:bg-swell/60"
            >
              No match in {groupLabel(group)}. Search all
            </button>
          )}
          {nothing &&
            (listedOnly ? (
              <p className="mt-1 px-2 text-[12px] text-mist">{unlistedNote}</p>
            ) : (
              <button
                type="button"
                onClick={() => pick(query)}
                className="mt-1 flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-[12px] hover:bg-swell/60"
              >
                <span className="font-mono font-semibold text-fog">{q}</span>
                <span className="text-mist">connect this contract</span>
              </button>
            ))}
          {footer}
        </div>
      </div>
    </div>,
    document.body,
  );
}
