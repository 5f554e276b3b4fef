// The drawing toolbar at the chart's top left: select, six tool groups with flyouts, measure,
// hide all and the PNG export.
import { useEffect, useRef, useState } from 'react';
import { HELP_CARDS, HelpCard, Icon, IconButton } from '../../shell/ui';
import { TOOL_GROUPS, toolLabel, type ToolGroup } from '../../zevirov-chart/drawings/model';

export const TOOL_ICONS: Readonly<Record<string, string>> = {
  cursor: 'cursor',
  trendline: 'trendline',
  ray: 'ray',
  hray: 'hray',
  hline: 'hline',
  arrow: 'arrow',
  arrowUp: 'arrow-up',
  arrowDown: 'arrow-down',
  rect: 'square',
  rotrect: 'rect-rot',
  long: 'long',
  short: 'short',
  pen: 'pen',
  highlighter: 'highlighter',
  text: 'text',
  note: 'note',
  priceNote: 'price-note',
  comment: 'comment',
  measure: 'ruler',
};

const GROUP_ICONS: Readonly<Record<string, string>> = {
  lines: 'trendline',
  arrows: 'arrow',
  shapes: 'square',
  positions: 'long',
  draw: 'pen',
  notes: 'note',
};

export interface DrawingToolbarProps {
  tool: string;
  measuring: boolean;
  onSelect: (tool: string) => void;
  drawingsHidden: boolean;
  onToggleDrawings: () => void;
  onExportPng: () => void;
  /** The `hidePalette` preference. */
  hidden: boolean;
  onShowAgain: () => void;
}

function GroupButton({
  g,
  tool,
  open,
  onOpen,
  onPick,
}: {
  g: ToolGroup;
  tool: string;
  open: boolean;
  onOpen: () => void;
  onPick: (t: string) => void;
}) {
  const inGroup = g.tools.includes(tool as never);
  return (
    <div className="relative">
      <IconButton
        icon={inGroup ? TOOL_ICONS[tool] : GROUP_ICONS[g.id]}
        label={g.title}
        size={14}
        active={inGroup}
        onClick={onOpen}
      />
      {open && (
        <div
          role="menu"
          aria-label={g.title}
          className="absolute left-full top-0 z-30 ml-1 w-44 rounded-md border border-swell bg-deck py-1 text-[12px] text-fog shadow-xl"
        >
          <div className="px-3 py-1 text-[10px] uppercase tracking-wide text-mist">{g.title}</div>
          {g.tools.map((t) => (
            <button
              key={t}
              type="button"
              role="menuitem"
              onClick={() => onPick(t)}
              className={`flex w-full items-center gap-2 px-3 py-1 text-left hover:bg-swell/60 ${t === tool ? 'text-gold' : ''}`}
            >
              <Icon name={TOOL_ICONS[t]} size={14} />
              {toolLabel(t)}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export function DrawingToolbar(p: DrawingToolbarProps) {
  const [flyout, setFlyout] = useState<string | null>(null);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!flyout) return;
    const onDown = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node)) setFlyout(null);
    };
    document.addEventListener('pointerdown', onDown, true);
    return () => document.removeEventListener('pointerdown', onDown, true);
  }, [flyout]);

  if (p.hidden) {
    return (
      <div className="absolute left-2 top-9 z-20" data-tour="tools">
        <IconButton icon="pen" label="Show drawing toolbar" size={14} onClick={p.onShowAgain} />
      </div>
    );
  }
  const pick = (t: string) => {
    setFlyout(null);
    p.onSelect(t);
  };
  return (
    <div
      ref={box}
      className="absolute left-2 top-9 z-20 flex flex-col gap-1 rounded-md border border-swell bg-deck/90 p-1"
      data-tour="tools"
      data-testid="drawing-toolbar"
    >
      <HelpCard card={HELP_CARDS.toolPalette}>
        <div className="flex flex-col gap-1">
          <IconButton
            icon="cursor"
            label="Select / move"
            size={14}
            active={p.tool === 'cursor' && !p.measuring}
            onClick={() => pick('cursor')}
          />
          {TOOL_GROUPS.map((g) => (
            <GroupButton
              key={g.id}
              g={g}
              tool={p.tool}
              open={flyout === g.id}
              onOpen={() => setFlyout((f) => (f === g.id ? null : g.id))}
              onPick={pick}
            />
          ))}
          <IconButton
            icon="ruler"
            label="Measure (drag)"
            size={14}
            active={p.measuring}
            onClick={() => pick('measure')}
          />
          <IconButton
            icon={p.drawingsHidden ? 'eye-off' : 'eye'}
            label={p.drawingsHidden ? 'Show drawings' : 'Hide all drawings'}
            size={14}
            active={p.drawingsHidden}
            onClick={p.onToggleDrawings}
          />
          <IconButton icon="camera" label="Export PNG" size={14} onClick={p.onExportPng} />
        </div>
      </HelpCard>
    </div>
  );
}
