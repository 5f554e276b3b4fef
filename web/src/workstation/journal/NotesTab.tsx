// The drawer's Notes tab: the journal day on screen, a box to add a note (pinned at the last
// price, with a chart snapshot), the entries newest first, and copy and PDF of the day.
import { useEffect, useRef, useState } from 'react';
import { formatPrice } from '../alerts/format';
import { localClock, type CompassSnapshot } from './journal';
import type { JournalTabData } from './useNotes';

const btn = 'rounded border border-white/15 px-2 py-0.5 text-[11px] hover:bg-white/10 disabled:opacity-40';
const cap = (s: string) => (s ? s[0].toUpperCase() + s.slice(1) : s);

export function compassLine(c: CompassSnapshot): string {
  return `Compass: Long ${cap(c.long)} · Short ${cap(c.short)}${c.factors.map((f) => ` · ${f}`).join('')}`;
}

export interface NotesTabProps {
  data: JournalTabData;
  onOpenDebrief: () => void;
  /** Drops a user line at a price, the note riding along. */
  onPinLine: (price: number, label: string, note: string) => void;
  /** Raised to put the cursor into the note box. */
  focusSignal?: number;
}

export function NotesTab({ data, onOpenDebrief, onPinLine, focusSignal }: NotesTabProps) {
  const [text, setText] = useState('');
  const [pin, setPin] = useState(false);
  const box = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    if (focusSignal) box.current?.focus();
  }, [focusSignal]);
  const f = (p: number) => formatPrice(p, data.precision);
  const n = data.entries.length;
  const shown = [...data.entries].reverse();
  const add = () => {
    const t = text;
    if (t.trim() === '') return;
    setText('');
    void data.onAdd(t, pin && data.lastPrice !== null ? data.lastPrice : undefined);
  };
  return (
    <div className="flex flex-col gap-2 px-3 py-2 text-[12px]" data-testid="notes-tab">
      <div className="flex flex-wrap items-center gap-1">
        <button
          type="button"
          className={btn}
          title="Previous day"
          aria-label="Previous day"
          disabled={!data.onPrevDay}
          onClick={data.onPrevDay}
        >
          ‹
        </button>
        <span className="whitespace-nowrap font-semibold" data-testid="notes-day">
          Notes · {data.dayLabel}
        </span>
        <button
          type="button"
          className={btn}
          title="Next day"
          aria-label="Next day"
          disabled={!data.onNextDay}
          onClick={data.onNextDay}
        >
          ›
        </button>
        <span className="flex-1" />
        <button
          type="button"
          className={btn}
          title="Step through the day's moments that mattered"
          onClick={onOpenDebrief}
        >
          Debrief
        </button>
        <span className="whitespace-nowrap text-mist">{n === 1 ? '1 entry' : `${n} entries`}</span>
      </div>
      <textarea
        ref={box}
        rows={6}
        placeholder="What did you see?"
        className="w-full resize-y rounded border border-white/15 bg-black/30 p-1.5"
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      <div className="flex flex-wrap items-center gap-3">
        <label className="flex items-center gap-1">
          <input type="checkbox" checked={pin} onChange={(e) => setPin(e.target.checked)} />
          {data.lastPrice !== null ? `Pin at ${f(data.lastPrice)}` : 'Pin at last price'}
        </label>
        <label
          className="flex items-center gap-1"
          title="Save a picture of the chart with every note you add. Pictures are kept for 30 days, then cleared; your note text stays."
        >
          <input
            type="checkbox"
            checked={data.snapOn}
            onChange={(e) => data.onToggleSnap(e.target.checked)}
          />
          Snapshot chart
        </label>
        <span className="flex-1" />
        <button type="button" className={btn} disabled={text.trim() === ''} onClick={add}>
          Add
        </button>
      </div>
      {n === 0 ? (
        <p className="text-mist">
          Nothing here yet. Notes you add and alerts that fire on this day collect in this list.
        </p>
      ) : (
        <ul className="flex flex-col gap-1.5">
          {shown.map((e) => (
            <li key={e.id} className="group rounded border border-white/10 p-1.5" data-entry={e.id}>
              <div className="flex items-center gap-1.5 text-[11px] text-mist">
                <span className="tabular-nums">{localClock(e.at)}</span>
                {e.kind === 'alert' && <span className="rounded bg-white/10 px-1">auto</span>}
                {e.price !== undefined && (
                  <button
                    type="button"
                    className="tabular-nums underline decoration-dotted hover:text-fog"
                    title="Drop a line at the pinned price (your note rides along as the line's why)"
                    onClick={() => onPinLine(e.price!, `Note ${f(e.price!)}`, e.text)}
                  >
                    @ {f(e.price)}
                  </button>
                )}
                {e.shot && (
                  <span title="A chart snapshot is saved with this note" data-shot={e.shot}>
                    📷
                  </span>
                )}
                <span className="flex-1" />
                <button
                  type="button"
                  aria-label="Delete entry"
                  className="opacity-0 hover:text-fog group-hover:opacity-100 focus:opacity-100"
                  onClick={() => data.onRemove(e.id)}
                >
                  ×
                </button>
              </div>
              <div className={`whitespace-pre-wrap break-words ${e.kind === 'alert' ? 'text-mist' : ''}`}>
                {e.text}
              </div>
              {e.compass && <div className="text-[11px] text-mist">{compassLine(e.compass)}</div>}
            </li>
          ))}
        </ul>
      )}
      <div className="flex gap-2">
        <button type="button" className={btn} disabled={n === 0} onClick={data.onCopy}>
          Copy day
        </button>
        <button
          type="button"
          className={btn}
          title="Save this day's notes and their chart snapshots as a PDF"
          disabled={n === 0 || data.building}
          onClick={() => void data.onPdf()}
        >
          {data.building ? 'Building PDF...' : 'Download PDF'}
        </button>
      </div>
    </div>
  );
}
