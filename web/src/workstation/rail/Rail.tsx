// The control rail beside the chart: the four group tabs over the chosen group's sections.
import { createContext, useContext, useEffect, useMemo, useRef, type ReactNode } from 'react';
import { HELP_CARDS, HelpCard, Icon } from '../../shell/ui';
import type { WorkstationSettings } from '../settings';
import {
  RAIL_GROUPS,
  RAIL_WIDTH,
  railGroupOf,
  sectionOpen,
  toggledSections,
  type RailGroupId,
} from './sections';
import { RailSection } from './widgets';
import { kept } from '../keepRender';

export interface RailFrameProps {
  settings: WorkstationSettings;
  patch: (p: Partial<WorkstationSettings>) => void;
  /** The sections of each group. */
  groups: Record<RailGroupId, ReactNode>;
}

export function RailFrame({ settings, patch, groups }: RailFrameProps) {
  const group = railGroupOf(settings.railGroup);
  const scroller = useRef<HTMLDivElement>(null);
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    if (scroller.current) scroller.current.scrollTop = 0;
  }, [group]);
  // Two presses before the next render each flip their own section: they chain on the latest record.
  const latestOpen = useRef(settings.openSections);
  latestOpen.current = settings.openSections;
  const ctx = useMemo(
    () => ({
      open: settings.openSections,
      toggle: (key: string) => {
        const next = toggledSections(latestOpen.current, key);
        latestOpen.current = next;
        patch({ openSections: next });
      },
    }),
    [settings.openSections, patch],
  );
  if (settings.railCollapsed) return null;
  return (
    <RailContext.Provider value={ctx}>
      <aside
        className="reading-zoom flex h-full shrink-0 flex-col border-r border-swell bg-deck"
        style={{ width: RAIL_WIDTH }}
        aria-label="Controls"
        data-testid="rail"
      >
        <KeptRailTabs group={group} patch={patch} />
        <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto" data-rail-group={group}>
          {groups[group]}
        </div>
      </aside>
    </RailContext.Provider>
  );
}

function RailTabs({ group, patch }: { group: RailGroupId; patch: RailFrameProps['patch'] }) {
  return (
    <div role="tablist" className="flex border-b border-swell" data-tour="rail">
      {RAIL_GROUPS.map((g) => {
        const on = g.id === group;
        return (
          <HelpCard key={g.id} card={HELP_CARDS[g.card]} className="flex flex-1">
            <button
              type="button"
              role="tab"
              aria-selected={on}
              data-tour={g.id === 'data' ? 'data' : undefined}
              onClick={() => patch({ railGroup: g.id })}
              className={`flex flex-1 flex-col items-center gap-0.5 py-1.5 text-[11px] ${
                on
                  ? 'border-b-2 border-gold text-gold'
                  : 'border-b-2 border-transparent text-mist hover:text-fog'
              }`}
            >
              <Icon name={g.icon} size={16} />
              {g.label}
            </button>
          </HelpCard>
        );
      })}
    </div>
  );
}

/** The group tabs render again only when the shown group changes. */
const KeptRailTabs = kept(RailTabs);

/** The settings the sections read their open state from. */
export const RailContext = createContext<{
  open: Readonly<Record<string, boolean>>;
  toggle: (key: string) => void;
}>({ open: {}, toggle: () => {} });

/** A section of the rail whose open state follows the stored open sections. */
export function Section(p: { title: string; sectionKey?: string; children?: ReactNode }) {
  const { open, toggle } = useContext(RailContext);
  const key = p.sectionKey ?? p.title;
  return (
    <RailSection title={p.title} open={sectionOpen(open, key)} onToggle={() => toggle(key)}>
      {p.children}
    </RailSection>
  );
}
