// Building blocks of the drawer: folding sections, linked texts, rate rows and mini histograms.
import { useState, type ReactNode } from 'react';
import { Tooltip } from '../../shell/ui';
import { glossaryById } from './glossary';
import { groupRateRows, readFolds, splitTerms, writeFold } from './terms';

export function Linked({ text, onTerm }: { text: string; onTerm: (id: string) => void }) {
  return (
    <>
      {splitTerms(text).map((part, i) => {
        const entry = part.id ? glossaryById.get(part.id) : undefined;
        if (!entry) return <span key={i}>{part.text}</span>;
        return (
          <Tooltip key={i} text={entry.short}>
            <button
              type="button"
              className="cursor-help underline decoration-dotted underline-offset-2 hover:text-gold"
              data-term={entry.id}
              onClick={() => onTerm(entry.id)}
            >
              {part.text}
            </button>
          </Tooltip>
        );
      })}
    </>
  );
}

export function Section({
  id,
  title,
  aside,
  children,
}: {
  id: string;
  title: string;
  aside?: ReactNode;
  children: ReactNode;
}) {
  const [folded, setFolded] = useState(() => readFolds()[id] === true);
  return (
    <section className="border-b border-swell/60" data-section={id}>
      <button
        type="button"
        className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-[11px] font-semibold uppercase tracking-wide text-mist hover:text-fog"
        aria-expanded={!folded}
        onClick={() => {
          const next = !folded;
          setFolded(next);
          try {
            writeFold(id, next);
          } catch {
            // Folding still works for this page.
          }
        }}
      >
        <span className="flex-1">{title}</span>
        {aside && <span className="font-normal normal-case">{aside}</span>}
        <span aria-hidden>{folded ? '▸' : '▾'}</span>
      </button>
      {!folded && <div className="px-3 pb-2 text-[12px]">{children}</div>}
    </section>
  );
}

export interface RateRow {
  id: string;
  group: string;
  label: string;
  hits: number;
  n: number;
}

export function RateRows({ rows }: { rows: readonly RateRow[] }) {
  return (
    <div className="flex flex-col gap-1">
      {groupRateRows(rows).map((g) => (
        <div key={g.group}>
          <div className="mt-1 text-[10px] uppercase tracking-wide text-mist">{g.group}</div>
          {g.rows.map((r) => {
            const pct = r.n > 0 ? Math.round((r.hits / r.n) * 100) : 0;
            const row = (
              <div className={`flex flex-col ${r.n < 8 ? 'opacity-60' : ''}`} data-rate-row={r.id}>
                <div className="flex items-baseline gap-2">
                  <span className="flex-1">{r.label}</span>
                  {r.n >= 10 ? (
                    <span>
                      {pct}% <small className="text-mist">{`${r.hits}/${r.n}`}</small>
                    </span>
                  ) : (
                    <span className="text-mist">{`${r.hits} of ${r.n}`}</span>
                  )}
                </div>
                {r.n >= 10 && (
                  <div className="h-1 rounded bg-white/10">
                    <div
                      className="h-1 rounded bg-gold/70"
                      data-bar
                      style={{ width: `${Math.max(2, pct)}%` }}
                    />
                  </div>
                )}
              </div>
            );
            return r.n < 8 ? (
              <Tooltip key={r.id} text="Small sample, treat with care">
                {row}
              </Tooltip>
            ) : (
              <div key={r.id}>{row}</div>
            );
          })}
        </div>
      ))}
    </div>
  );
}

export function MiniHistogram({ bins, w = 26, h = 24 }: { bins: readonly number[]; w?: number; h?: number }) {
  const most = Math.max(0, ...bins);
  const bh = Math.max(0.75, h / Math.max(1, bins.length) - 0.4);
  return (
    <svg width={w} height={h} viewBox={`0 0 ${w} ${h}`} aria-hidden>
      {bins.map((b, i) =>
        b > 0 && most > 0 ? (
          <rect
            key={i}
            x={0}
            y={h - (i + 1) * (h / bins.length)}
            width={Math.max(1, (b / most) * w)}
            height={bh}
            className="fill-gold/70"
          />
        ) : null,
      )}
    </svg>
  );
}

export function LevelRow({
  label,
  price,
  muted,
  onAdd,
  title,
}: {
  label: ReactNode;
  price: string;
  muted?: boolean;
  onAdd: () => void;
  title?: string;
}) {
  return (
    <button
      type="button"
      title={title}
      className={`flex w-full items-baseline gap-2 rounded px-1 py-0.5 text-left hover:bg-white/5 ${muted ? 'text-mist' : ''}`}
      onClick={onAdd}
    >
      <span className="flex-1">{label}</span>
      <span className="tabular-nums">{price}</span>
    </button>
  );
}
