// The Data rail's Databento tick fill: a free price check first, then the download of exactly
// the quoted days after the user's press.

import type { HistoryCache } from '../history/historyCache';
import { catalogRow } from '../catalog';
import { readDatabentoKey } from '../databentoKey';
import { availableEndOf, capAtAvailable, DATASET, planTickDays, type DayRequest } from './plan';
import {
  costParams,
  databentoCall,
  fillDays,
  priceRequests,
  rangeParams,
  readCost,
  TICK_TF,
  type Params,
} from './fillDays';

export const DATABENTO_KEY_NEEDED =
  'Enter your Databento key in Connections first (you can make one on the API keys page of your Databento account at databento.com).';
export const TICK_STORE_UNAVAILABLE =
  'Local history is unavailable, so tick data cannot be stored this session.';
const CHANGED_SINCE = 'The symbol or day count changed since the check. Check cost again.';

export interface CostQuote {
  days: number;
  usd: number;
  reqs: DayRequest[];
  root: string;
  targetDays: number;
}

export interface TickFillStatus {
  running: boolean;
  text: string;
  source?: 'rithmic';
}

type Call = (method: string, path: string, params: Params, key: string) => Promise<string>;

export interface TickFillDeps {
  /** The chart's Databento root, or none. */
  root(): string | null;
  /** The days setting. */
  days(): number;
  cache(): HistoryCache | null;
  ibBackfillRunning(): boolean;
  onChange(): void;
  readKey?(): Promise<string>;
  nowMs?(): number;
  call?: Call;
}

const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));
const clampDays = (n: number) => Math.min(400, Math.max(1, Math.floor(Number.isFinite(n) ? n : 60)));

export class TickFill {
  status: TickFillStatus = { running: false, text: '' };
  quote: CostQuote | null = null;
  checking = false;
  private checkNo = 0;
  private stopFlag = false;

  constructor(private readonly d: TickFillDeps) {}

  private say(text: string, running = this.status.running): void {
    this.status = { running, text };
    this.d.onChange();
  }

  private key(): Promise<string> {
    return (this.d.readKey ?? readDatabentoKey)().catch(() => '');
  }

  private call(): Call {
    return this.d.call ?? databentoCall;
  }

  /** The ticker or the day count changed: any quote is void, and so is a check under way. */
  inputsChanged(): void {
    this.checkNo++;
    this.dropCostQuote();
  }

  dropCostQuote(): void {
    if (this.quote === null) return;
    this.quote = null;
    this.d.onChange();
  }

  stop(): void {
    this.stopFlag = true;
  }

  async checkTickFillCost(): Promise<void> {
    if (this.checking || this.status.running) return;
    const root = this.d.root();
    if (!root) return this.say('Type a ticker first.');
    const cache = this.d.cache();
    if (!cache) return this.say(TICK_STORE_UNAVAILABLE);
    const check = ++this.checkNo;
    this.dropCostQuote();
    const key = await this.key();
    if (!key) return this.say(DATABENTO_KEY_NEEDED);
    const days = clampDays(this.d.days());
    this.checking = true;
    this.say('Checking cost (free, nothing downloads)...');
    try {
      const nowMs = this.d.nowMs ? this.d.nowMs() : Date.now();
      const all = planTickDays({ root, targetDays: days, nowMs });
      const complete = new Set<string>();
      for (const storeKey of new Set(all.map((r) => r.storeKey)))
        for (const s of await cache.getDaySummaries(storeKey, TICK_TF)) if (s.complete) complete.add(s.day);
      const missing = all.filter((r) => !complete.has(r.day));
      if (missing.length === 0)
        return this.say(`Nothing to download: the newest ${days} ${root} days are already stored.`);
      let end: number | null = null;
      try {
        end = availableEndOf(
          await this.call()('GET', 'metadata.get_dataset_range', [['dataset', DATASET]], key),
        );
      } catch {
        end = null;
      }
      const reqs = capAtAvailable(missing, end);
      if (reqs.length === 0)
        return this.say(
          'Nothing to download yet: the record has not caught up to the missing days. Try again in a few minutes.',
        );
      const call = this.call();
      const usd = await priceRequests(reqs, async (run, schema) =>
        readCost(await call('GET', 'metadata.get_cost', costParams(run, schema), key)),
      );
      if (check !== this.checkNo)
        return this.say('The symbol or day count changed during the check. Check cost again.');
      this.quote = { days: reqs.length, usd, reqs, root, targetDays: days };
      this.say(`${reqs.length} ${root} day(s) to download, $${usd.toFixed(2)} estimated. Start when ready.`);
    } catch (e) {
      this.say(`Cost check failed: ${errorText(e)}`);
    } finally {
      this.checking = false;
      this.d.onChange();
    }
  }

  /** The label of the Start button for the quote held. */
  startLabel(): string | null {
    const q = this.quote;
    return q ? `Start fill: ${q.days} ${q.root} day(s) ($${q.usd.toFixed(2)})` : null;
  }

  async startTickFill(): Promise<void> {
    const cache = this.d.cache();
    const quote = this.quote;
    if (!cache || !quote || this.checking || this.status.running || this.d.ibBackfillRunning()) return;
    if (quote.root !== this.d.root() || quote.targetDays !== clampDays(this.d.days())) {
      this.dropCostQuote();
      return this.say(CHANGED_SINCE);
    }
    this.say('Tick fill starting...', true);
    const key = await this.key();
    if (!key) return this.say(DATABENTO_KEY_NEEDED, false);
    this.dropCostQuote();
    this.stopFlag = false;
    const call = this.call();
    try {
      const r = await fillDays(quote.reqs, {
        fetchRange: (req, schema) => call('POST', 'timeseries.get_range', rangeParams(req, schema), key),
        store: cache,
        tickSize: catalogRow(quote.root)?.tickSize ?? 0.25,
        shouldStop: () => this.stopFlag,
        onProgress: (p) => this.say(`Tick fill: ${p.done} of ${p.total} days (${p.request.symbol})`, true),
      });
      const empty = r.daysEmpty ? `, ${r.daysEmpty} empty` : '';
      this.say(
        `Tick fill ${r.stopped ? 'stopped' : 'complete'}: ${r.daysFilled} day(s) downloaded${empty}. Stored days are never billed again.`,
        false,
      );
    } catch (e) {
      this.say(`Tick fill error: ${errorText(e)}`, false);
    }
  }
}
