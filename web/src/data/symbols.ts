// From what a user types to a contract: normalising tickers, dated codes such as ESU6,
// the front month of a root, and the checks the ticker pickers show before a chart starts.
// Failures throw an Error whose message is shown to the user as it stands.

import { tradingDayKey } from '../zevirov/session';
import {
  CATALOG_ROOTS,
  MONTH_CODES,
  catalogRow,
  monthCodeOf,
  monthOfCode,
  precisionOfRoot,
  rootPrefixOf,
  type InstrumentPrecision,
} from './catalog';
import { indexHandoverDayOfMonth, rollSchedule } from './rolls';

const DAY_MS = 86_400_000;
const ROLL_MINUTE = 960;

/** A clock reading: a Date or epoch milliseconds. */
export type Now = Date | number;

const msOf = (now: Now): number => (typeof now === 'number' ? now : now.getTime());

export interface ResolvedContract {
  /** The root. */
  symbol: string;
  exchange: string;
  monthCode: string;
  yearDigit: string;
  yearFull: number;
  /** YYYYMM. */
  contractMonth: string;
  tickSize: number;
  multiplier: number;
}

export interface IbContract {
  symbol: string;
  exchange: string;
  contractMonth: string;
  /** Root, month code and one year digit, e.g. 'ESU6'. */
  datedCode: string;
  tickSize: number;
  multiplier: number;
}

const SPELLED_CONTRACT = /^([A-Z0-9]{1,3})[ -]+(\d{2})[ \-/]+(\d{2}|\d{4})$/;

/** Upper-cased ticker without feed decorations ('@ES#', '/ES', 'ES1!'); 'ES 09-26' becomes 'ESU26'. */
export function normalizeSymbol(text: string): string {
  let s = text.trim().toUpperCase().replace(/[@#]/g, '');
  if (s.startsWith('/')) s = s.slice(1);
  if (s.endsWith('1!')) s = s.slice(0, -2);
  const spelled = SPELLED_CONTRACT.exec(s);
  if (spelled) {
    const code = monthCodeOf(Number(spelled[2]));
    if (code) s = spelled[1] + code + spelled[3];
  }
  return s.trim();
}

/** The longest catalog root that begins the normalised symbol. */
export function catalogRootOf(symbol: string): string | undefined {
  return rootPrefixOf(normalizeSymbol(symbol));
}

/** The instrument's tick and print precision, by the longest root its symbol begins with. */
export function instrumentPrecision(symbol: string): Readonly<InstrumentPrecision> {
  return precisionOfRoot(rootPrefixOf(normalizeSymbol(symbol)));
}

function accepts(code: string, now: Now): ResolvedContract | undefined {
  try {
    return parseDatedContract(code, now);
  } catch {
    return undefined;
  }
}

/** Whether the symbol names a root (or nothing), so the chart rolls with the front month. */
export function followsFrontMonth(symbol: string, now: Now = Date.now()): boolean {
  const s = normalizeSymbol(symbol);
  if (s === '') return true;
  if (accepts(s, now)) return false;
  return catalogRow(s) !== undefined;
}

/** Reads a dated code ('ESM6', 'ESM26', 'ESM2026'). Throws a message. */
export function parseDatedContract(code: string, now: Now = Date.now()): ResolvedContract {
  const s = code.trim().toUpperCase();
  const root = rootPrefixOf(s);
  if (root === undefined) {
    throw new Error(
      `Unknown contract symbol in "${code}". Supported roots: ${CATALOG_ROOTS.join(', ')}. Expected format: ESM6, NQU6, CLQ6.`,
    );
  }
  const rest = s.slice(root.length);
  if (rest.length !== 2 && rest.length !== 3 && rest.length !== 5) {
    throw new Error(
      `Invalid contract string "${code}". After symbol "${root}", expected a month code and a year (ESM6, ESM26, or ESM2026), got "${rest}".`,
    );
  }
  const letter = rest[0];
  const month = monthOfCode(letter);
  if (month === 0) {
    throw new Error(`Unknown month code "${letter}" in "${code}". Valid codes: ${MONTH_CODES.join(', ')}`);
  }
  const digits = rest.slice(1);
  if (!/^\d+$/.test(digits)) {
    throw new Error(
      `Invalid year "${digits}" in "${code}". Use one digit (ESM6), two (ESM26), or four (ESM2026).`,
    );
  }
  let yearFull: number;
  if (digits.length === 1) {
    const currentYear = new Date(msOf(now)).getFullYear();
    yearFull = Math.floor(currentYear / 10) * 10 + Number(digits);
    if (yearFull < currentYear - 1) yearFull += 10;
  } else if (digits.length === 2) {
    yearFull = 2000 + Number(digits);
  } else {
    yearFull = Number(digits);
  }
  const row = catalogRow(root)!;
  return {
    symbol: root,
    exchange: row.exchange,
    monthCode: letter,
    yearDigit: String(yearFull % 10),
    yearFull,
    contractMonth: `${yearFull}${String(month).padStart(2, '0')}`,
    tickSize: row.tickSize,
    multiplier: row.multiplier,
  };
}

/** Year, month and day of today's trading day (16:00 New York roll). */
function tradingDayParts(nowMs: number): [number, number, number] {
  const key = tradingDayKey(nowMs, ROLL_MINUTE);
  return [Number(key.slice(0, 4)), Number(key.slice(5, 7)), Number(key.slice(8, 10))];
}

/** The front quarterly contract of `root` by the index handover rule. */
export function frontQuarterlyCode(root: string, now: Now = Date.now()): string {
  const [year, month, day] = tradingDayParts(msOf(now));
  for (const q of [3, 6, 9, 12]) {
    if (q > month || (q === month && day < indexHandoverDayOfMonth(year, q))) {
      return root + MONTH_CODES[q - 1] + String(year % 10);
    }
  }
  return root + 'H' + String((year + 1) % 10);
}

/** The front dated code of a quarterly root (ES when empty). Throws a message. */
export function resolveFrontCode(symbol: string, now: Now = Date.now()): string {
  const s = normalizeSymbol(symbol);
  if (s === '') return frontQuarterlyCode('ES', now);
  const row = catalogRow(s);
  if (!row) {
    if (/^[A-Z]{1,5}$/.test(s)) {
      throw new Error(
        `DevuverUziz charts futures only. "${s}" looks like a stock ticker. For index futures use ES, NQ, RTY, or YM.`,
      );
    }
    throw new Error(`Could not resolve contract "${symbol}". Use a root like NQ or a dated code like ESU6.`);
  }
  if (!row.quarterly) {
    throw new Error(`"${s}" rolls monthly, so pick the exact month: a dated code like ${s}Q6.`);
  }
  return frontQuarterlyCode(s, now);
}

/** 'ES' and '202609' give 'ESU6'. */
export function datedCodeOf(root: string, contractMonth: string): string {
  const code = monthCodeOf(Number(contractMonth.slice(4, 6)));
  return code ? root + code + contractMonth.charAt(3) : `${root} ${contractMonth}`;
}

/** The dated code with one year digit ('ESM2026' -> 'ESM6'), or the front code of a root. Throws. */
export function canonicalDatedCode(symbol: string, now: Now = Date.now()): string {
  const dated = accepts(normalizeSymbol(symbol), now);
  if (dated) return dated.symbol + dated.monthCode + dated.yearDigit;
  return resolveFrontCode(symbol, now);
}

/** The IB contract record of a symbol. Throws a message. */
export function describeContract(symbol: string, now: Now = Date.now()): IbContract {
  const datedCode = canonicalDatedCode(symbol, now);
  const c = parseDatedContract(datedCode, now);
  return {
    symbol: c.symbol,
    exchange: c.exchange,
    contractMonth: c.contractMonth,
    datedCode,
    tickSize: c.tickSize,
    multiplier: c.multiplier,
  };
}

function segmentToday(root: string, nowMs: number, lookbackDays: number) {
  const today = tradingDayKey(nowMs, ROLL_MINUTE);
  const from = tradingDayKey(nowMs - lookbackDays * DAY_MS, ROLL_MINUTE);
  try {
    return rollSchedule(root, from, today).segments.find((s) => s.fromDay <= today && today <= s.toDay);
  } catch {
    return undefined;
  }
}

/** Today's front contract of a root with a roll family, by its schedule; undefined otherwise. */
export function frontCodeFromSchedule(symbol: string, nowMs: number = Date.now()): string | undefined {
  const root = normalizeSymbol(symbol);
  if (!catalogRow(root)?.rollFamily) return undefined;
  const segment = segmentToday(root, nowMs, 60);
  return segment ? datedCodeOf(root, segment.contract) : undefined;
}

/** The contract every IB request uses for a typed symbol. Throws a message. */
export function resolveIbContract(symbol: string, now: Now = Date.now()): IbContract {
  return describeContract(frontCodeFromSchedule(symbol, msOf(now)) ?? symbol, now);
}

export interface LiveFrontContract {
  symbol: string;
  /** root:YYYYMM */
  storeKey: string;
}

/** Today's front contract of a root for the trade feeds, or undefined. */
export function liveFrontContract(root: string, nowMs: number = Date.now()): LiveFrontContract | undefined {
  const segment = segmentToday(root, nowMs, 40);
  if (!segment) return undefined;
  return { symbol: datedCodeOf(root, segment.contract), storeKey: `${root}:${segment.contract}` };
}

const NG_ONE_DIGIT = /^NG([FGHJKMNQUVXZ])(\d)$/;

/** Databento names NG contracts with two year digits ('NGQ6' -> 'NGQ26'); others pass unchanged. */
export function databentoSymbol(symbol: string, atMs?: number): string {
  const m = NG_ONE_DIGIT.exec(symbol);
  if (!m) return symbol;
  const digit = Number(m[2]);
  let year = new Date(atMs !== undefined && Number.isFinite(atMs) ? atMs : Date.now()).getUTCFullYear();
  while (year % 10 !== digit) year++;
  return `NG${m[1]}${String(year % 100).padStart(2, '0')}`;
}

/** Why a trade feed cannot chart this symbol, or undefined when it can. */
export function liveSymbolProblem(
  symbol: string,
  feedLabel: string,
  now: Now = Date.now(),
): string | undefined {
  const s = symbol.trim().toUpperCase();
  const row = catalogRow(s);
  if (row) return row.rollFamily ? undefined : `${s} is not supported for ${feedLabel} live yet.`;
  const dated = accepts(s, now);
  if (dated) {
    return catalogRow(dated.symbol)?.rollFamily
      ? `${s} is a dated contract. ${feedLabel} charts take the root (${dated.symbol}) and follow the front month.`
      : `${dated.symbol} is not supported for ${feedLabel} live yet.`;
  }
  return `${s} is not on the ticker list yet. Check the spelling, or pick one from the list.`;
}

export type TickerFeed = 'databento' | 'rithmic' | 'ib';

const FEED_LABELS: Record<TickerFeed, string> = {
  databento: 'Databento',
  rithmic: 'Rithmic',
  ib: 'IB Gateway',
};

/** The ticker pickers' check: why `symbol` cannot be charted from `feed`, or undefined. */
export function tickerProblem(symbol: string, feed: TickerFeed, now: Now = Date.now()): string | undefined {
  const s = symbol.trim().toUpperCase();
  if (s === '') return 'Type a ticker first.';
  if (feed === 'ib') {
    try {
      resolveIbContract(symbol, now);
      return undefined;
    } catch (e) {
      return (e instanceof Error && e.message) || 'Could not resolve that symbol.';
    }
  }
  const label = FEED_LABELS[feed];
  const problem = liveSymbolProblem(s, label, now);
  if (problem) return problem;
  return liveFrontContract(s, msOf(now)) ? undefined : `${s} is not supported for ${label} live yet.`;
}
