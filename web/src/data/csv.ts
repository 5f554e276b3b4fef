// Bars from a CSV file exported by any feed. Files run to millions of rows, so lines,
// fields, numbers and times are read by scanning character codes in place; only quoted
// lines fall back to building field strings. The parser never throws: every problem
// becomes a warning and the caller decides what an empty result means.

import type { Bar } from '../zevirov/types';
import { newYorkOffsetMs } from '../zevirov/session';

/** "local" (the computer's zone), "utc", or anything else for New York exchange time. */
export type CsvZone = 'local' | 'utc' | 'exchange' | (string & {});

export type CsvRole = 'time' | 'open' | 'high' | 'low' | 'close' | 'volume' | 'timeOfDay';

export type CsvMapping = Partial<Record<CsvRole, number>>;

export interface CsvParseResult {
  /** Ascending by time, one bar per time. */
  bars: Bar[];
  warnings: string[];
  mapping: CsvMapping;
}

const C_0 = 48;
const C_9 = 57;
const C_PLUS = 43;
const C_MINUS = 45;
const C_DOT = 46;
const C_SLASH = 47;
const C_COLON = 58;
const C_COMMA = 44;
const C_SPACE = 32;
const C_T = 84;
const C_Z = 90;

const POW10 = [1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16];

const isDigit = (c: number) => c >= C_0 && c <= C_9;

/** The characters String.prototype.trim removes. */
function isWs(c: number): boolean {
  if (c <= C_SPACE) return c === C_SPACE || (c >= 9 && c <= 13);
  if (c < 0xa0) return false;
  return (
    c === 0xa0 ||
    c === 0xfeff ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000
  );
}

function daysInMonth(year: number, month: number): number {
  if (month !== 2) return [31, 0, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1];
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
}

// Every reader below takes the end of its range: in place, the text runs on past a field.

/** The character code at i when i lies before b, else -1. */
function ch(s: string, i: number, b: number): number {
  return i < b ? s.charCodeAt(i) : -1;
}

/** Two digits at i before b, or -1. */
function two(s: string, i: number, b: number): number {
  if (i + 1 >= b) return -1;
  const x = s.charCodeAt(i) - C_0;
  const y = s.charCodeAt(i + 1) - C_0;
  return x >= 0 && x <= 9 && y >= 0 && y <= 9 ? x * 10 + y : -1;
}

/** The instant of a wall-clock time in the chosen zone. */
function wallToInstant(
  year: number,
  month: number,
  day: number,
  hour: number,
  minute: number,
  second: number,
  zone: string,
): number {
  if (zone === 'local') return new Date(year, month - 1, day, hour, minute, second).getTime();
  const wall = Date.UTC(year, month - 1, day, hour, minute, second);
  if (zone === 'utc') return wall;
  // New York: the offset at the wall time read as UTC, then the offset at the corrected instant.
  const first = newYorkOffsetMs(wall);
  const guess = wall - first;
  const second_ = newYorkOffsetMs(guess);
  return first === second_ ? guess : wall - second_;
}

// Fields of one scanned time; written by the matchers, read by the caller at once.
let yy = 0;
let mo = 0;
let dd = 0;
let hh = 0;
let mi = 0;
let ss = 0;

/** Reads up to `max` digits at `i` into `num`; answers the position after them (i when none). */
let num = 0;
function digits(s: string, i: number, b: number, max: number): number {
  let n = 0;
  let j = i;
  while (j < b && j - i < max) {
    const c = s.charCodeAt(j) - C_0;
    if (c < 0 || c > 9) break;
    n = n * 10 + c;
    j++;
  }
  num = n;
  return j;
}

/** "H:MM", "H:MM:SS" or with a fraction, from i to b; sets hh, mi, ss. */
function timeAt(s: string, i: number, b: number, fraction: boolean): boolean {
  let j = digits(s, i, b, 2);
  if (j === i || ch(s, j, b) !== C_COLON) return false;
  hh = num;
  mi = two(s, j + 1, b);
  if (mi < 0) return false;
  j += 3;
  ss = 0;
  if (j < b) {
    if (ch(s, j, b) !== C_COLON) return false;
    ss = two(s, j + 1, b);
    if (ss < 0) return false;
    j += 3;
    if (j < b) {
      if (!fraction || ch(s, j, b) !== C_DOT) return false;
      const k = digits(s, j + 1, b, b);
      if (k === j + 1 || k !== b) return false;
      j = b;
    }
  }
  return j === b && hh <= 23 && mi <= 59 && ss <= 59;
}

function validDate(): boolean {
  return mo >= 1 && mo <= 12 && dd >= 1 && dd <= daysInMonth(yy, mo);
}

/** Year-month-day, "-" or "/", then "T" or a blank, then the time (fraction ignored). */
function matchYmd(s: string, a: number, b: number): boolean {
  let j = digits(s, a, b, 4);
  if (j - a !== 4) return false;
  yy = num;
  const sep = ch(s, j, b);
  if (sep !== C_MINUS && sep !== C_SLASH) return false;
  let k = digits(s, j + 1, b, 2);
  if (k === j + 1) return false;
  mo = num;
  const sep2 = ch(s, k, b);
  if (sep2 !== C_MINUS && sep2 !== C_SLASH) return false;
  j = digits(s, k + 1, b, 2);
  if (j === k + 1) return false;
  dd = num;
  k = ch(s, j, b);
  if (k !== C_T && k !== C_SPACE) return false;
  return validDate() && timeAt(s, j + 1, b, true);
}

/** Month/day/year, a blank, then hours, minutes and optional seconds. */
function matchMdy(s: string, a: number, b: number): boolean {
  let j = digits(s, a, b, 2);
  if (j === a || ch(s, j, b) !== C_SLASH) return false;
  mo = num;
  const k = digits(s, j + 1, b, 2);
  if (k === j + 1 || ch(s, k, b) !== C_SLASH) return false;
  dd = num;
  j = digits(s, k + 1, b, 4);
  if (j - k - 1 !== 4 || ch(s, j, b) !== C_SPACE) return false;
  yy = num;
  return validDate() && timeAt(s, j + 1, b, false);
}

/** "Z", or a sign and HH:MM or HHMM, ends the text. */
function hasZoneDesignator(s: string, a: number, b: number): boolean {
  const n = b - a;
  if (n >= 1 && s.charCodeAt(b - 1) === C_Z) return true;
  if (n >= 6) {
    const sign = s.charCodeAt(b - 6);
    if (
      (sign === C_PLUS || sign === C_MINUS) &&
      two(s, b - 5, b) >= 0 &&
      s.charCodeAt(b - 3) === C_COLON &&
      two(s, b - 2, b) >= 0
    )
      return true;
  }
  if (n >= 5) {
    const sign = s.charCodeAt(b - 5);
    if ((sign === C_PLUS || sign === C_MINUS) && two(s, b - 4, b) >= 0 && two(s, b - 2, b) >= 0) return true;
  }
  return false;
}

const DATE_ONLY = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})$|^(\d{1,2})\/(\d{1,2})\/(\d{4})$/;
const HAS_YEAR = /\d{4}/;

/**
 * Everything the two fixed patterns do not cover: a date alone (UTC midnight), ISO 8601
 * with a zone designator and the engine's other date forms. Text without a four-digit
 * year is refused, because the engine's lenient parser turns texts like "bar 5" into
 * a date in 2001 and such a row must be reported, not kept.
 */
function generalDateTime(text: string): number {
  const d = DATE_ONLY.exec(text);
  if (d) {
    const [y, m, day] = d[1] ? [+d[1], +d[2], +d[3]] : [+d[6], +d[4], +d[5]];
    yy = y;
    mo = m;
    dd = day;
    return validDate() ? Date.UTC(y, m - 1, day) : NaN;
  }
  if (!HAS_YEAR.test(text)) return NaN;
  return Date.parse(text);
}

/** The timestamp rule over s[a, b), already trimmed. */
function timestampIn(s: string, a: number, b: number, zone: string): number {
  if (a >= b) return NaN;
  let allDigits = true;
  for (let i = a; i < b; i++) {
    if (!isDigit(s.charCodeAt(i))) {
      allDigits = false;
      break;
    }
  }
  if (allDigits) {
    const n = b - a;
    if (n === 8) {
      // YYYYMMDD is far more common in exports than an epoch second of 1970-72.
      yy = Number(s.slice(a, a + 4));
      mo = two(s, a + 4, b);
      dd = two(s, a + 6, b);
      if (yy >= 1000 && validDate()) return wallToInstant(yy, mo, dd, 0, 0, 0, zone);
    }
    let v = 0;
    if (n <= 15) for (let i = a; i < b; i++) v = v * 10 + (s.charCodeAt(i) - C_0);
    else v = Number(s.slice(a, b));
    return n <= 11 ? v * 1000 : v;
  }
  if (!hasZoneDesignator(s, a, b) && (matchYmd(s, a, b) || matchMdy(s, a, b))) {
    return wallToInstant(yy, mo, dd, hh, mi, ss, zone);
  }
  return generalDateTime(a === 0 && b === s.length ? s : s.slice(a, b));
}

/**
 * Epoch milliseconds of a CSV time cell, or NaN. All digits: up to 11 are epoch seconds,
 * more are milliseconds, and 8 that form a calendar date are that date's midnight in the zone.
 */
export function parseCsvTimestamp(text: string, zone: CsvZone = 'local'): number {
  let a = 0;
  let b = text.length;
  while (a < b && isWs(text.charCodeAt(a))) a++;
  while (b > a && isWs(text.charCodeAt(b - 1))) b--;
  return timestampIn(text, a, b, zone);
}

/** Number(cell with every comma removed) over s[a, b); NaN also for infinities. */
function numberIn(s: string, a: number, b: number): number {
  let i = a;
  let negative = false;
  const first = ch(s, i, b);
  if (first === C_MINUS || first === C_PLUS) {
    negative = first === C_MINUS;
    i++;
  }
  let mantissa = 0;
  let count = 0;
  let decimals = 0;
  let dot = false;
  for (; i < b; i++) {
    const c = s.charCodeAt(i);
    if (c >= C_0 && c <= C_9) {
      mantissa = mantissa * 10 + (c - C_0);
      count++;
      if (dot) decimals++;
    } else if (c === C_DOT && !dot) {
      dot = true;
    } else if (c !== C_COMMA) {
      break;
    }
  }
  if (i === b && count > 0 && count <= 15) {
    // An integer below 2^53 over an exact power of ten rounds exactly as Number() does.
    const v = decimals === 0 ? mantissa : mantissa / POW10[decimals];
    return negative ? -v : v;
  }
  const v = Number(s.slice(a, b).replaceAll(',', ''));
  return Number.isFinite(v) ? v : NaN;
}

/** Splits a line: quotes toggle quoting, "" inside quotes is one quote, fields trimmed. */
function splitQuoted(line: string): string[] {
  const out: string[] = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const ch = line[i];
    if (ch === '"') {
      if (quoted && line[i + 1] === '"') {
        field += '"';
        i++;
      } else {
        quoted = !quoted;
      }
    } else if (ch === ',' && !quoted) {
      out.push(field.trim());
      field = '';
    } else {
      field += ch;
    }
  }
  out.push(field.trim());
  return out;
}

const ROLES = ['time', 'open', 'high', 'low', 'close', 'volume'] as const;
const ALIASES: Record<(typeof ROLES)[number], readonly string[]> = {
  time: ['time', 'timestamp', 'date', 'datetime', 'date/time', 'bar time'],
  open: ['open', 'o'],
  high: ['high', 'h'],
  low: ['low', 'l'],
  close: ['close', 'c', 'last'],
  volume: ['volume', 'vol', 'v', 'totalvolume'],
};

/** Reads one line's fields into (src, start, end) triples, reusing the arrays. */
class FieldCursor {
  src: string[] = [];
  start: number[] = [];
  end: number[] = [];
  count = 0;

  /** Unquoted line s[a, b): fields stay in place. */
  scan(s: string, a: number, b: number): void {
    let n = 0;
    let i = a;
    for (;;) {
      let e = s.indexOf(',', i);
      if (e < 0 || e > b) e = b;
      let fa = i;
      let fb = e;
      while (fa < fb && isWs(s.charCodeAt(fa))) fa++;
      while (fb > fa && isWs(s.charCodeAt(fb - 1))) fb--;
      this.src[n] = s;
      this.start[n] = fa;
      this.end[n] = fb;
      n++;
      if (e >= b) break;
      i = e + 1;
    }
    this.count = n;
  }

  /** Quoted line: fields become their own strings. */
  fill(fields: readonly string[]): void {
    for (let n = 0; n < fields.length; n++) {
      this.src[n] = fields[n];
      this.start[n] = 0;
      this.end[n] = fields[n].length;
    }
    this.count = fields.length;
  }

  empty(col: number): boolean {
    return col >= this.count || this.start[col] === this.end[col];
  }

  text(col: number): string {
    return col >= this.count ? '' : this.src[col].slice(this.start[col], this.end[col]);
  }

  number(col: number): number {
    return col >= this.count ? Number('') : numberIn(this.src[col], this.start[col], this.end[col]);
  }

  timestamp(col: number, zone: string): number {
    return col >= this.count ? NaN : timestampIn(this.src[col], this.start[col], this.end[col], zone);
  }

  isTimeOfDay(col: number): boolean {
    return col < this.count && timeAt(this.src[col], this.start[col], this.end[col], true);
  }
}

/** Bars, warnings and the column mapping of a CSV text. Never throws. */
export function parseCsvBars(text: string, options: { zone?: CsvZone } = {}): CsvParseResult {
  try {
    return parse(String(text ?? ''), options.zone ?? 'local');
  } catch (e) {
    // Nothing above is expected to throw; a surprise still must not take the import down.
    return {
      bars: [],
      warnings: [`Could not read the CSV: ${e instanceof Error ? e.message : String(e)}`],
      mapping: {},
    };
  }
}

function parse(text: string, zone: string): CsvParseResult {
  const warnings: string[] = [];
  const len = text.length;
  const cursor = new FieldCursor();
  let pos = 0;
  let nextQuote = text.indexOf('"');
  let lineNo = 0;
  let header: string[] | null = null;
  const mapping: CsvMapping = {};
  let cols: number[] = [];
  let volumeCol = -1;
  let dateCol = -1;
  let timeCol = -1;
  let split: boolean | null = null;
  const bars: Bar[] = [];

  while (pos <= len) {
    let nl = text.indexOf('\n', pos);
    if (nl < 0) nl = len;
    let a = pos;
    let b = nl;
    pos = nl + 1;
    while (a < b && isWs(text.charCodeAt(a))) a++;
    while (b > a && isWs(text.charCodeAt(b - 1))) b--;
    if (a === b) continue;
    lineNo++;
    if (nextQuote >= 0 && nextQuote < a) nextQuote = text.indexOf('"', a);
    const quoted = nextQuote >= 0 && nextQuote < b;

    if (header === null) {
      header = splitQuoted(text.slice(a, b)).map((f) => f.toLowerCase());
      const h = header;
      for (const role of ROLES) {
        const col = h.findIndex((name) => ALIASES[role].includes(name));
        if (col >= 0) mapping[role] = col;
      }
      dateCol = h.indexOf('date');
      timeCol = h.indexOf('time');
      continue;
    }

    if (quoted) cursor.fill(splitQuoted(text.slice(a, b)));
    else cursor.scan(text, a, b);

    if (split === null) {
      // The first data row decides; the mapping is then fixed for the whole file.
      split = dateCol >= 0 && timeCol >= 0 && dateCol !== timeCol && cursor.isTimeOfDay(timeCol);
      if (split) {
        mapping.time = dateCol;
        mapping.timeOfDay = timeCol;
      }
      const missing = ROLES.filter((r) => r !== 'volume' && mapping[r] === undefined);
      if (missing.length > 0) {
        return { bars: [], warnings: [`Missing required column(s): ${missing.join(', ')}.`], mapping };
      }
      if (mapping.volume === undefined) warnings.push('No volume column found; volume set to 0.');
      cols = [mapping.open!, mapping.high!, mapping.low!, mapping.close!];
      volumeCol = mapping.volume ?? -1;
    }

    let time: number;
    if (split) {
      const stamp =
        cursor.empty(dateCol) || !cursor.isTimeOfDay(timeCol)
          ? ''
          : `${cursor.text(dateCol)} ${cursor.text(timeCol)}`;
      time = timestampIn(stamp, 0, stamp.length, zone);
    } else {
      time = cursor.timestamp(mapping.time!, zone);
    }
    let reason: string | null = null;
    let open = NaN;
    let high = NaN;
    let low = NaN;
    let close = NaN;
    let volume = 0;
    if (Number.isNaN(time)) reason = 'unreadable timestamp';
    else if (cursor.empty(cols[0]) || cursor.empty(cols[1]) || cursor.empty(cols[2]) || cursor.empty(cols[3]))
      reason = 'blank price';
    else {
      open = cursor.number(cols[0]);
      high = cursor.number(cols[1]);
      low = cursor.number(cols[2]);
      close = cursor.number(cols[3]);
      if (Number.isNaN(open) || Number.isNaN(high) || Number.isNaN(low) || Number.isNaN(close))
        reason = 'unreadable price';
      else if (low > high) reason = 'low above high';
      else if (volumeCol >= 0) {
        volume = cursor.number(volumeCol);
        if (Number.isNaN(volume)) reason = 'unreadable volume';
        else if (volume < 0) reason = 'negative volume';
      }
    }
    if (reason !== null) {
      warnings.push(`Row ${lineNo} skipped (${reason}).`);
      continue;
    }
    bars.push({ time, open, high, low, close, volume });
  }

  if (header === null || split === null) {
    return { bars: [], warnings: ['CSV has no data rows.'], mapping: {} };
  }

  const unique = lastPerTime(bars);
  const replaced = bars.length - unique.length;
  if (replaced > 0) {
    warnings.push(
      `${replaced} duplicate ${replaced === 1 ? 'timestamp' : 'timestamps'}: the last row for each was kept.`,
    );
  }
  if (unique.length === 0) warnings.push('No valid rows parsed.');
  return { bars: unique, warnings, mapping };
}

/** Sorted by time with one bar per time, the row that came last winning. */
function lastPerTime(bars: Bar[]): Bar[] {
  let ascending = true;
  for (let i = 1; i < bars.length; i++) {
    if (bars[i].time <= bars[i - 1].time) {
      ascending = false;
      break;
    }
  }
  if (ascending) return bars;
  // The sort is stable, so among equal times the file's order holds and the last one is kept.
  bars.sort((x, y) => x.time - y.time);
  const out: Bar[] = [];
  for (let i = 0; i < bars.length; i++) {
    if (i + 1 < bars.length && bars[i + 1].time === bars[i].time) continue;
    out.push(bars[i]);
  }
  return out;
}
