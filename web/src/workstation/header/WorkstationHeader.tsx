import type { ReactNode } from 'react';
import { HELP_CARDS, HelpCard, Icon, IconButton, Tooltip } from '../../shell/ui';
import { alertBadgeText, chipToneClass, type HeaderStats, type ReadChip } from './stats';
import type { PillStatus, PillTone } from './status';

const TONE_DOT: Record<PillTone, string> = {
  off: 'bg-mist/60',
  quiet: 'bg-gold',
  live: 'bg-kelp',
  loading: 'bg-sea animate-pulse',
  trouble: 'bg-blood',
};

const TONE_TEXT: Record<PillTone, string> = {
  off: 'text-mist',
  quiet: 'text-gold',
  live: 'text-kelp',
  loading: 'text-sea',
  trouble: 'text-blood',
};

export interface WorkstationHeaderProps {
  railCollapsed: boolean;
  onToggleRail: () => void;
  shellMode: string;
  /** Text of the symbol button (see `symbolText`). */
  symbol: string;
  onOpenSymbols: () => void;
  status: PillStatus;
  onOpenDoctor: () => void;
  /** The feed tag beside the ticker; without one the status line stands alone. */
  feedMenu?: ReactNode;
  stats: HeaderStats | null;
  unseenAlerts: number;
  onOpenAlert: () => void;
  /** Chips already filtered for the header; null where they do not show. */
  chips: readonly ReadChip[] | null;
  insightsOpen: boolean;
  onToggleInsights: () => void;
  onMorningBrief: () => void;
  watchOn: boolean;
  onToggleWatch: () => void;
  onNewWindow: () => void;
  onFeedback: () => void;
  onSettings: () => void;
}

function StatCell({
  label,
  value,
  tone,
  sub,
}: {
  label: string;
  value: string;
  tone?: string;
  sub?: string;
}) {
  return (
    <div className="flex flex-col leading-tight">
      <span className="text-[10px] uppercase tracking-wide text-mist">{label}</span>
      <span className={`font-mono text-[12.5px] ${tone ?? 'text-fog'}`}>
        {value}
        {sub && <span className="ml-1 text-[10px] text-mist">{sub}</span>}
      </span>
    </div>
  );
}

function Stats({ stats }: { stats: HeaderStats }) {
  return (
    <HelpCard card={HELP_CARDS.headerStats} className="inline-flex shrink-0">
      <div className="flex shrink-0 items-center gap-4" data-testid="header-stats">
        <div className="flex flex-col leading-tight">
          <span className="text-[10px] uppercase tracking-wide text-mist">{stats.label}</span>
          <span className="font-mono text-[14px] font-semibold text-fog">
            {stats.last}
            {stats.change && (
              <span className={`ml-2 text-[12px] ${stats.change.up ? 'text-kelp' : 'text-blood'}`}>
                {stats.change.up ? '▲' : '▼'} {stats.change.text}
              </span>
            )}
          </span>
        </div>
        {stats.poc !== null && <StatCell label="POC" value={stats.poc} tone="text-gold" />}
        <StatCell label="Value" value={stats.value} tone="text-sea" />
        <StatCell label="Range" value={stats.range} sub="pts" />
        <StatCell label="Volume" value={stats.volume} />
      </div>
    </HelpCard>
  );
}

function HeaderButton(props: {
  card: keyof typeof HELP_CARDS;
  tour?: string;
  icon: string;
  label: string;
  onClick: () => void;
  active?: boolean;
}) {
  return (
    <HelpCard card={HELP_CARDS[props.card]}>
      <span data-tour={props.tour} className="inline-flex">
        <IconButton icon={props.icon} label={props.label} onClick={props.onClick} active={props.active} />
      </span>
    </HelpCard>
  );
}

export function WorkstationHeader(p: WorkstationHeaderProps) {
  const logo = p.shellMode === 'light' ? '/bx-logo-mark-black.png' : '/bx-logo-mark-white.png';
  return (
    <header
      className="reading-zoom flex flex-wrap items-center xl:flex-nowrap gap-x-3 gap-y-1.5 border-b border-swell bg-deck px-3 py-1.5"
      data-header-band="header"
    >
      <IconButton
        icon="panel-left"
        label={p.railCollapsed ? 'Show controls ([)' : 'Hide controls ([)'}
        onClick={p.onToggleRail}
        active={!p.railCollapsed}
      />
      <div className="flex items-center gap-2">
        <img src={logo} alt="" style={{ height: 24 }} />
        <span className="hidden text-[13px] font-bold uppercase tracking-wider text-fog lg:inline">
          Brenvik<span className="text-gold">Edge</span>
        </span>
      </div>
      <HelpCard card={HELP_CARDS.symbolPill}>
        <div className="flex items-center rounded-full border border-swell bg-deck-2 text-[12px]">
          <button
            type="button"
            className="rounded-l-full px-3 py-1 font-semibold text-fog hover:bg-swell/60"
            onClick={p.onOpenSymbols}
            data-testid="symbol-button"
          >
            {p.symbol}
          </button>
          <span className="h-4 w-px bg-swell" />
          {p.feedMenu ?? (
            <span
              className={`flex items-center gap-1.5 px-3 py-1 ${TONE_TEXT[p.status.tone]}`}
              data-tone={p.status.tone}
            >
              <span className={`inline-block h-2 w-2 rounded-full ${TONE_DOT[p.status.tone]}`} />
              {p.status.doctor ? (
                <button type="button" className="underline-offset-2 hover:underline" onClick={p.onOpenDoctor}>
                  {p.status.line}
                </button>
              ) : (
                <span>{p.status.line}</span>
              )}
            </span>
          )}
        </div>
      </HelpCard>
      <div className="order-last flex w-full items-center gap-3 xl:order-none xl:w-auto xl:min-w-0 xl:flex-1">
        {p.stats && <Stats stats={p.stats} />}
        {p.unseenAlerts > 0 && (
          <button
            type="button"
            title="An alert fired. Click to open its note."
            className="shrink-0 whitespace-nowrap rounded-full bg-blood/20 px-2 py-0.5 text-[11px] font-semibold text-blood"
            onClick={p.onOpenAlert}
          >
            {alertBadgeText(p.unseenAlerts)}
          </button>
        )}
        {p.chips && p.chips.length > 0 && (
          <div className="flex min-w-0 items-center gap-1.5 overflow-hidden">
            {p.chips.map((c) => (
              <Tooltip key={c.id} text={c.tip ?? ''}>
                <span
                  className={`whitespace-nowrap rounded border px-1.5 py-0.5 text-[11px] ${chipToneClass(c.tone)}`}
                >
                  {c.text}
                </span>
              </Tooltip>
            ))}
          </div>
        )}
      </div>
      <div className="ml-auto flex shrink-0 items-center gap-1.5">
        <HeaderButton
          card="crowsNest"
          tour="insights"
          icon="crows-nest"
          label={p.insightsOpen ? 'Hide Daro’d Ozev (])' : 'Show Daro’d Ozev (])'}
          onClick={p.onToggleInsights}
          active={p.insightsOpen}
        />
        <HeaderButton
          card="morningBrief"
          icon="morning-brief-alt"
          label="Morning Brief"
          onClick={p.onMorningBrief}
        />
        <span className="mx-1 h-5 w-px bg-swell" />
        <HeaderButton
          card="watchBoard"
          icon="list"
          label={p.watchOn ? 'Hide watchlist board' : 'Show watchlist board'}
          onClick={p.onToggleWatch}
          active={p.watchOn}
        />
        <HeaderButton card="newWindow" icon="new-window" label="New chart window" onClick={p.onNewWindow} />
        <HeaderButton card="feedback" icon="comment" label="Send feedback" onClick={p.onFeedback} />
        <HeaderButton
          card="settings"
          tour="command"
          icon="settings"
          label="Settings"
          onClick={p.onSettings}
        />
      </div>
    </header>
  );
}

export interface SampleBannerProps {
  onConnect: () => void;
  onDismiss: () => void;
}

export function SampleBanner({ onConnect, onDismiss }: SampleBannerProps) {
  return (
    <div
      className="reading-zoom flex items-center gap-2 border-b border-swell bg-gold/10 px-3 py-1.5 text-[12px] text-fog"
      data-header-band="sample"
    >
      <Icon name="download" size={14} />
      <span className="min-w-0 flex-1">
        <span className="font-semibold text-gold">You are viewing generated sample data.</span> Connect IB
        Gateway or Databento, or import a CSV, to chart your market.
      </span>
      <button
        type="button"
        className="rounded-md bg-gold px-2.5 py-1 text-[12px] font-semibold text-abyss hover:bg-brass"
        onClick={onConnect}
      >
        Connect your data
      </button>
      <IconButton icon="x" label="Dismiss" onClick={onDismiss} size={12} />
    </div>
  );
}

export function BalanceStrip({ text }: { text: string }) {
  return (
    <div
      className="reading-zoom flex items-center gap-2 border-b border-swell bg-deck-2 px-3 py-1 text-[11.5px]"
      data-header-band="balance"
    >
      <span className="shrink-0 font-semibold text-gold">Balance map</span>
      <span className="min-w-0 truncate text-fog">{text}</span>
    </div>
  );
}
