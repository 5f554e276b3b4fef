// Databento's CSV answers (trades and one-minute OHLCV) and a day's trades as volume at price.

import type { Bar } from '../../zevirov/types';
import type { VapRow } from '../history/historyCache';
import type { Trade } from '../ticks/accumulator';

const FRACTION = /^([^.]*)\.(\d+)/;

function timeOf(text: string, what: string): number {
  if (text.includes('T')) {
    const m = FRACTION.exec(text);
    const iso = m ? `${m[1]}.${m[2].slice(0, 3).padEnd(3, '0')}Z` : text;
    const t = Date.parse(iso);
    if (!Number.isFinite(t)) throw new Error(`${what} CSV: unparseable ISO timestamp '${text}'`);
    return t;
  }
  if (text.length < 7 || !/^\d+$/.test(text)) throw new Error(`${what} CSV: unparseable nanosecond timestamp '${text}'`);
  return Number(text.slice(0, -6));
}

interface Table {
  header: string;
  columns: Map<string, number>;
  width: number;
  /** Each non-blank line after the header, with its 1-based line number. */
  forEach(fn: (fields: string[], line: number) => void): void;
}

function tableOf(text: string, what: string, required: readonly string[]): Table | null {
  let end = text.indexOf('\n');
  if (end < 0) end = text.length;
  let header = text.slice(0, end);
  if (header.endsWith('\r')) header = header.slice(0, -1);
  if (header.trim() === '' && end >= text.length) return null;
  const names = header.split(',').map((s) => s.trim());
  const columns = new Map<string, number>();
  names.forEach((n, i) => {
    if (!columns.has(n)) columns.set(n, i);
  });
  for (const name of required)
    if (!columns.has(name)) throw new Error(`${what} CSV: no '${name}' column (header: ${header})`);
  const width = names.length;
  return {
    header,
    columns,
    width,
    forEach(fn) {
      let at = end + 1;
      let line = 1;
      const n = text.length;
      while (at < n) {
        let stop = text.indexOf('\n', at);
        if (stop < 0) stop = n;
        line++;
        let row = text.slice(at, stop);
        at = stop + 1;
        if (row.endsWith('\r')) row = row.slice(0, -1);
        if (row.trim() === '') continue;
        const fields = row.split(',');
        if (fields.length < width) throw new Error(`${what} CSV line ${line}: ${fields.length} fields, header has ${width}`);
        fn(fields, line);
      }
    },
  };
}

export function parseTradesCsv(text: string): Trade[] {
  const table = tableOf(text, 'trades', ['ts_event', 'price', 'size']);
  if (!table) return [];
  const ti = table.columns.get('ts_event')!;
  const pi = table.columns.get('price')!;
  const si = table.columns.get('size')!;
  const sideAt = table.columns.get('side') ?? -1;
  const out: Trade[] = [];
  table.forEach((f, line) => {
    const price = Number(f[pi]);
    const size = Number(f[si]);
    if (!Number.isFinite(price) || !Number.isFinite(size) || size < 0 || f[pi] === '' || f[si] === '')
      throw new Error(`trades CSV line ${line}: bad price/size '${f[pi]}'/'${f[si]}'`);
    const side = sideAt >= 0 ? f[sideAt] : '';
    out.push({ tMs: timeOf(f[ti], 'trades'), price, size, s: side === 'B' ? 1 : side === 'A' ? -1 : 0 });
  });
  return out;
}

export function parseOhlcvCsv(text: string): Bar[] {
  const table = tableOf(text, 'ohlcv', ['ts_event', 'open', 'high', 'low', 'close', 'volume']);
  if (!table) return [];
  const c = table.columns;
  const [ti, oi, hi, li, ci, vi] = ['ts_event', 'open', 'high', 'low', 'close', 'volume'].map((n) => c.get(n)!);
  const out: Bar[] = [];
  table.forEach((f, line) => {
    const values = [f[oi], f[hi], f[li], f[ci], f[vi]];
    const [open, high, low, close, volume] = values.map((v) => (v === '' ? NaN : Number(v)));
    if (![open, high, low, close, volume].every(Number.isFinite) || volume < 0)
      throw new Error(`ohlcv CSV line ${line}: bad OHLCV values`);
    out.push({ time: timeOf(f[ti], 'ohlcv'), open, high, low, close, volume });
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
