// Databento's CSV answers (trades and one-minute OHLCV) and a day's trades as volume at price.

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
    const ps = field(r, pi);
    const ss = field(r, si);
    const price = ps === '' ? NaN : Number(ps);
    const size = ss === '' ? NaN : Number(ss);
    if (!Number.isFinite(price) || !Number.isFinite(size) || size < 0)
      throw new Error(`trades CSV line ${r.line}: bad price/size '${ps}'/'${ss}'`);
    let s = 0;
    if (sideAt >= 0 && r.ends[sideAt] - r.starts[sideAt] === 1) {
      const ch = text.charCodeAt(r.starts[sideAt]);
      s = ch === 66 ? 1 : ch === 65 ? -1 : 0;
    }
    out.push({ tMs: timeOf(field(r, ti), 'trades'), price, size, s });
  });
  return out;
}

const OHLCV = ['ts_event', 'open', 'high', 'low', 'close', 'volume'];

export function parseOhlcvCsv(text: string): Bar[] {
  const c = columnsOf(text);
  const [ti, oi, hi, li, ci, vi] = OHLCV.map((n) => c.get(n) ?? -1);
  const out: Bar[] = [];
  const num = (r: Row, i: number) => (r.ends[i] > r.starts[i] ? Number(field(r, i)) : NaN);
  readTable(text, 'ohlcv', OHLCV, (r) => {
    const open = num(r, oi);
    const high = num(r, hi);
    const low = num(r, li);
    const close = num(r, ci);
    const volume = num(r, vi);
    if (![open, high, low, close, volume].every(Number.isFinite) || volume < 0)
      throw new Error(`ohlcv CSV line ${r.line}: bad OHLCV values`);
    out.push({ time: timeOf(field(r, ti), 'ohlcv'), open, high, low, close, volume });
  });
  return out;
}

/** Per minute and tick index, the summed size and its buying and selling parts; ascending. */
export function tradesToVapRows(trades: readonly Trade[], tickSize: number): VapRow[] {
  const byKey = new Map<number, Map<number, VapRow>>();
  for (const t of trades) {
    const m = t.tMs - (((t.tMs % 60_000) + 60_000) % 60_000);
    const p = Math.round(t.price / tickSize);
    let cells = byKey.get(m);
    if (!cells) byKey.set(m, (cells = new Map()));
    let row = cells.get(p);
    if (!row) cells.set(p, (row = { t: m, p, v: 0, bv: 0, av: 0 }));
    row.v += t.size;
    if (t.s === 1) row.bv += t.size;
    else if (t.s === -1) row.av += t.size;
  }
  const out: VapRow[] = [];
  for (const m of [...byKey.keys()].sort((a, b) => a - b)) {
    const cells = byKey.get(m)!;
    for (const p of [...cells.keys()].sort((a, b) => a - b)) out.push(cells.get(p)!);
  }
  return out;
}
