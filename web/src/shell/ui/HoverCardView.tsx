export interface HoverCardViewProps {
  x: number;
  y: number;
  title: string;
  lines: readonly string[];
  accent?: string;
  above?: boolean;
}

/** The chart's hover card, placed inside the chart's own box. */
export function HoverCardView({ x, y, title, lines, accent, above = false }: HoverCardViewProps) {
  return (
    <div
      className="reading-zoom pointer-events-none absolute z-[9] w-[260px] rounded-md border border-swell bg-deck px-3 py-2 shadow-2xl"
      style={{ left: x, ...(above ? { bottom: `calc(100% - ${y}px)` } : { top: y }) }}
    >
      <div className="text-[11.5px] font-semibold" style={{ color: accent ?? 'var(--color-gold)' }}>
        {title}
      </div>
      {lines.map((line, i) => (
        <div key={i} className={`text-[11px] leading-relaxed ${i === 0 ? 'text-fog' : 'text-mist'}`}>
          {line}
        </div>
      ))}
    </div>
  );
}
