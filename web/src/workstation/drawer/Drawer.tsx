// The Daro'd Ozev: the reads of the focused session laid out in six tabs. It works out almost
// nothing itself; the workstation hands it the reads on every render.
import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { HELP_CARDS, HelpCard, notify, Tooltip } from '../../shell/ui';
import {
  CONFLUENCE_KIND_NAMES,
  CONFLUENCE_TIP,
  confluenceRange,
  dayStateLabels,
  type Bracket,
  type ConfluenceCluster,
  type DayRead,
  type EdgeRead,
  type Magnet,
  type MagnetRead,
  type SimilarDays,
} from '../../structure';
import type { Zevirov } from '../../zevirov/types';
import { formatPrice, formatVolume } from '../alerts/format';
import { GLOSSARY, GLOSSARY_GROUPS, glossaryById } from './glossary';
import { LevelRow, Linked, MiniHistogram, RateRows, Section, type RateRow } from './parts';
import { copyReadText, singlePrintLine, stateLine, summaryWithoutBias } from './readText';
import { chipGlossaryId, rateText, takeSignals, type DrawerTab, type Signals } from './terms';
import { kept } from '../keepRender';

export interface DrawerProps {
  profile: Zevirov | null;
  composite: boolean;
  precision: number;
  vaMetric: 'tpo' | 'volume';
  read: DayRead | null;
  loading: boolean;
  compass?: EdgeRead | null;
  whatNext?: { rows: readonly RateRow[]; sessions: number } | null;
  analogs?: SimilarDays | null;
  onReplay?: (index: number) => void;
  balanceMap?: { rows: readonly RateRow[]; brackets: number } | null;
  balanceAreas?: { current: Bracket | null; previous: Bracket | null } | null;
  confluence?: readonly ConfluenceCluster[] | null;
  magnets?: MagnetRead | null;
  /** The live phase's magnet line and the magnet odds rows. */
  magnetLine?: string | null;
  magnetOdds?: readonly { group: string; label: string; hits: number; n: number }[];
  timeTravel: boolean;
  cessationLine?: string | null;
  notes?: readonly string[];
  dayCharacter?: readonly { text: string }[];
  vwapLine?: string | null;
  balanceLine?: string | null;
  rollNote?: string | null;
  signals: Signals;
  taken: Signals;
  onTaken: (taken: Signals) => void;
  onAddLine: (price: number, label: string, note?: string) => void;
  planTab?: ReactNode;
  journalTab?: ReactNode;
  /** Where "Copy read" writes; the page's clipboard by default. */
  clipboard?: { writeText: (text: string) => Promise<void> } | null;
}

const TABS: readonly [DrawerTab, string, keyof typeof HELP_CARDS][] = [
  ['read', 'Read', 'drawerRead'],
  ['stats', 'Stats', 'drawerStats'],
  ['levels', 'Levels', 'drawerLevels'],
  ['plan', 'Plan', 'drawerPlan'],
  ['journal', 'Notes', 'drawerJournal'],
  ['learn', 'Learn', 'drawerLearn'],
];

export function Drawer(p: DrawerProps) {
  const [tab, setTab] = useState<DrawerTab>('read');
  const [pending, setPending] = useState<string | null>(null);
  const openTerm = (id: string) => {
    setPending(id);
    setTab('learn');
  };

  // A signal raised while the drawer was closed is taken once, when it opens.
  const { signals, taken, onTaken } = p;
  useEffect(() => {
    const t = takeSignals(signals, taken);
    if (!t) return;
    setTab(t.tab);
    onTaken(t.taken);
  }, [signals, taken, onTaken]);

  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="drawer">
      <div role="tablist" className="flex flex-wrap border-b border-swell text-[12px]">
        {TABS.map(([id, label, card]) => (
          // A row wider than the drawer (large text) wraps rather than scrolling the drawer sideways.
          <HelpCard key={id} card={HELP_CARDS[card]} className="flex-auto">
            <button
              type="button"
              role="tab"
              aria-selected={tab === id}
              data-tab={id}
              className={`w-full whitespace-nowrap px-0.5 py-1.5 ${tab === id ? 'border-b-2 border-gold text-fog' : 'text-mist hover:text-fog'}`}
              onClick={() => setTab(id)}
            >
              {label}
            </button>
          </HelpCard>
        ))}
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto" data-tab-body={tab}>
        {tab === 'read' && (
          <CompassContext.Provider value={p.compass ?? null}>
            <KeptReadTab
              read={p.read}
              profile={p.profile}
              composite={p.composite}
              precision={p.precision}
              vaMetric={p.vaMetric}
              loading={p.loading}
              clipboard={p.clipboard}
              timeTravel={p.timeTravel}
              hasCompass={!!p.compass}
              balanceLine={p.balanceLine}
              vwapLine={p.vwapLine}
              cessationLine={p.cessationLine}
              notes={p.notes}
              dayCharacter={p.dayCharacter}
              onTerm={openTerm}
            />
          </CompassContext.Provider>
        )}
        {tab === 'stats' && <StatsTab {...p} />}
        {tab === 'levels' && <LevelsTab {...p} />}
        {tab === 'plan' && (p.planTab ?? <Empty text="The plan needs a live day loaded." />)}
        {tab === 'journal' && (p.journalTab ?? <Empty text="No session for notes yet." />)}
        {tab === 'learn' && <LearnTab pending={pending} onShown={() => setPending(null)} />}
      </div>
    </div>
  );
}

function Empty({ text }: { text: string }) {
  return <p className="px-3 py-3 text-[12px] text-mist">{text}</p>;
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex justify-between gap-2">
      <span className="text-mist">{label}</span>
      <span className="tabular-nums">{value}</span>
    </div>
  );
}

function Figures({
  p: z,
  composite,
  precision,
  vaMetric,
}: {
  p: Zevirov;
  composite: boolean;
  precision: number;
  vaMetric: 'tpo' | 'volume';
}) {
  const f = (v: number) => formatPrice(v, precision);
  const capture = vaMetric === 'tpo' ? z.valueAreaTpo / z.totalTpo : z.valueAreaVolume / z.totalVolume;
  const ranges = z.periods.map((q) => q.high - q.low);
  const mean = ranges.length > 0 ? ranges.reduce((a, b) => a + b, 0) / ranges.length : NaN;
  const sd =
    ranges.length > 0 ? Math.sqrt(ranges.reduce((a, r) => a + (r - mean) ** 2, 0) / ranges.length) : NaN;
  return (
    <>
      <Section id="read.auction" title="Auction">
        <Figure label="Open" value={f(z.open)} />
        <Figure label="VWAP" value={f(z.vwap)} />
      </Section>
      <Section id="read.value" title="Value">
        <Figure label="TPOC" value={f(z.tpoc)} />
        <Figure label="VPOC" value={f(z.vpoc)} />
        <Figure label="VAH" value={f(z.vah)} />
        <Figure label="VAL" value={f(z.val)} />
        <Figure
          label="VA capture"
          value={Number.isFinite(capture) ? `${(capture * 100).toFixed(1)}%` : '–'}
        />
      </Section>
      {!composite && (
        <Section id="read.balance" title="Balance">
          <Figure label="IB" value={`${f(z.ibLow)}–${f(z.ibHigh)}`} />
          <Figure label="Range" value={f(z.rangeHigh - z.rangeLow)} />
          <Figure label="Periods" value={String(z.periods.length)} />
          <Figure label="Mean period" value={f(mean)} />
          <Figure label="Std period" value={f(sd)} />
        </Section>
      )}
      <Section id="read.periods" title="Periods">
        <div className="max-h-48 overflow-y-auto">
          <table className="w-full text-right tabular-nums">
            <thead className="text-mist">
              <tr>
                <th className="text-left">P</th>
                <th>High</th>
                <th>Low</th>
                <th>Rng</th>
                <th>Vol</th>
              </tr>
            </thead>
            <tbody>
              {z.periods.map((q) => (
                <tr key={q.index}>
                  <td className="text-left">{q.letter}</td>
                  <td>{f(q.high)}</td>
                  <td>{f(q.low)}</td>
                  <td>{f(q.high - q.low)}</td>
                  <td>{formatVolume(q.volume)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </Section>
    </>
  );
}

const CLASS_WORD = { edge: 'Edge', neutral: 'Neutral', extended: 'Extended' } as const;
const VETO_TIP =
  '. Trends often run further than they look like they can, so the counter-trend side reads Neutral until the run ceases.';

function CompassBox({ compass }: { compass: EdgeRead }) {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!open) return;
    const key = (e: KeyboardEvent) => e.key === 'Escape' && setOpen(false);
    window.addEventListener('keydown', key);
    return () => window.removeEventListener('keydown', key);
  }, [open]);
  const chip = (side: 'long' | 'short') => {
    const s = compass[side];
    const vetoed = s.factors.some((f) => f.id === 'trend-veto');
    const word = side === 'long' ? 'long' : 'short';
    const tip = vetoed
      ? (side === 'long'
          ? 'One-timeframing down below the initial balance'
          : 'One-timeframing up above the initial balance') + VETO_TIP
      : s.class === 'neutral'
        ? 'Two-sided auction: neither side holds a location advantage right now.'
        : `A ${word} entered here is ${s.class === 'edge' ? 'close to' : 'far from'} value and supportive structure.`;
    return (
      <Tooltip text={tip}>
        <button
          type="button"
          className="rounded border border-swell px-2 py-0.5"
          data-compass={side}
          onClick={() => setOpen((o) => !o)}
        >
          {`${side === 'long' ? 'Long' : 'Short'} · ${CLASS_WORD[s.class]}`}
        </button>
      </Tooltip>
    );
  };
  const signed = (v: number) => `${v >= 0 ? '+' : ''}${v.toFixed(2)}`;
  const vetoes = [...compass.long.factors, ...compass.short.factors].filter((f) => f.id === 'trend-veto');
  return (
    <div className="mx-3 my-2 rounded border border-swell p-2 text-[12px]" data-testid="compass">
      <Tooltip text="Trade location by side: value, balance area, IB extension history, structure, and magnets. Location, not a signal.">
        <div className="mb-1 text-[11px] font-semibold text-mist">Compass</div>
      </Tooltip>
      <div className="flex gap-2">
        {chip('long')}
        {chip('short')}
      </div>
      {open && (
        <div className="mt-2 flex flex-col gap-0.5">
          <div className="font-semibold">Compass factors</div>
          <div className="text-mist">Location, not a signal</div>
          <div>{`Long · ${CLASS_WORD[compass.long.class]} (${signed(compass.long.score)})`}</div>
          <div>{`Short · ${CLASS_WORD[compass.short.class]} (${signed(compass.short.score)})`}</div>
          <div className="text-mist">
            A side reads Edge at +1.00 and above, Extended at -1.00 and below, Neutral between. The glyph
            shows which side each factor favors right now.
          </div>
          {compass.long.factors
            .filter((f) => f.id !== 'trend-veto')
            .map((f) => (
              <div key={f.id}>
                {f.id === 'phase' || f.contribution === 0 ? '·' : f.contribution > 0 ? '▲' : '▼'} {f.text}
              </div>
            ))}
          {vetoes.map((f, i) => (
            <div key={i} className="text-gold">
              ◆ {f.text}
            </div>
          ))}
          <div className="text-mist">
            Up arrow: the factor favors the long side. Down arrow: it favors the short side. Dot: no lean.
            Gold: a class rule, not a score.
          </div>
        </div>
      )}
    </div>
  );
}

const TONE_CLASS: Record<string, string> = {
  up: 'text-kelp border-kelp/40',
  down: 'text-blood border-blood/40',
  warn: 'text-gold border-gold/40',
  neutral: 'text-fog border-swell',
};

type ReadTabProps = Pick<
  DrawerProps,
  | 'read'
  | 'profile'
  | 'composite'
  | 'precision'
  | 'vaMetric'
  | 'loading'
  | 'clipboard'
  | 'timeTravel'
  | 'balanceLine'
  | 'vwapLine'
  | 'cessationLine'
  | 'notes'
  | 'dayCharacter'
> & { onTerm: (id: string) => void; hasCompass: boolean };

function ReadTab(p: ReadTabProps) {
  const { read, profile: z } = p;
  const L = (t: string) => <Linked text={t} onTerm={p.onTerm} />;
  const f = (v: number) => formatPrice(v, p.precision);
  if (p.composite) {
    if (!z) return <Empty text="No session loaded." />;
    return (
      <div>
        <p className="px-3 py-2 text-[12px]">
          {L(
            `Multi-session composite. The composite POC at ${f(z.poc)} is the multi-day fair-value magnet; value ${f(z.val)}–${f(z.vah)} frames balance across the period. Switch to the Multi view for an actionable day read.`,
          )}
        </p>
        <div className="px-3 text-[11px] font-semibold uppercase text-mist">Composite</div>
        <KeptFigures p={z} composite precision={p.precision} vaMetric={p.vaMetric} />
      </div>
    );
  }
  if (p.loading) return <Empty text="Loading your configuration…" />;
  if (!read || !z) return <Empty text="No session loaded." />;
  const dayTypeEntry =
    read.dayTypeTag === 'pshape' ? 'p-shape' : read.dayTypeTag === 'bshape' ? 'b-shape' : 'day-type';
  const copy = () => {
    const clip =
      p.clipboard === undefined
        ? typeof navigator !== 'undefined'
          ? navigator.clipboard
          : null
        : p.clipboard;
    if (!clip) return;
    clip
      .writeText(copyReadText(read, z, { label: z.label, timeTravel: p.timeTravel, precision: p.precision }))
      .then(
        () => notify('Read copied to clipboard', 'success'),
        () => notify('Could not copy', 'error'),
      );
  };
  const box = (t: string, i: number) => (
    <div key={i} className="mx-3 my-1 rounded border border-swell px-2 py-1 text-[12px]">
      {L(t)}
    </div>
  );
  return (
    <div className="flex flex-col pb-2 text-[12px]" data-testid="read-tab">
      {p.hasCompass && <CompassSlot />}
      {p.balanceLine && <p className="px-3 text-mist">{p.balanceLine}</p>}
      {p.vwapLine && <p className="px-3 text-mist">{p.vwapLine}</p>}
      <p className="px-3 pt-2">
        <span className="font-semibold">{dayStateLabels[read.dayState].label}.</span> {L(stateLine(read))}
      </p>
      {read.dayState === 'trend' && p.cessationLine && <p className="px-3 text-mist">{p.cessationLine}</p>}
      {(p.notes ?? []).map(box)}
      <div className="flex flex-wrap items-baseline gap-2 px-3 pt-2">
        <button
          type="button"
          title="What’s a day type?"
          className="text-[14px] font-semibold text-gold hover:underline"
          onClick={() => p.onTerm(dayTypeEntry)}
        >
          {read.dayType + (read.developing ? ' (so far)' : '')}
        </button>
        <span>{read.bias === 'long' ? 'Bullish' : read.bias === 'short' ? 'Bearish' : 'Neutral'}</span>
      </div>
      <p className="px-3 text-[11px] text-mist">Educational read, not advice.</p>
      <div className="px-3 pt-1">
        <div>
          <span className="text-mist">Open </span>
          {L(read.openDisplay)}
        </div>
        {!p.timeTravel && (
          <div>
            <span className="text-mist">{read.developing ? 'Now ' : 'Close '}</span>
            {L(read.closeLocation)}
          </div>
        )}
        {read.valueMigration && (
          <div>
            <span className="text-mist">Value </span>
            {L(read.valueMigration)}
          </div>
        )}
      </div>
      {p.dayCharacter && p.dayCharacter.length > 0 && (
        <Section id="read.dayCharacter" title="Day character">
          {p.dayCharacter.map((c, i) => {
            const [label, ...rest] = c.text.split(': ');
            return <Figure key={i} label={label} value={rest.join(': ')} />;
          })}
        </Section>
      )}
      {read.structures.length > 0 && (
        <Section id="read.structures" title="Structures">
          <div className="flex flex-wrap gap-1">
            {read.structures.map((s, i) => {
              const id = chipGlossaryId(s.label);
              const cls = `rounded border px-1.5 py-0.5 text-[11px] ${TONE_CLASS[s.tone] ?? TONE_CLASS.neutral}`;
              return id ? (
                <button
                  key={i}
                  type="button"
                  className={`${cls} hover:underline`}
                  onClick={() => p.onTerm(id)}
                >
                  {s.label}
                </button>
              ) : (
                <span key={i} className={cls}>
                  {s.label}
                </span>
              );
            })}
          </div>
        </Section>
      )}
      {read.singlesFreshness.length > 0 && (
        <Section id="read.singlePrints" title="Single prints">
          {read.singlesFreshness.map((s, i) => (
            <div key={i}>{singlePrintLine(s, p.precision)}</div>
          ))}
          {read.dayTypeTag === 'trend' && (
            <div className="text-mist">
              Unfilled single prints into an elongated close: trend-day-tomorrow evidence.
            </div>
          )}
        </Section>
      )}
      {read.scenarios.length > 0 && (
        <Section id="read.ifThen" title="If / then, from the structure">
          {read.scenarios.map((s, i) => (
            <div key={i} className="my-1 rounded border border-swell px-2 py-1">
              {L(`${s.trigger} → ${s.then}`)}
            </div>
          ))}
        </Section>
      )}
      <div className="px-3 py-2">
        <button
          type="button"
          className="rounded border border-swell px-2 py-1 hover:border-gold"
          onClick={copy}
        >
          Copy read
        </button>
      </div>
      <p className="px-3 pb-2">{L(summaryWithoutBias(read))}</p>
      <div className="px-3 text-[11px] font-semibold uppercase text-mist">Current session</div>
      <KeptFigures p={z} composite={false} precision={p.precision} vaMetric={p.vaMetric} />
    </div>
  );
}

// The Read tab takes only what it shows, and its figures render again only for a new profile;
// the compass reaches its box through a slot, so a new compass renders the box alone.
const CompassContext = createContext<EdgeRead | null>(null);
function CompassSlot() {
  const compass = useContext(CompassContext);
  return compass ? <CompassBox compass={compass} /> : null;
}
const KeptReadTab = kept(ReadTab);
const KeptFigures = kept(Figures);

function StatsTab(p: DrawerProps) {
  const a = p.analogs;
  const wn = p.whatNext;
  const bm = p.balanceMap;
  const shown =
    (!p.composite && wn && wn.rows.length > 0) ||
    (a && a.analogs.length > 0) ||
    (bm && bm.rows.length > 0) ||
    p.rollNote;
  if (!shown) return null;
  return (
    <div className="text-[12px]" data-testid="stats-tab">
      {!p.composite && wn && wn.rows.length > 0 && (
        <Section id="stats.whatNext" title="What happened next">
          <p className="text-mist">{`Base rates from the ${wn.sessions} loaded sessions. History, not a signal.`}</p>
          {wn.sessions < 8 && (
            <p className="text-gold">Small history: load more sessions before trusting these numbers.</p>
          )}
          <RateRows rows={wn.rows} />
        </Section>
      )}
      {a && a.analogs.length > 0 && (
        <Section
          id="stats.analogs"
          title="Analog days"
          aside={
            a.targetBins ? (
              <span className="flex items-center gap-1">
                this day <MiniHistogram bins={a.targetBins} w={20} h={18} />
              </span>
            ) : undefined
          }
        >
          <p className="text-mist">{`The ${a.analogs.length} most similar of ${a.candidates} loaded sessions, matched on profile shape. History, not a signal.`}</p>
          {a.targetDeveloping && (
            <p className="text-mist">This session is still developing: matched on the profile so far.</p>
          )}
          {a.analogs.length >= 2 && (
            <p>
              {`After these days: ${a.agg.closedHigher} of ${a.agg.n} closed higher next session, ${a.agg.closedLower} lower${a.agg.closedFlat > 0 ? `, ${a.agg.closedFlat} flat` : ''}.`}
            </p>
          )}
          {a.analogs.map((x) => (
            <button
              key={x.index}
              type="button"
              title="Replay this day on the chart from the 9:30 ET open"
              className="my-0.5 flex w-full items-center gap-2 rounded px-1 py-0.5 text-left hover:bg-white/5"
              onClick={() => p.onReplay?.(x.index)}
            >
              <MiniHistogram bins={x.bins} />
              <span className="flex-1">
                <span>{x.label || `Session ${x.index + 1}`}</span>{' '}
                <span className="text-mist">{`${Math.round(x.similarity)}% match`}</span>
                <br />
                <span className="text-mist">
                  {x.next
                    ? `Next: closed ${x.next.dir === 'up' ? 'higher' : x.next.dir === 'down' ? 'lower' : 'flat'} (${x.next.closePts >= 0 ? '+' : ''}${formatPrice(x.next.closePts, p.precision)}) · ${x.next.migrationText.charAt(0).toLowerCase()}${x.next.migrationText.slice(1)}`
                    : 'Nothing after it in the loaded history'}
                </span>
              </span>
            </button>
          ))}
        </Section>
      )}
      {bm && bm.rows.length > 0 && (
        <Section id="stats.balanceMap" title="Balance map">
          <p className="text-mist">{`Base rates from ${bm.brackets} bracket${bm.brackets === 1 ? '' : 's'} in the loaded window. History, not a signal.`}</p>
          {bm.brackets < 3 && (
            <p className="text-gold">Small sample: load more history before trusting these numbers.</p>
          )}
          <RateRows rows={bm.rows} />
        </Section>
      )}
      {p.rollNote && <p className="px-3 py-2 text-mist">{p.rollNote}</p>}
    </div>
  );
}

function LevelsTab(p: DrawerProps) {
  const f = (v: number) => formatPrice(v, p.precision);
  const areas = p.balanceAreas;
  const read = p.read;
  const add = (price: number, label: string, note?: string) => () => p.onAddLine(price, label, note);
  return (
    <div className="text-[12px]" data-testid="levels-tab">
      {!p.composite && areas && (areas.current || areas.previous) && (
        <Section id="levels.balanceAreas" title="Balance areas">
          {areas.current && (
            <>
              <LevelRow
                label="Current balance area high"
                price={f(areas.current.valueHigh)}
                onAdd={add(areas.current.valueHigh, 'Current balance area high')}
              />
              <LevelRow
                label="Current balance area low"
                price={f(areas.current.valueLow)}
                onAdd={add(areas.current.valueLow, 'Current balance area low')}
              />
            </>
          )}
          {areas.previous && (
            <>
              <LevelRow
                label="Previous balance area high"
                price={f(areas.previous.valueHigh)}
                onAdd={add(areas.previous.valueHigh, 'Previous balance area high')}
              />
              <LevelRow
                label="Previous balance area low"
                price={f(areas.previous.valueLow)}
                onAdd={add(areas.previous.valueLow, 'Previous balance area low')}
              />
            </>
          )}
          <div className="mt-1 text-[10px] uppercase text-mist">Balance range price extremes</div>
          {areas.current && (
            <>
              <LevelRow
                muted
                label="Upper balance range price extreme"
                price={f(areas.current.priceHigh)}
                onAdd={add(areas.current.priceHigh, 'Upper balance range price extreme')}
              />
              <LevelRow
                muted
                label="Lower balance range price extreme"
                price={f(areas.current.priceLow)}
                onAdd={add(areas.current.priceLow, 'Lower balance range price extreme')}
              />
            </>
          )}
          {areas.previous && (
            <>
              <LevelRow
                muted
                label="Previous upper balance range price extreme"
                price={f(areas.previous.priceHigh)}
                onAdd={add(areas.previous.priceHigh, 'Previous upper balance range price extreme')}
              />
              <LevelRow
                muted
                label="Previous lower balance range price extreme"
                price={f(areas.previous.priceLow)}
                onAdd={add(areas.previous.priceLow, 'Previous lower balance range price extreme')}
              />
            </>
          )}
        </Section>
      )}
      {p.confluence && (
        <Section id="levels.confluence" title="Confluence score">
          <p className="text-mist">{CONFLUENCE_TIP}</p>
          {p.confluence.length === 0 ? (
            <p>No clusters right now.</p>
          ) : (
            p.confluence.map((c) => {
              const range = confluenceRange(c, p.precision);
              const where = c.side === 'at' ? ' · at price' : ` · ${c.distanceTicks}t ${c.side}`;
              return (
                <button
                  key={c.key}
                  type="button"
                  title="Drop a line at the cluster center"
                  className="my-0.5 w-full rounded border border-swell px-2 py-1 text-left hover:border-gold"
                  onClick={add(c.center, `Confluence ${range}`)}
                >
                  <div>{range}</div>
                  <div className="text-mist">
                    {`${c.members.length} refs · ${c.kinds.length} kind${c.kinds.length === 1 ? '' : 's'} · ${c.kinds.map((k) => CONFLUENCE_KIND_NAMES[k] ?? k).join(' + ')}${where}`}
                  </div>
                </button>
              );
            })
          )}
        </Section>
      )}
      {p.magnets && p.magnets.above.length + p.magnets.below.length > 0 && (
        <MagnetMap {...p} magnets={p.magnets} />
      )}
      <Section id="levels.keyLevels" title="Key levels · click to drop a line">
        {read && !p.composite ? (
          read.levels.map((l, i) => (
            <LevelRow
              key={i}
              label={l.label}
              price={f(l.price)}
              title={l.note}
              onAdd={add(l.price, l.label)}
            />
          ))
        ) : (
          <p className="text-mist">
            Key levels come from one day's read. Switch to the Multi view to see them.
          </p>
        )}
      </Section>
    </div>
  );
}

const MAGNET_NAMES: Readonly<Record<string, string>> = {
  poc: 'nPOC',
  vpoc: 'nVPOC',
  poorHigh: 'Poor high',
  poorLow: 'Poor low',
  gap: 'Gap fill',
  lvnInterior: 'Interior LVN',
  lvnEdge: 'Edge LVN',
};

function MagnetMap(p: DrawerProps & { magnets: MagnetRead }) {
  const m = p.magnets;
  const f = (v: number) => formatPrice(v, p.precision);
  const row = (x: Magnet) => {
    const kinds = x.kinds.map((k) => MAGNET_NAMES[k] ?? k).join(' · ');
    const first = m.firstInPath && m.firstInPath.side === x.side && m.firstInPath.price === x.price;
    const tips = [
      first && 'First weakness in path: the nearest unrepaired level in the direction of travel',
      x.cluster !== undefined && 'Confluence: stacks with another untested level within 4 ticks',
      x.evidence > 0 &&
        `Evidence ${x.evidence}: period extremes stopped within a letter of this level across the loaded history`,
      x.weakStack &&
        `Weak stack ${x.weakStack}: ${x.weakStack} weak references stack within a letter of this level`,
    ].filter(Boolean);
    const sign = x.side === 'above' ? '+' : '-';
    return (
      <button
        key={`${x.side}-${x.price}`}
        type="button"
        title={tips.join('. ') || undefined}
        className={`my-0.5 flex w-full flex-col rounded px-1 py-0.5 text-left hover:bg-white/5 ${x.cluster !== undefined ? 'border-l-2 border-gold' : ''}`}
        onClick={() => p.onAddLine(x.price, `${kinds} ${x.originLabel}`.trim())}
      >
        <span>
          {kinds} <span className="tabular-nums">{f(x.price)}</span>{' '}
          <span className="text-mist">{`${sign}${f(x.distance)} · ${x.distanceTicks}t`}</span>
        </span>
        <span className="text-mist">
          {`${first ? 'first in path · ' : ''}${x.ageSessions === 0 ? 'today' : `${x.ageSessions}d`} ${x.originLabel}${x.evidence > 0 ? ` · evidence ${x.evidence}` : ''}${x.weakStack ? ` · weak stack ${x.weakStack}` : ''}`}
        </span>
      </button>
    );
  };
  const above = [...m.above].sort((a, b) => b.distance - a.distance);
  const below = [...m.below].sort((a, b) => a.distance - b.distance);
  return (
    <Section id="levels.magnet" title="Magnet map · untested levels">
      {p.magnetLine && <p className="text-mist">{p.magnetLine}</p>}
      {[...m.above, ...m.below].some((x) => x.weakStack) && (
        <p className="text-mist">
          Weak stack counts the weak references converging at a level. A lone weak reference is no magnet; a
          stack pulls, and the pull compounds with each added member.
        </p>
      )}
      {m.moreAbove > 0 && <p className="text-mist">{`+${m.moreAbove} more above`}</p>}
      {above.map(row)}
      <div className="my-1 border-t border-dashed border-swell text-center text-[10px] text-mist">{`last ${f(m.refPrice)}`}</div>
      {below.map(row)}
      {m.moreBelow > 0 && <p className="text-mist">{`+${m.moreBelow} more below`}</p>}
      {(p.magnetOdds ?? []).map((r, i) => (
        <div key={i} className="text-mist">{`${r.group}: ${r.label} ${rateText(r.hits, r.n)}`}</div>
      ))}
      {(p.magnetOdds ?? []).length > 0 && <p className="text-mist">History, not a signal.</p>}
    </Section>
  );
}

function LearnTab({ pending, onShown }: { pending: string | null; onShown: () => void }) {
  const [query, setQuery] = useState('');
  const [outlined, setOutlined] = useState<string | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const q = query.trim().toLowerCase();
  const groups = useMemo(
    () =>
      GLOSSARY_GROUPS.map((g) => ({
        g,
        entries: GLOSSARY.filter(
          (e) => e.category === g && (q === '' || `${e.term} ${e.long}`.toLowerCase().includes(q)),
        ),
      })).filter((x) => x.entries.length > 0),
    [q],
  );
  useEffect(() => {
    if (!pending || !glossaryById.has(pending)) return;
    setQuery('');
    const el = box.current?.querySelector<HTMLElement>(`[data-entry="${pending}"]`);
    el?.scrollIntoView?.({ block: 'center' });
    setOutlined(pending);
    onShown();
    const t = setTimeout(() => setOutlined(null), 1600);
    return () => clearTimeout(t);
  }, [pending, onShown]);
  return (
    <div ref={box} className="flex flex-col gap-2 px-3 py-2 text-[12px]" data-testid="learn-tab">
      <input
        type="search"
        placeholder="Search terms…"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        className="rounded border border-swell bg-abyss px-2 py-1"
      />
      {groups.map(({ g, entries }) => (
        <div key={g}>
          <div className="mb-1 text-[10px] font-semibold uppercase tracking-wide text-mist">{g}</div>
          {entries.map((e) => (
            <div
              key={e.id}
              data-entry={e.id}
              className="mb-2 rounded px-1"
              style={
                outlined === e.id
                  ? { outline: '2px solid var(--color-gold, #e8b04b)', outlineOffset: 2 }
                  : undefined
              }
            >
              <div className="font-semibold">{e.term}</div>
              <div className="text-mist">{e.long}</div>
            </div>
          ))}
        </div>
      ))}
      <p className="text-[11px] text-mist">
        Tip: hover or click the underlined terms in the Read tab to jump here.
      </p>
    </div>
  );
}
