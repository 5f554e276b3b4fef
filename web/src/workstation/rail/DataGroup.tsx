// The rail's Data group: connections and the CSV import, the IB section (continuous history,
// the cache line, back-fill and the clears), Databento's tick fill, the stored tick days, and
// the Rithmic login while the Rithmic choices are on.
import { useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import { Icon } from '../../shell/ui';
import type { CsvZone } from '../../data/csv';
import type { ClearHistoryFlow } from '../../data/history/clearOlder';
import { presetsFor, type PurgePreset } from '../../data/history/clearOlder';
import type { PurgeScope } from '../../data/history/historyCache';
import { rootSummaryLine, type RootSummary } from '../../data/history/summaries';
import { IMPORT_INSTRUMENTS } from '../constants';
import type { WorkstationSettings } from '../settings';
import {
  backfillDaysOf,
  clearQuestion,
  offersContinuous,
  RED,
  startFillLabel,
  streamLineColor,
} from './model';
import { Section } from './Rail';
import { Button, Label, Note, Select, TextField, Toggle } from './widgets';

export const CSV_FORMAT_HINT =
  'A CSV of bars with a header row: time, open, high, low, close, volume (any order; Date/Time, Last, and Vol also work). Timestamps as dates, ISO strings, or epoch seconds.';

export interface IbHook {
  /** The root the IB symbol resolves to, or null. */
  root: string | null;
  continuousOn: boolean;
  setContinuous(on: boolean): void;
  cacheLine: string | null;
  /** IB is live and the history cache is open. */
  canBackfill: boolean;
  cacheOpen: boolean;
  backfillRunning: boolean;
  progressText: string | null;
  statusText: string;
  runBackfill(days: number): void;
  stopBackfill(): void;
}

export interface DatabentoHook {
  root: string | null;
  running: boolean;
  progressText: string | null;
  stop(): void;
  checking: boolean;
  quote: { days: number; usd: number; root: string } | null;
  checkCost(days: number): void;
  start(): void;
  /** The days field changed: its number, 60 when empty. */
  daysEdited(days: number): void;
  /** The fill's last text, unless Rithmic wrote it. */
  fillText: string;
  /** The live stream status line, unless the Rithmic stream reports it. */
  streamLine: string;
  unsavedMinutes: number;
}

export interface TickDaysHook {
  /** null while reading; 'none' without a history cache. */
  list: readonly RootSummary[] | null | 'none';
  read(): void;
  root: string | null;
  setRoot(root: string | null): void;
}

export interface DataGroupProps {
  settings: WorkstationSettings;
  inShell: boolean;
  openConnections(): void;
  importCsv(): void;
  newSample(): void;
  exportPng(): void;
  warnings: readonly string[];
  importRoot: string;
  setImportRoot(root: string): void;
  csvZone: CsvZone;
  setCsvZone(zone: CsvZone): void;
  ib: IbHook;
  clear: ClearHistoryFlow;
  /** A clear of the scope would be refused now (its button is dimmed). */
  clearBlocked(scope: PurgeScope): boolean;
  databento: DatabentoHook;
  tickDays: TickDaysHook;
  /** The Rithmic login block, shown only while the Rithmic choices are on. */
  rithmic: ReactNode;
}

const ZONES: readonly { value: CsvZone; label: string }[] = [
  { value: 'local', label: "This computer's time" },
  { value: 'exchange', label: 'Exchange time (ET)' },
  { value: 'utc', label: 'UTC' },
];

export function DataGroup(p: DataGroupProps) {
  return (
    <>
      <Section title="Data">
        <Button onClick={p.openConnections}>
          <Icon name="bank" size={13} /> Connections...
        </Button>
        <Button onClick={p.importCsv} title={CSV_FORMAT_HINT}>
          <Icon name="download" size={13} /> Import CSV…
        </Button>
        <Select
          label="Import instrument"
          shown="Import as"
          value={p.importRoot}
          options={IMPORT_INSTRUMENTS.map((i) => ({ value: i.root, label: i.label }))}
          onChange={p.setImportRoot}
        />
        <Label>Timestamps are in</Label>
        <Select label="CSV timestamp zone" value={p.csvZone} options={ZONES} onChange={p.setCsvZone} />
        <Note>
          CSV imports bin at this instrument's tick. Sample and IB data set their own. Timestamps that carry
          their own zone are read as written.
        </Note>
        <div className="flex gap-1">
          <Button onClick={p.newSample}>
            <Icon name="refresh" size={13} /> New sample
          </Button>
          <Button onClick={p.exportPng}>
            <Icon name="camera" size={13} /> Export PNG
          </Button>
        </div>
        {p.warnings.length > 0 && (
          <div className="flex flex-col gap-0.5 text-[11px] text-gold" data-testid="data-warnings">
            {p.warnings.slice(0, 4).map((w, i) => (
              <span key={i}>{w}</span>
            ))}
            {p.warnings.length > 4 && <span>{`+${p.warnings.length - 4} more…`}</span>}
          </div>
        )}
      </Section>
      <IbSection {...p} />
      {p.inShell && <DatabentoSection {...p} />}
      {p.inShell && <TickSection {...p} />}
      {p.rithmic}
    </>
  );
}

function IbSection(p: DataGroupProps) {
  const ib = p.ib;
  const [days, setDays] = useState('90');
  return (
    <Section title="IB Gateway (bar data)" sectionKey="IB">
      {p.inShell && offersContinuous(ib.root) && (
        <>
          <Toggle label="Continuous history" on={ib.continuousOn} onChange={ib.setContinuous} />
          <Note>
            Deep history shows each day from the contract that was front month then, spliced at CME roll
            Mondays at true prices. The roll seam reads as a normal gap. Live data and your notes stay on the
            connected contract.
          </Note>
        </>
      )}
      {p.inShell && ib.cacheLine && <span data-testid="cache-line">{ib.cacheLine}</span>}
      {p.inShell && ib.canBackfill && (
        <>
          {ib.backfillRunning ? (
            <div className="flex items-center gap-2">
              <span className="flex-1">{ib.progressText}</span>
              <Button onClick={ib.stopBackfill}>Stop</Button>
            </div>
          ) : (
            <div className="flex items-center gap-1">
              <TextField
                label="Backfill target days"
                digits
                className="w-14"
                value={days}
                onChange={setDays}
              />
              <span className="text-mist">days</span>
              <Button onClick={() => ib.runBackfill(backfillDaysOf(days))}>Backfill history</Button>
            </div>
          )}
          {ib.statusText && <span data-testid="backfill-status">{ib.statusText}</span>}
          <Note>
            Pulls older days into local history, one day every 12 seconds (IB pacing). Progress shows here and
            the run stops on request. Best run outside market hours.
          </Note>
        </>
      )}
      {p.inShell && ib.cacheOpen && (
        <>
          <Label>1-minute history</Label>
          <ClearControl
            flow={p.clear}
            scope="bars"
            selectLabel="Clear history age"
            blocked={p.clearBlocked('bars')}
          />
          <Note>
            Deletes cached IB bar data older than the chosen age, for every contract, then compacts the
            database file. Tick history, notes, levels, plans, and journal entries are never touched. IB can
            re-serve recent history, but expired contracts older than about two years cannot be re-downloaded.
          </Note>
          <Label>Daily history</Label>
          <ClearControl
            flow={p.clear}
            scope="daily"
            selectLabel="Clear daily history age"
            blocked={p.clearBlocked('daily')}
          />
          <Note>
            A symbol's whole daily history is well under a megabyte, so deleting it frees almost no space.
          </Note>
        </>
      )}
      <Note>
        On bar data, per-price volume is an estimate: each minute's volume total is spread across the prices
        that minute touched. Prices, ranges, and TPO letters are exact.
      </Note>
      <Note>Historic data stays stored but is not used if you switch data providers.</Note>
    </Section>
  );
}

function DatabentoSection(p: DataGroupProps) {
  const db = p.databento;
  const [days, setDays] = useState('60');
  return (
    <Section title="Databento (tick data)" sectionKey="Databento">
      {db.running ? (
        <div className="flex items-center gap-2">
          <span className="flex-1">{db.progressText}</span>
          <Button onClick={db.stop}>Stop</Button>
        </div>
      ) : (
        <>
          <div className="flex items-center gap-1">
            <TextField
              label="Tick history target days"
              digits
              className="w-14"
              value={days}
              onChange={(t) => {
                setDays(t);
                db.daysEdited(Number(t) || 60);
              }}
            />
            <span className="text-mist">days</span>
            <Button disabled={db.checking} onClick={() => db.checkCost(Number(days) || 60)}>
              {db.checking ? 'Checking...' : 'Check cost'}
            </Button>
          </div>
          {db.quote && (
            <Button gold onClick={db.start}>
              {startFillLabel(db.quote.days, db.quote.root, db.quote.usd)}
            </Button>
          )}
        </>
      )}
      {db.fillText && <span data-testid="tick-fill-text">{db.fillText}</span>}
      <Note>
        Downloads executed-trade history for the charted instrument into local storage, newest days first. The
        cost check is free and nothing downloads until you press Start. Days already stored are never
        downloaded or billed again. On a Databento subscription, included history shows $0.00.
      </Note>
      <Note>Historic data stays stored in your tick history.</Note>
      {db.streamLine && <span style={{ color: streamLineColor(db.streamLine) }}>{db.streamLine}</span>}
      {db.unsavedMinutes > 0 && (
        <span>{`Live tick data: ${db.unsavedMinutes} minute(s) unsaved, retrying.`}</span>
      )}
    </Section>
  );
}

function TickSection(p: DataGroupProps) {
  const t = p.tickDays;
  const read = t.read;
  useEffect(() => read(), [read]);
  const list = t.list;
  return (
    <Section title="Tick history">
      <TickList list={list} />
      <Note>
        Stored tick days are shared. Databento and Rithmic both read and add to them; IB does not use them.
      </Note>
      <ClearControl
        flow={p.clear}
        scope="tick"
        selectLabel="Clear tick history age"
        blocked={p.clearBlocked('tick')}
        tickers={Array.isArray(list) ? list.map((r) => r.root) : []}
        root={t.root}
        setRoot={t.setRoot}
      />
      <Note>
        Deletes stored tick days older than the chosen age, for the chosen ticker or all of them, then
        compacts the database file. IB bar data, notes, levels, plans, and journal entries are never touched.
        Deleted days download again on the next fill, and Databento bills them again.
      </Note>
    </Section>
  );
}

function TickList({ list }: { list: TickDaysHook['list'] }) {
  if (list === null) return <span className="text-mist">Reading stored days...</span>;
  if (list === 'none')
    return <span>Local history is unavailable on this machine, so no tick days can be stored.</span>;
  if (list.length === 0)
    return <span>Nothing stored yet. Connect Databento or Rithmic to start building it.</span>;
  return (
    <div className="flex flex-col" data-testid="tick-days">
      {list.map((r) => (
        <span key={r.root}>{rootSummaryLine(r)}</span>
      ))}
    </div>
  );
}

/** One scope's "Clear older than": the age, the button, the block reason, the confirmation. */
export function ClearControl(p: {
  flow: ClearHistoryFlow;
  scope: PurgeScope;
  selectLabel: string;
  blocked?: boolean;
  tickers?: readonly string[];
  root?: string | null;
  setRoot?: (root: string | null) => void;
}) {
  const st = useSyncExternalStore(p.flow.subscribe, p.flow.getState);
  const c = st.confirmation;
  const reason = st.blocked[p.scope];
  if (c && c.scope === p.scope)
    return (
      <div className="flex flex-col gap-1 rounded border border-swell p-1.5" data-clear-confirm={p.scope}>
        <span>{clearQuestion(c)}</span>
        <div className="flex gap-1">
          <Button onClick={() => void p.flow.confirm()}>Delete</Button>
          <Button onClick={p.flow.cancel}>Cancel</Button>
        </div>
      </div>
    );
  const ages = presetsFor(p.scope).map((a) => ({ value: a.id, label: a.label }));
  return (
    <div className="flex flex-col gap-1" data-clear={p.scope}>
      {p.scope === 'tick' ? (
        <>
          <Select
            label="Clear tick history ticker"
            shown="Clear historical data for"
            value={p.root ?? ''}
            options={[
              { value: '', label: 'All tickers' },
              ...(p.tickers ?? []).map((r) => ({ value: r, label: r })),
            ]}
            onChange={(v) => p.setRoot?.(v === '' ? null : v)}
          />
          <Select
            label={p.selectLabel}
            shown="older than"
            value={st.presets[p.scope]}
            options={ages}
            onChange={(v) => p.flow.setPreset(p.scope, v as PurgePreset)}
          />
        </>
      ) : (
        <Select
          label={p.selectLabel}
          shown="Clear older than"
          value={st.presets[p.scope]}
          options={ages}
          onChange={(v) => p.flow.setPreset(p.scope, v as PurgePreset)}
        />
      )}
      <Button dim={p.blocked || reason !== null} onClick={() => void p.flow.request(p.scope)}>
        {st.running ? 'Clearing...' : 'Clear'}
      </Button>
      {reason && (
        <span role="status" style={{ color: RED }}>
          {reason}
        </span>
      )}
    </div>
  );
}
