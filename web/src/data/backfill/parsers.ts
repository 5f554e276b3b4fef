// Databento's CSV answers (trades and one-minute OHLCV) and a day's trades as volume at price.

import { plainDecimal } from '../plainDecimal';
import type { Bar } from '../../zevirov/types';
import type { VapRow } from '../history/historyCache';
import type { Trade } from '../ticks/accumulator';

const FRACTION = /^([^.]*)\.(\d+)/;

function allDigits(text: string): boolean {
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 48 || c > 57) return false;
  }
  return true;
}

/** A field as a number: plain decimals read in place, anything else through Number(); an empty or
 *  blank field is NaN. */
function decimal(text: string, from: number, to: number): number {
  const plain = plainDecimal(text, from, to);
  if (plain !== undefined) return plain;
  const raw = text.slice(from, to);
  return raw.trim() === '' ? NaN : Number(raw);
}

/** Nanoseconds since the epoch as milliseconds (the text without its last 6 digits), read in place. */
function nanosToMs(text: string, from: number, to: number): number {
  if (to - from < 7) return NaN;
  const cut = to - 6;
  let ms = 0;
  for (let i = from; i < to; i++) {
    const c = text.charCodeAt(i);
    if (c < 48 || c > 57) return NaN;
    if (i < cut) ms = ms * 10 + (c - 48);
  }
  return ms;
}

function timeAt(r: Row, i: number, what: string): number {
  const ms = nanosToMs(r.text, r.starts[i], r.ends[i]);
  return Number.isNaN(ms) ? timeOf(field(r, i), what) : ms;
}

function timeOf(text: string, what: string): number {
  if (text.length >= 7 && allDigits(text)) return Number(text.slice(0, -6));
  if (text.includes('T')) {
    const m = FRACTION.exec(text);
    const iso = m ? `${m[1]}.${m[2].slice(0, 3).padEnd(3, '0')}Z` : text;
    const t = Date.parse(iso);
    if (!Number.isFinite(t)) throw new Error(`${what} CSV: unparseable ISO timestamp '${text}'`);
    return t;
  }
  throw new Error(`${what} CSV: unparseable nanosecond timestamp '${text}'`);
}

/** One data line: its fields' bounds in the text. */
interface Row {
  text: string;
  starts: Int32Array;
  ends: Int32Array;
  count: number;
  line: number;
}

const field = (r: Row, i: number): string => r.text.slice(r.starts[i], r.ends[i]);

/**
 * Walks the lines of a CSV answer: the header's columns (the required ones must be there),
 * then each non-blank line with at least as many fields as the header. No line is copied;
 * only the fields asked for are cut out.
 */
function readTable(
  text: string,
  what: string,
  required: readonly string[],
  onRow: (r: Row) => void,
): Map<string, number> {
  let end = text.indexOf('\n');
  if (end < 0) end = text.length;
  let header = text.slice(0, end);
  if (header.endsWith('\r')) header = header.slice(0, -1);
  const columns = new Map<string, number>();
  if (header.trim() === '') return columns;
  const names = header.split(',').map((n) => n.trim());
  names.forEach((n, i) => {
    if (!columns.has(n)) columns.set(n, i);
  });
  for (const name of required)
    if (!columns.has(name)) throw new Error(`${what} CSV: no '${name}' column (header: ${header})`);
  const width = names.length;
  const row: Row = {
    text,
    starts: new Int32Array(width + 1),
    ends: new Int32Array(width + 1),
    count: 0,
    line: 1,
  };
  const n = text.length;
  let at = end + 1;
  while (at < n) {
    let stop = text.indexOf('\n', at);
    if (stop < 0) stop = n;
    row.line++;
    let lineEnd = stop;
    if (lineEnd > at && text.charCodeAt(lineEnd - 1) === 13) lineEnd--;
    const from = at;
    at = stop + 1;
    let blank = true;
    for (let i = from; i < lineEnd; i++) {
      const c = text.charCodeAt(i);
      if (c !== 32 && c !== 9) {
        blank = false;
        break;
      }
    }
    if (blank) continue;
    let count = 0;
    let f = from;
    while (true) {
      const comma = text.indexOf(',', f);
      const e = comma < 0 || comma > lineEnd ? lineEnd : comma;
      if (count < width) {
        row.starts[count] = f;
        row.ends[count] = e;
      }
      count++;
      if (e === lineEnd) break;
      f = e + 1;
    }
    if (count < width) throw new Error(`${what} CSV line ${row.line}: ${count} fields, header has ${width}`);
    row.count = count;
    onRow(row);
  }
  return columns;
}

function columnsOf(text: string): Map<string, number> {
  let end = text.indexOf('\n');
  if (end < 0) end = text.length;
  const names = text
    .slice(0, end)
    .replace(/\r$/, '')
    .split(',')
    .map((n) => n.trim());
  const columns = new Map<string, number>();
  names.forEach((n, i) => {
    if (!columns.has(n)) columns.set(n, i);
  });
  return columns;
}

export function parseTradesCsv(text: string): Trade[] {
  const c = columnsOf(text);
  const [ti, pi, si] = [c.get('ts_event') ?? -1, c.get('price') ?? -1, c.get('size') ?? -1];
  const sideAt = c.get('side') ?? -1;
  const out: Trade[] = [];
  readTable(text, 'trades', ['ts_event', 'price', 'size'], (r) => {
    const price = decimal(text, r.starts[pi], r.ends[pi]);
    const size = decimal(text, r.starts[si], r.ends[si]);
    if (!Number.isFinite(price) || !Number.isFinite(size) || size < 0)
      throw new Error(`trades CSV line ${r.line}: bad price/size '${field(r, pi)}'/'${field(r, si)}'`);
    let s = 0;
    if (sideAt >= 0 && r.ends[sideAt] - r.starts[sideAt] === 1) {
      const ch = text.charCodeAt(r.starts[sideAt]);
      s = ch === 66 ? 1 : ch === 65 ? -1 : 0;
    }
    out.push({ tMs: timeAt(r, ti, 'trades'), price, size, s });
  });
  return out;
}

const OHLCV = ['ts_event', 'open', 'high', 'low', 'close', 'volume'];

export function parseOhlcvCsv(text: string): Bar[] {
  const c = columnsOf(text);
  const [ti, oi, hi, li, ci, vi] = OHLCV.map((n) => c.get(n) ?? -1);
  const out: Bar[] = [];
  const num = (r: Row, i: number) => decimal(text, r.starts[i], r.ends[i]);
  readTable(text, 'ohlcv', OHLCV, (r) => {
    const open = num(r, oi);
    const high = num(r, hi);
    const low = num(r, li);
    const close = num(r, ci);
    const volume = num(r, vi);
    if (![open, high, low, close, volume].every(Number.isFinite) || volume < 0)
      throw new Error(`ohlcv CSV line ${r.line}: bad OHLCV values`);
    out.push({ time: timeAt(r, ti, 'ohlcv'), open, high, low, close, volume });
  });
  return out;
}

/** Hourly (or any) OHLCV bars of a CSV answer with mapped symbols, by symbol, each sorted by time. */
export function parseOhlcvCsvBySymbol(text: string): Map<string, Bar[]> {
  const c = columnsOf(text);
  const [ti, oi, hi, li, ci, vi, yi] = [...OHLCV, 'symbol'].map((n) => c.get(n) ?? -1);
  const out = new Map<string, Bar[]>();
  const num = (r: Row, i: number) => decimal(text, r.starts[i], r.ends[i]);
  readTable(text, 'ohlcv', [...OHLCV, 'symbol'], (r) => {
    if (r.count !== r.starts.length - 1)
      throw new Error(`ohlcv CSV line ${r.line}: ${r.count} fields, header has ${r.starts.length - 1}`);
    const open = num(r, oi);
    const high = num(r, hi);
    const low = num(r, li);
    const close = num(r, ci);
    const volume = num(r, vi);
    if (![open, high, low, close, volume].every(Number.isFinite) || volume < 0)
      throw new Error(`ohlcv CSV line ${r.line}: bad OHLCV values`);
    const symbol = field(r, yi).trim();
    let list = out.get(symbol);
    if (!list) out.set(symbol, (list = []));
    list.push({ time: timeAt(r, ti, 'ohlcv'), open, high, low, close, volume });
  });
  for (const list of out.values()) list.sort((a, b) => a.time - b.time);
  return out;
}

/** Per minute and tick index, the summed size and its buying and selling parts; ascending. */
export function tradesToVapRows(trades: readonly Trade[], tickSize: number): VapRow[] {
  // A day's trades come in time order: each minute is summed on its own and written out when
  // the next begins. Out of order, every minute is kept apart until the end.
  const out: VapRow[] = [];
  let minute = -Infinity;
  let cells = new Map<number, VapRow>();
  const close = () => {
    for (const p of [...cells.keys()].sort((a, b) => a - b)) out.push(cells.get(p)!);
  };
  for (const t of trades) {
    const m = t.tMs - (((t.tMs % 60_000) + 60_000) % 60_000);
    if (m !== minute) {
      if (m < minute) return rowsOfMinutes(trades, tickSize);
      close();
      minute = m;
      cells = new Map();
    }
    add(cells, m, t, tickSize);
  }
  close();
  return out;
}

function add(cells: Map<number, VapRow>, m: number, t: Trade, tickSize: number): void {
  const p = Math.round(t.price / tickSize);
  let row = cells.get(p);
  if (!row) cells.set(p, (row = { t: m, p, v: 0, bv: 0, av: 0 }));
  row.v += t.size;
  if (t.s === 1) row.bv += t.size;
  else if (t.s === -1) row.av += t.size;
}

function rowsOfMinutes(trades: readonly Trade[], tickSize: number): VapRow[] {
  const byMinute = new Map<number, Map<number, VapRow>>();
  for (const t of trades) {
    const m = t.tMs - (((t.tMs % 60_000) + 60_000) % 60_000);
    let cells = byMinute.get(m);
    if (!cells) byMinute.set(m, (cells = new Map()));
    add(cells, m, t, tickSize);
  }
  const out: VapRow[] = [];
  for (const m of [...byMinute.keys()].sort((a, b) => a - b)) {
    const cells = byMinute.get(m)!;
    for (const p of [...cells.keys()].sort((a, b) => a - b)) out.push(cells.get(p)!);
  }
  return out;
}
