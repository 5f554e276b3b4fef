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
const C_LF = 10;
const C_CR = 13;
const C_QUOTE = 34;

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

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

function daysInMonth(year: number, month: number): number {
  if (month !== 2) return MONTH_DAYS[month - 1];
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
}

// Every reader below takes the end of its range: in place, the text runs on past a field.

// A row time outside 1970-2200 is a misread (an epoch in the wrong unit, a digit run), not a
// bar: the session code works with calendar dates, and those fail far outside that span. The
// bounds leave room for the widest zone offset either side.
const ZONE_SLACK_MS = 14 * 3_600_000;
const FIRST_TIME = Date.UTC(1970, 0, 1) - ZONE_SLACK_MS;
const END_TIME = Date.UTC(2201, 0, 1) + ZONE_SLACK_MS;

/** Whether a row time is one the chart can hold (false for NaN and the infinities). */
function readableTime(t: number): boolean {
  return t >= FIRST_TIME && t < END_TIME;
}

// The next comma after a position, remembered: a line without one must not search on to the
// end of the file for each of its cells, which made a file of comma-less lines quadratic.
let commaText: string | null = null;
let commaFrom = 0;
let commaPos = -1;

/** The position of the first comma in s[i, b), or b when there is none. */
function commaIn(s: string, i: number, b: number): number {
  if (s !== commaText || i < commaFrom || (commaPos >= 0 && commaPos < i)) {
    commaText = s;
    commaFrom = i;
    commaPos = s.indexOf(',', i);
  }
  return commaPos < 0 || commaPos > b ? b : commaPos;
}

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

/** Days since 1970-01-01 of a proleptic Gregorian date (Hinnant's days-from-civil). */
function daysFromCivil(year: number, month: number, day: number): number {
  const y = month <= 2 ? year - 1 : year;
  const era = Math.floor(y / 400);
  const yoe = y - era * 400;
  const doy = Math.floor((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5) + day - 1;
  return era * 146097 + yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy - 719468;
}

// Rows of one file mostly share the date of the row before and the half hour of its
// offset, so both are remembered (as small integers, which are stored without allocation).
let memoYear = -1;
let memoMonth = -1;
let memoDate = -1;
let memoDay = 0;
let memoWallBucket = NaN;
let memoWallOffset = 0;
let memoGuessBucket = NaN;
let memoGuessOffset = 0;

const HALF_HOUR_MS = 1_800_000;

// The computer's zone, per half hour of wall time: the instant minus the wall time read as
// UTC, when the engine gives the same difference at both ends of the half hour (so that no
// clock change falls inside it); NaN when it does not and each row asks the engine itself.
let memoLocalBucket = NaN;
let memoLocalShift = NaN;

function localInstant(
  year: number,
  month: number,
  day: number,
  hour: number,
  minute: number,
  second: number,
) {
  // The engine reads years below 100 as 19xx; such old dates are left to it entirely.
  if (year < 1000) return new Date(year, month - 1, day, hour, minute, second).getTime();
  const wall = Date.UTC(year, month - 1, day, hour, minute, second);
  const bucket = Math.floor(wall / HALF_HOUR_MS);
  if (bucket !== memoLocalBucket) {
    memoLocalBucket = bucket;
    const startWall = bucket * HALF_HOUR_MS;
    const endWall = startWall + HALF_HOUR_MS - 1000;
    const start = new Date(startWall);
    const end = new Date(endWall);
    const startShift =
      new Date(
        start.getUTCFullYear(),
        start.getUTCMonth(),
        start.getUTCDate(),
        start.getUTCHours(),
        start.getUTCMinutes(),
        start.getUTCSeconds(),
      ).getTime() - startWall;
    const endShift =
      new Date(
        end.getUTCFullYear(),
        end.getUTCMonth(),
        end.getUTCDate(),
        end.getUTCHours(),
        end.getUTCMinutes(),
        end.getUTCSeconds(),
      ).getTime() - endWall;
    memoLocalShift = startShift === endShift ? startShift : NaN;
  }
  if (Number.isNaN(memoLocalShift)) return new Date(year, month - 1, day, hour, minute, second).getTime();
  return wall + memoLocalShift;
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
  if (zone === 'local') return localInstant(year, month, day, hour, minute, second);
  if (year !== memoYear || month !== memoMonth || day !== memoDate) {
    memoYear = year;
    memoMonth = month;
    memoDate = day;
    memoDay = daysFromCivil(year, month, day);
  }
  const wall = memoDay * 86_400_000 + hour * 3_600_000 + minute * 60_000 + second * 1000;
  if (zone === 'utc') return wall;
  // New York: the offset at the wall time read as UTC, then the offset at the corrected instant.
  const wallBucket = Math.floor(wall / HALF_HOUR_MS);
  if (wallBucket !== memoWallBucket) {
    memoWallBucket = wallBucket;
    memoWallOffset = newYorkOffsetMs(wall);
  }
  const first = memoWallOffset;
  const guess = wall - first;
  const guessBucket = Math.floor(guess / HALF_HOUR_MS);
  if (guessBucket !== memoGuessBucket) {
    memoGuessBucket = guessBucket;
    memoGuessOffset = newYorkOffsetMs(guess);
  }
  const second_ = memoGuessOffset;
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

/** Eight digits at a (before b) that form a calendar date YYYYMMDD; sets yy, mo, dd. */
function compactYmd(s: string, a: number, b: number): boolean {
  const century = two(s, a, b);
  const year = two(s, a + 2, b);
  mo = two(s, a + 4, b);
  dd = two(s, a + 6, b);
  if (century < 0 || year < 0) return false;
  yy = century * 100 + year;
  return yy >= 1000 && validDate();
}

/** YYYYMMDD, one or more blanks, then the time (as IB writes its bar times). */
function matchCompact(s: string, a: number, b: number): boolean {
  if (b - a < 13 || ch(s, a + 8, b) !== C_SPACE || !compactYmd(s, a, b)) return false;
  let j = a + 9;
  while (ch(s, j, b) === C_SPACE) j++;
  return timeAt(s, j, b, true);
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

/** s[a, b) is exactly year-month-day as `matchYmd` reads it; sets yy, mo, dd. */
function wholeYmd(s: string, a: number, b: number): boolean {
  const j = digits(s, a, b, 4);
  if (j - a !== 4) return false;
  const year = num;
  const sep = ch(s, j, b);
  if (sep !== C_MINUS && sep !== C_SLASH) return false;
  const k = digits(s, j + 1, b, 2);
  if (k === j + 1) return false;
  const month = num;
  const sep2 = ch(s, k, b);
  if (sep2 !== C_MINUS && sep2 !== C_SLASH) return false;
  const e = digits(s, k + 1, b, 2);
  if (e === k + 1 || e !== b) return false;
  yy = year;
  mo = month;
  dd = num;
  return true;
}

/** s[a, b) is exactly month/day/year as `matchMdy` reads it; sets yy, mo, dd. */
function wholeMdy(s: string, a: number, b: number): boolean {
  const j = digits(s, a, b, 2);
  if (j === a || ch(s, j, b) !== C_SLASH) return false;
  const month = num;
  const k = digits(s, j + 1, b, 2);
  if (k === j + 1 || ch(s, k, b) !== C_SLASH) return false;
  const day = num;
  const e = digits(s, k + 1, b, 4);
  if (e - k - 1 !== 4 || e !== b) return false;
  yy = num;
  mo = month;
  dd = day;
  return true;
}

/**
 * The layout nearly every export writes, "YYYY-MM-DD HH:MM" with optional ":SS", read at
 * fixed positions; it accepts exactly what `matchYmd` accepts for these lengths.
 */
function fixedLayout(s: string, a: number, n: number): boolean {
  const b = a + n;
  const sep1 = s.charCodeAt(a + 4);
  const sep2 = s.charCodeAt(a + 7);
  const gap = s.charCodeAt(a + 10);
  if (
    (sep1 !== C_MINUS && sep1 !== C_SLASH) ||
    (sep2 !== C_MINUS && sep2 !== C_SLASH) ||
    (gap !== C_SPACE && gap !== C_T) ||
    s.charCodeAt(a + 13) !== C_COLON ||
    (n === 19 && s.charCodeAt(a + 16) !== C_COLON)
  )
    return false;
  const century = two(s, a, b);
  const year = two(s, a + 2, b);
  mo = two(s, a + 5, b);
  dd = two(s, a + 8, b);
  hh = two(s, a + 11, b);
  mi = two(s, a + 14, b);
  ss = n === 19 ? two(s, a + 17, b) : 0;
  if (century < 0 || year < 0 || hh < 0 || mi < 0 || ss < 0) return false;
  yy = century * 100 + year;
  return validDate() && hh <= 23 && mi <= 59 && ss <= 59;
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
const DATE_ONLY_MAX = 10;
const HAS_YEAR = /\d{4}/;

/**
 * Everything the two fixed patterns do not cover: a date alone (UTC midnight), ISO 8601
 * with a zone designator and the engine's other date forms. Text without a four-digit
 * year is refused, because the engine's lenient parser turns texts like "bar 5" into
 * a date in 2001 and such a row must be reported, not kept.
 */
function generalDateTime(text: string): number {
  const d = text.length <= DATE_ONLY_MAX ? DATE_ONLY.exec(text) : null;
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

const C_SEMICOLON = 59;
const C_BAR = 124;
const C_TAB = 9;

/**
 * A date and time followed straight by a semicolon, a bar or a tab: a whole row of a file
 * that separates its fields so, which no date form reads as a time. Refused here, because
 * the general parser would take as long over each of a million such rows as over a file.
 */
function otherDialectRow(s: string, a: number, b: number): boolean {
  let j = digits(s, a, b, 4);
  if (j - a !== 4) return false;
  let c = ch(s, j, b);
  if (c !== C_MINUS && c !== C_SLASH) return false;
  let k = digits(s, j + 1, b, 2);
  c = ch(s, k, b);
  if (k === j + 1 || (c !== C_MINUS && c !== C_SLASH)) return false;
  j = digits(s, k + 1, b, 2);
  c = ch(s, j, b);
  if (j === k + 1 || (c !== C_T && c !== C_SPACE)) return false;
  k = digits(s, j + 1, b, 2);
  if (k === j + 1 || ch(s, k, b) !== C_COLON || two(s, k + 1, b) < 0) return false;
  j = k + 3;
  if (ch(s, j, b) === C_COLON && two(s, j + 1, b) >= 0) j += 3;
  c = ch(s, j, b);
  return c === C_SEMICOLON || c === C_BAR || c === C_TAB;
}

/** s[a, b) holds four digits in a row (as HAS_YEAR tests). */
function hasFourDigits(s: string, a: number, b: number): boolean {
  let run = 0;
  for (let i = a; i < b; i++) {
    if (isDigit(s.charCodeAt(i))) {
      if (++run === 4) return true;
    } else run = 0;
  }
  return false;
}

/** The timestamp rule over s[a, b), already trimmed. */
function timestampIn(s: string, a: number, b: number, zone: string): number {
  if (a >= b) return NaN;
  const n = b - a;
  if ((n === 16 || n === 19) && fixedLayout(s, a, n)) return wallToInstant(yy, mo, dd, hh, mi, ss, zone);
  let allDigits = true;
  for (let i = a; i < b; i++) {
    if (!isDigit(s.charCodeAt(i))) {
      allDigits = false;
      break;
    }
  }
  if (allDigits) {
    // YYYYMMDD is far more common in exports than an epoch second of 1970-72.
    if (n === 8 && compactYmd(s, a, b)) return wallToInstant(yy, mo, dd, 0, 0, 0, zone);
    let v = 0;
    if (n <= 15) for (let i = a; i < b; i++) v = v * 10 + (s.charCodeAt(i) - C_0);
    else v = Number(s.slice(a, b));
    return n <= 11 ? v * 1000 : v;
  }
  if (!hasZoneDesignator(s, a, b) && (matchCompact(s, a, b) || matchYmd(s, a, b) || matchMdy(s, a, b))) {
    return wallToInstant(yy, mo, dd, hh, mi, ss, zone);
  }
  // Checked in place: most such cells are refused here, before a string is cut for them.
  if (!hasFourDigits(s, a, b) || otherDialectRow(s, a, b)) return NaN;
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
  memoLocalBucket = NaN;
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
      const e = commaIn(s, i, b);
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

// One unquoted row read in place: the value of each role (time, open, high, low, close,
// volume) and whether its cell was empty or missing. Typed arrays hold the doubles so
// that reading a row allocates nothing.
const rowValue = new Float64Array(6);
const rowBlank = new Uint8Array(6);

/** Reads a number cell starting at i up to the next comma or b; answers the comma's position. */
function numberCell(s: string, i: number, b: number, role: number): number {
  let j = i;
  let c = ch(s, j, b);
  while (j < b && c !== C_COMMA && isWs(c)) c = ch(s, ++j, b);
  const start = j;
  let negative = false;
  if (c === C_MINUS || c === C_PLUS) {
    negative = c === C_MINUS;
    c = ch(s, ++j, b);
  }
  let mantissa = 0;
  let count = 0;
  let decimals = 0;
  let dot = false;
  for (;;) {
    if (c >= C_0 && c <= C_9) {
      mantissa = mantissa * 10 + (c - C_0);
      count++;
      if (dot) decimals++;
    } else if (c === C_DOT && !dot) {
      dot = true;
    } else break;
    c = ch(s, ++j, b);
  }
  if ((c === C_COMMA || c === -1) && count > 0 && count <= 15) {
    const v = decimals === 0 ? mantissa : mantissa / POW10[decimals];
    rowValue[role] = negative ? -v : v;
    rowBlank[role] = 0;
    return j;
  }
  // Anything unusual (blanks, exponents, words): the general reading of the trimmed cell.
  const e = commaIn(s, j, b);
  let fb = e;
  while (fb > start && isWs(s.charCodeAt(fb - 1))) fb--;
  rowBlank[role] = fb === start ? 1 : 0;
  rowValue[role] = numberIn(s, start, fb);
  return e;
}

/** Fills rowValue and rowBlank from the unquoted line s[a, b), columns by `roleOf`. */
function readRow(s: string, a: number, b: number, roleOf: Int8Array, zone: string): void {
  for (let k = 0; k < 6; k++) rowBlank[k] = 1;
  rowValue[0] = NaN;
  rowValue[5] = 0;
  let col = 0;
  let i = a;
  for (;;) {
    const role = col < roleOf.length ? roleOf[col] : -1;
    let e: number;
    if (role >= 1) {
      e = numberCell(s, i, b, role);
    } else {
      e = commaIn(s, i, b);
      if (role === 0) {
        let fa = i;
        let fb = e;
        while (fa < fb && isWs(s.charCodeAt(fa))) fa++;
        while (fb > fa && isWs(s.charCodeAt(fb - 1))) fb--;
        rowBlank[0] = fa === fb ? 1 : 0;
        rowValue[0] = timestampIn(s, fa, fb, zone);
      }
    }
    if (e >= b) break;
    i = e + 1;
    col++;
  }
}

const NO_VOLUME_NOTE = 'No volume column found; volume set to 0.';
const NOTHING_PARSED = 'No valid rows parsed.';

/**
 * What to tell the user when a file gave no bars: its first problem and how many more there
 * were, so that a file whose every row was refused does not read like one bad row.
 */
export function csvRefusalText(warnings: readonly string[]): string {
  const problems = warnings.filter((w) => w !== NO_VOLUME_NOTE && w !== NOTHING_PARSED);
  if (problems.length === 0) return warnings.includes(NOTHING_PARSED) ? NOTHING_PARSED : 'No rows parsed.';
  const first = problems[0].startsWith('Row ') ? `${NOTHING_PARSED} ${problems[0]}` : problems[0];
  const more = problems.length - 1;
  return more === 0 ? first : `${first} (${more} more ${more === 1 ? 'warning' : 'warnings'})`;
}

/** Bars, warnings and the column mapping of a CSV text. Never throws. */
export interface CsvParseOptions {
  zone?: CsvZone;
  /** Told the share of the text read so far (0 to 1), about every megabyte. */
  onProgress?: (fraction: number) => void;
}

export function parseCsvBars(text: string, options: CsvParseOptions = {}): CsvParseResult {
  try {
    return parse(String(text ?? ''), options.zone ?? 'local', options.onProgress);
  } catch (e) {
    // Nothing above is expected to throw; a surprise still must not take the import down.
    return {
      bars: [],
      warnings: [`Could not read the CSV: ${e instanceof Error ? e.message : String(e)}`],
      mapping: {},
    };
  } finally {
    // The file may be large: nothing here keeps it alive once read.
    commaText = null;
  }
}

/** Reading state of one file: the header's mapping, then one call per data line. */
class CsvReader {
  readonly bars: Bar[] = [];
  readonly warnings: string[] = [];
  mapping: CsvMapping = {};
  private readonly cursor = new FieldCursor();
  private header: string[] | null = null;
  /** Decided by the first data row: date and time of day sit in separate columns. */
  split: boolean | null = null;
  /** The required columns are missing; the file yields nothing. */
  failed = false;
  /** The role (0 time, 1-4 open to close, 5 volume) read from each column, -1 for none. */
  roleOf = new Int8Array(0);
  private cols = [0, 0, 0, 0];
  private timeCol = -1;
  private volumeCol = -1;
  hasVolume = false;
  private dateCol = -1;
  private timeOfDayCol = -1;

  constructor(
    private readonly text: string,
    private readonly zone: string,
  ) {}

  /** One kept line s[a, b); answers false when reading must stop. */
  line(a: number, b: number, quoted: boolean, lineNo: number): boolean {
    if (this.header === null) {
      this.readHeader(splitQuoted(this.text.slice(a, b)).map((f) => f.toLowerCase()));
      return true;
    }
    if (this.split === false && !quoted) {
      readRow(this.text, a, b, this.roleOf, this.zone);
    } else {
      const cursor = this.cursor;
      if (quoted) cursor.fill(splitQuoted(this.text.slice(a, b)));
      else cursor.scan(this.text, a, b);
      if (this.split === null && !this.decide()) return false;
      this.readCursor();
    }
    const reason = rowProblem(this.hasVolume);
    if (reason !== null) this.warnings.push(`Row ${lineNo} skipped (${reason}).`);
    else this.bars.push(barOfRow());
    return true;
  }

  private readHeader(names: string[]): void {
    this.header = names;
    for (const role of ROLES) {
      const col = names.findIndex((name) => ALIASES[role].includes(name));
      if (col >= 0) this.mapping[role] = col;
    }
    this.dateCol = names.indexOf('date');
    this.timeOfDayCol = names.indexOf('time');
  }

  /** Fixes the mapping from the header and the first data row; false when columns are missing. */
  private decide(): boolean {
    const m = this.mapping;
    const { dateCol, timeOfDayCol } = this;
    this.split =
      dateCol >= 0 && timeOfDayCol >= 0 && dateCol !== timeOfDayCol && this.cursor.isTimeOfDay(timeOfDayCol);
    if (this.split) {
      m.time = dateCol;
      m.timeOfDay = timeOfDayCol;
    }
    const missing = ROLES.filter((r) => r !== 'volume' && m[r] === undefined);
    if (missing.length > 0) {
      this.failed = true;
      this.warnings.push(`Missing required column(s): ${missing.join(', ')}.`);
      return false;
    }
    if (m.volume === undefined) this.warnings.push(NO_VOLUME_NOTE);
    this.cols = [m.open!, m.high!, m.low!, m.close!];
    this.timeCol = m.time!;
    this.volumeCol = m.volume ?? -1;
    this.hasVolume = this.volumeCol >= 0;
    const roleOf = new Int8Array(this.header!.length).fill(-1);
    if (!this.split) roleOf[this.timeCol] = 0;
    for (let k = 0; k < 4; k++) roleOf[this.cols[k]] = k + 1;
    if (this.hasVolume) roleOf[this.volumeCol] = 5;
    this.roleOf = roleOf;
    return true;
  }

  /**
   * The timestamp rule over date cell, a blank and time cell. The usual date forms are read
   * in place (with the time the test already read, which is what the rule would read after
   * the blank); anything else is joined into one text first.
   */
  private splitTimestamp(): number {
    const cursor = this.cursor;
    const dateCol = this.dateCol;
    const timeCol = this.timeOfDayCol;
    if (cursor.empty(dateCol) || !cursor.isTimeOfDay(timeCol)) return NaN;
    const s = cursor.src[dateCol];
    const a = cursor.start[dateCol];
    const b = cursor.end[dateCol];
    if ((wholeYmd(s, a, b) || (b - a === 8 && compactYmd(s, a, b))) && validDate())
      return wallToInstant(yy, mo, dd, hh, mi, ss, this.zone);
    if (
      wholeMdy(s, a, b) &&
      validDate() &&
      timeAt(cursor.src[timeCol], cursor.start[timeCol], cursor.end[timeCol], false)
    )
      return wallToInstant(yy, mo, dd, hh, mi, ss, this.zone);
    const stamp = `${cursor.text(dateCol)} ${cursor.text(timeCol)}`;
    return timestampIn(stamp, 0, stamp.length, this.zone);
  }

  /** The row in the cursor into rowValue and rowBlank. */
  private readCursor(): void {
    const cursor = this.cursor;
    if (this.split) {
      rowValue[0] = this.splitTimestamp();
    } else {
      rowValue[0] = cursor.timestamp(this.timeCol, this.zone);
    }
    for (let k = 0; k < 4; k++) {
      rowBlank[k + 1] = cursor.empty(this.cols[k]) ? 1 : 0;
      rowValue[k + 1] = cursor.number(this.cols[k]);
    }
    rowValue[5] = this.hasVolume ? cursor.number(this.volumeCol) : 0;
  }
}

function barOfRow(): Bar {
  return {
    time: rowValue[0],
    open: rowValue[1],
    high: rowValue[2],
    low: rowValue[3],
    close: rowValue[4],
    volume: rowValue[5],
  };
}

// Most files are plain ASCII. Their lines are encoded a chunk at a time into bytes and read
// from there: a typed array is read far faster than a string, and a chunk of whole lines keeps
// byte and text positions equal. A row the byte reader cannot take whole (quotes, blanks,
// unusual numbers, a problem to report) is read again by the general path above.
const CHUNK = 1 << 16;
const FAST_MISS_RUN = 64;
// One byte more for the line feed placed after every chunk, so that no read needs a bounds test.
const chunkBytes = new Uint8Array(CHUNK + 1);
const chunkTarget = chunkBytes.subarray(0, CHUNK);
let encoder: TextEncoder | null | undefined;

/** Encodes text[start, end) into chunkBytes; false when it is not all ASCII or cannot be encoded. */
function encodeChunk(text: string, start: number, end: number): boolean {
  if (encoder === undefined) {
    encoder =
      typeof TextEncoder === 'function' && typeof TextEncoder.prototype.encodeInto === 'function'
        ? new TextEncoder()
        : null;
  }
  if (encoder === null) return false;
  try {
    const r = encoder.encodeInto(text.slice(start, end), chunkTarget);
    chunkBytes[end - start] = C_LF;
    return r.read === end - start && r.written === end - start;
  } catch {
    encoder = null;
    return false;
  }
}

// A price that is not a small integer is its own heap object, and a bar holds four of them.
// Prices repeat all through a file (the open is mostly the last close), so each value is
// kept once in a table whose arrays hold tagged values, and bars share it: a third of
// the memory a bar costs, which the collector would otherwise copy on. Zero is never
// shared, because -0 must stay -0.
const PRICE_SLOTS_MASK = 8191;
const priceBox: (number | null)[] = new Array<number | null>(PRICE_SLOTS_MASK + 1).fill(null);
// What each slot holds: digits as one integer (-1 for none), decimals·2 + sign, the value.
const priceMantissa = new Float64Array(PRICE_SLOTS_MASK + 1).fill(-1);
const priceKind = new Int8Array(PRICE_SLOTS_MASK + 1);
const priceValue = new Float64Array(PRICE_SLOTS_MASK + 1);
const rowBoxed: (number | null)[] = [null, null, null, null, null, null];

function barOfFastRow(): Bar {
  return {
    time: rowValue[0],
    open: rowBoxed[1] as number,
    high: rowBoxed[2] as number,
    low: rowBoxed[3] as number,
    close: rowBoxed[4] as number,
    volume: rowBoxed[5] as number,
  };
}

const isByteWs = (c: number) => c === C_SPACE || (c >= 9 && c <= 13);

/**
 * Reads the row starting at byte p of u[0, n) (text position base + p; u[n] is a line feed)
 * into rowValue and rowBoxed; answers the index of the line feed (or n) ending it, or -1
 * when the general path must read the line.
 */
function fastRow(
  u: Uint8Array,
  p: number,
  n: number,
  roleOf: Int8Array,
  hasVolume: boolean,
  text: string,
  base: number,
  zone: string,
): number {
  const last = roleOf.length - 1;
  rowValue[5] = 0;
  rowBoxed[5] = 0;
  let i = p;
  let c: number;
  for (let col = 0; ; col++) {
    const role = roleOf[col];
    if (role > 0) {
      c = u[i];
      let negative = false;
      if (c === C_MINUS || c === C_PLUS) {
        negative = c === C_MINUS;
        c = u[++i];
      }
      let mantissa = 0;
      const start = i;
      // One unsigned test per byte: a byte minus "0" is a digit when it lies in 0..9.
      let d = c - C_0;
      while (d >>> 0 <= 9) {
        mantissa = mantissa * 10 + d;
        d = u[++i] - C_0;
      }
      let count = i - start;
      let decimals = 0;
      if (d === C_DOT - C_0) {
        const from = ++i;
        d = u[i] - C_0;
        while (d >>> 0 <= 9) {
          mantissa = mantissa * 10 + d;
          d = u[++i] - C_0;
        }
        decimals = i - from;
        count += decimals;
      }
      c = d + C_0;
      if (count === 0 || count > 15) return -1;
      // The value is a function of digits, decimals and sign: a price seen before is
      // taken from the table, skipping the division as well as the allocation.
      const kind = decimals * 2 + (negative ? 1 : 0);
      const key = mantissa & PRICE_SLOTS_MASK;
      if (decimals === 0 && mantissa < 0x40000000) {
        // A whole number of this size is stored inside the bar itself: nothing to share.
        const v = negative ? -mantissa : mantissa;
        rowValue[role] = v;
        rowBoxed[role] = v;
      } else if (priceMantissa[key] === mantissa && priceKind[key] === kind) {
        rowValue[role] = priceValue[key];
        rowBoxed[role] = priceBox[key];
      } else {
        // An integer below 2^53 over an exact power of ten rounds exactly as Number() does.
        const x = decimals === 0 ? mantissa : mantissa / POW10[decimals];
        const v = negative ? -x : x;
        rowValue[role] = v;
        if (mantissa === 0) {
          rowBoxed[role] = v;
        } else {
          priceMantissa[key] = mantissa;
          priceKind[key] = kind;
          priceValue[key] = v;
          priceBox[key] = v;
          rowBoxed[role] = priceBox[key];
        }
      }
    } else if (role === 0) {
      const e = fixedTimeBytes(u, i, n, zone);
      if (e >= 0) {
        i = e;
        c = u[i];
      } else {
        // Any other time form: the general rule over the trimmed cell, in place.
        let e2 = i;
        c = u[e2];
        while (c !== C_COMMA && c !== C_LF) {
          if (c === C_QUOTE) return -1;
          c = u[++e2];
        }
        // A line that ends here while cells remain is the general path's to report; reading
        // its time twice would double the cost of every such row.
        if (c !== C_COMMA && col !== last) return -1;
        let fa = i;
        let fb = e2;
        while (fa < fb && isByteWs(u[fa])) fa++;
        while (fb > fa && isByteWs(u[fb - 1])) fb--;
        if (fa === fb) return -1;
        rowValue[0] = timestampIn(text, base + fa, base + fb, zone);
        i = e2;
      }
    } else {
      // A column no role reads: only its end matters.
      c = u[i];
      while (c !== C_LF && (c !== C_COMMA || col === last)) {
        if (c === C_QUOTE) return -1;
        c = u[++i];
      }
    }
    if (col === last) {
      if (c === C_CR) c = u[++i];
      if (c !== C_LF) return -1;
      break;
    }
    if (c !== C_COMMA) return -1;
    i++;
  }
  if (!readableTime(rowValue[0]) || rowValue[3] > rowValue[2] || (hasVolume && rowValue[5] < 0)) return -1;
  return i;
}

const byteDigit = (u: Uint8Array, i: number) => u[i] - C_0;
/** For a byte minus "0": anything outside 0..9, below zero included. */
const notDigit = (d: number) => d >>> 0 > 9;

/**
 * "YYYY-MM-DD HH:MM" with optional ":SS" at byte i (as `fixedLayout` reads it) into rowValue[0];
 * answers the byte after it, or -1 when the cell is not in that layout.
 */
function fixedTimeBytes(u: Uint8Array, i: number, n: number, zone: string): number {
  if (i + 16 > n) return -1;
  const sep1 = u[i + 4];
  const sep2 = u[i + 7];
  const gap = u[i + 10];
  if (
    (sep1 !== C_MINUS && sep1 !== C_SLASH) ||
    (sep2 !== C_MINUS && sep2 !== C_SLASH) ||
    (gap !== C_SPACE && gap !== C_T) ||
    u[i + 13] !== C_COLON
  )
    return -1;
  let end = i + 16;
  let c = u[end];
  let second = 0;
  if (c === C_COLON) {
    if (i + 19 > n) return -1;
    const s1 = byteDigit(u, i + 17);
    const s2 = byteDigit(u, i + 18);
    if (notDigit(s1) || notDigit(s2)) return -1;
    second = s1 * 10 + s2;
    end = i + 19;
    c = u[end];
  }
  if (c !== C_COMMA && c !== C_LF && c !== C_CR) return -1;
  const d0 = byteDigit(u, i);
  const d1 = byteDigit(u, i + 1);
  const d2 = byteDigit(u, i + 2);
  const d3 = byteDigit(u, i + 3);
  const m0 = byteDigit(u, i + 5);
  const m1 = byteDigit(u, i + 6);
  const a0 = byteDigit(u, i + 8);
  const a1 = byteDigit(u, i + 9);
  const h0 = byteDigit(u, i + 11);
  const h1 = byteDigit(u, i + 12);
  const n0 = byteDigit(u, i + 14);
  const n1 = byteDigit(u, i + 15);
  if (
    notDigit(d0) ||
    notDigit(d1) ||
    notDigit(d2) ||
    notDigit(d3) ||
    notDigit(m0) ||
    notDigit(m1) ||
    notDigit(a0) ||
    notDigit(a1) ||
    notDigit(h0) ||
    notDigit(h1) ||
    notDigit(n0) ||
    notDigit(n1)
  )
    return -1;
  yy = d0 * 1000 + d1 * 100 + d2 * 10 + d3;
  mo = m0 * 10 + m1;
  dd = a0 * 10 + a1;
  hh = h0 * 10 + h1;
  mi = n0 * 10 + n1;
  ss = second;
  if (!validDate() || hh > 23 || mi > 59 || ss > 59) return -1;
  rowValue[0] = wallToInstant(yy, mo, dd, hh, mi, ss, zone);
  return end;
}

const PROGRESS_CHARS = 1 << 20;

function parse(text: string, zone: string, onProgress?: (fraction: number) => void): CsvParseResult {
  // The computer's zone may have changed since the last file.
  memoLocalBucket = NaN;
  commaText = null;
  const reader = new CsvReader(text, zone);
  const len = text.length;
  let pos = 0;
  let nextQuote = text.indexOf('"');
  let lineNo = 0;
  // Text positions [chunkStart, chunkEnd) are in chunkBytes when chunkOk.
  let chunkStart = 0;
  let chunkEnd = 0;
  let chunkOk = false;
  const bars = reader.bars;
  // Lines the byte reader keeps failing on (a file of refused rows) are mostly left to the
  // general path, which reads them anyway; a line now and then still tries the fast one.
  let fastMisses = 0;
  let nextReport = onProgress ? PROGRESS_CHARS : Infinity;
  while (pos <= len) {
    if (pos >= nextReport) {
      onProgress!(pos / len);
      nextReport = pos + PROGRESS_CHARS;
    }
    if (reader.split === false) {
      if (pos >= chunkEnd) {
        chunkStart = pos;
        chunkEnd = text.lastIndexOf('\n', Math.min(pos + CHUNK, len) - 1) + 1;
        if (pos + CHUNK >= len) chunkEnd = len;
        chunkOk = chunkEnd > pos && encodeChunk(text, pos, chunkEnd);
        if (chunkEnd <= pos) {
          // A line longer than a chunk: the general path reads it.
          const nl = text.indexOf('\n', pos);
          chunkEnd = nl < 0 ? len + 1 : nl + 1;
        }
      }
      if (chunkOk && (fastMisses < FAST_MISS_RUN || (fastMisses & (FAST_MISS_RUN - 1)) === 0)) {
        const end = fastRow(
          chunkBytes,
          pos - chunkStart,
          chunkEnd - chunkStart,
          reader.roleOf,
          reader.hasVolume,
          text,
          chunkStart,
          zone,
        );
        if (end >= 0) {
          fastMisses = 0;
          lineNo++;
          bars.push(barOfFastRow());
          pos = chunkStart + end + 1;
          continue;
        }
      }
      fastMisses++;
    }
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
    if (!reader.line(a, b, nextQuote >= 0 && nextQuote < b, lineNo)) break;
  }

  const { warnings, mapping } = reader;
  if (reader.failed) return { bars: [], warnings, mapping };
  if (reader.split === null) return { bars: [], warnings: ['CSV has no data rows.'], mapping: {} };
  const read = reader.bars.length;
  const unique = lastPerTime(reader.bars);
  const replaced = read - unique.length;
  if (replaced > 0) {
    warnings.push(
      `${replaced} duplicate ${replaced === 1 ? 'timestamp' : 'timestamps'}: the last row for each was kept.`,
    );
  }
  if (unique.length === 0) warnings.push(NOTHING_PARSED);
  return { bars: unique, warnings, mapping };
}

/** The first failing test of a read row, in the order the warnings promise, or null. */
function rowProblem(hasVolume: boolean): string | null {
  if (!readableTime(rowValue[0])) return 'unreadable timestamp';
  if (rowBlank[1] || rowBlank[2] || rowBlank[3] || rowBlank[4]) return 'blank price';
  if (
    Number.isNaN(rowValue[1]) ||
    Number.isNaN(rowValue[2]) ||
    Number.isNaN(rowValue[3]) ||
    Number.isNaN(rowValue[4])
  )
    return 'unreadable price';
  if (rowValue[3] > rowValue[2]) return 'low above high';
  if (hasVolume) {
    if (Number.isNaN(rowValue[5])) return 'unreadable volume';
    if (rowValue[5] < 0) return 'negative volume';
  }
  return null;
}

/** Sorted by time with one bar per time, the row that came last winning. */
function lastPerTime(bars: Bar[]): Bar[] {
  const n = bars.length;
  let ascending = true;
  let descending = true;
  let sortedUpTo = n;
  for (let i = 1; i < n && (ascending || descending); i++) {
    const d = bars[i].time - bars[i - 1].time;
    if (d <= 0 && ascending) {
      ascending = false;
      sortedUpTo = i;
    }
    if (d >= 0) descending = false;
  }
  if (ascending) return bars;
  // Newest-first exports are common; without equal times the reversal is the sorted order.
  if (descending) return bars.reverse();
  // Bars before the first the sort moved stay strictly ascending: only the one just
  // before it can share a time with a later bar.
  const moved = sortStable(bars, sortedUpTo);
  // Dropped in place: a second array of a million bars costs more than the sort.
  let kept = Math.max(0, moved - 1);
  for (let i = kept; i < n; i++) {
    if (i + 1 < n && bars[i + 1].time === bars[i].time) continue;
    bars[kept++] = bars[i];
  }
  bars.length = kept;
  return bars;
}

/**
 * Stable sort by time of bars whose first `sortedUpTo` are in order. A file is mostly in
 * order (a repeated hour at a clock change, a few late rows), so insertion moves little;
 * once it has moved too much, the general sort takes over. Answers the first position
 * whose bar may have changed.
 */
function sortStable(bars: Bar[], sortedUpTo: number): number {
  let budget = 64 * bars.length + 1024;
  let first = sortedUpTo;
  for (let i = sortedUpTo; i < bars.length; i++) {
    const bar = bars[i];
    const t = bar.time;
    let j = i - 1;
    while (j >= 0 && bars[j].time > t) {
      bars[j + 1] = bars[j];
      j--;
      budget--;
    }
    bars[j + 1] = bar;
    if (j + 1 < first) first = j + 1;
    if (budget < 0) {
      bars.sort((x, y) => x.time - y.time);
      return 0;
    }
  }
  return first;
}
