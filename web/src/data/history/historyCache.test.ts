import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import BetterSqlite3 from 'better-sqlite3';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BindValue } from '../../native/plugins/sql';
import type { Bar } from '../../zevirov/types';
import {
  historyCacheOver,
  journalMode,
  openHistoryCache,
  resetHistoryCache,
  type DaySummary,
  type HistoryCache,
  type PurgeScope,
  type SqlConnection,
  type VapRow,
  barsFromColumns,
  unpackVapDay,
} from './historyCache';
import { HISTORY_MIGRATIONS, NodeSqlDatabase } from './testSqlite';

const MIN = 60_000;
const DAY = 86_400_000;
const T0 = Date.UTC(2026, 5, 15, 13, 30); // Monday 2026-06-15, 09:30 New York

function bar(time: number, close = 5300, volume = 10): Bar {
  return { time, open: close - 1, high: close + 1, low: close - 2, close, volume };
}

let dir: string;
let db: NodeSqlDatabase;
let cache: HistoryCache;

beforeEach(() => {
  dir = mkdtempSync(join(tmpdir(), 'history-cache-'));
  db = NodeSqlDatabase.load(join(dir, 'history.db'));
  cache = historyCacheOver(db);
});

afterEach(async () => {
  await db.close().catch(() => undefined);
  rmSync(dir, { recursive: true, force: true });
  vi.restoreAllMocks();
  resetHistoryCache();
});

describe('bars', () => {
  it('writes in chunks of 100 rows and reads back every day in time order, times inclusive', async () => {
    const batch = vi.spyOn(db, 'batch');
    // Two UTC days, written out of order.
    const bars = [
      ...Array.from({ length: 130 }, (_, i) => bar(T0 + DAY + i * MIN)),
      ...Array.from({ length: 120 }, (_, i) => bar(T0 + i * MIN)),
    ];
    await cache.upsertBars('ES:202609', '1m', bars);

    // One transaction of three statements.
    expect(batch).toHaveBeenCalledTimes(1);
    const statements = batch.mock.calls[0][0];
    expect(statements).toHaveLength(3);
    const { query: text, values } = statements[2];
    expect(text).toBe(
      'INSERT OR REPLACE INTO bars (contract, tf, t, o, h, l, c, v) VALUES ' +
        Array.from(
          { length: 50 },
          (_, r) => `(${Array.from({ length: 8 }, (_, k) => `$${r * 8 + k + 1}`).join(', ')})`,
        ).join(', '),
    );
    expect(values).toHaveLength(400);
    expect(statements[0].values).toHaveLength(800);

    const all = await cache.getBars('ES:202609', '1m', T0, T0 + DAY + 129 * MIN);
    expect(all).toHaveLength(250);
    expect(all.every((b, i) => i === 0 || b.time > all[i - 1].time)).toBe(true);
    expect(all[0]).toEqual(bar(T0));
    expect(await cache.getBars('ES:202609', '1m', T0 + MIN, T0 + 2 * MIN)).toEqual([
      bar(T0 + MIN),
      bar(T0 + 2 * MIN),
    ]);
    expect(await cache.getBars('ES:202609', '1d', T0, T0 + DAY)).toEqual([]);
  });

  it('writes nothing for an empty list, and a second write of a bar replaces the first', async () => {
    const batch = vi.spyOn(db, 'batch');
    await cache.upsertBars('ES:202609', '1m', []);
    expect(batch).not.toHaveBeenCalled();
    await cache.upsertBars('ES:202609', '1m', [bar(T0, 5300, 10)]);
    await cache.upsertBars('ES:202609', '1m', [bar(T0, 5310.25, 42)]);
    expect(await cache.getBars('ES:202609', '1m', T0, T0)).toEqual([bar(T0, 5310.25, 42)]);
  });

  it('skips a record with a corrupt stored field and loads the rest of its day', async () => {
    await cache.upsertBars(
      'ES:202609',
      '1m',
      [0, 1, 2, 3].map((i) => bar(T0 + i * MIN)),
    );
    db.raw.prepare("UPDATE bars SET o = 'abc' WHERE t = ?").run(T0 + MIN);
    db.raw.prepare("UPDATE bars SET v = '' WHERE t = ?").run(T0 + 2 * MIN);
    const read = await cache.getBars('ES:202609', '1m', T0, T0 + DAY);
    expect(read.map((b) => b.time)).toEqual([T0, T0 + 3 * MIN]);
  });

  it('reads every stored number back as it was written', async () => {
    const values = [
      5300.25, -3, 0.0000065, 1234, 5, 0.5, -0.5, 1.5e20, 6.02e-7, 123456789012345680, 0.1,
      0.30000000000000004, 99999999999999.9, 7729.999999999999,
    ];
    const bars = values.map((x, i) => ({
      time: 1781481600000 + i * MIN,
      open: x,
      high: x,
      low: x,
      close: x,
      volume: x,
    }));
    await cache.upsertBars('ES:202609', '1m', bars);
    expect(await cache.getBars('ES:202609', '1m', 0, 2e12)).toEqual(bars);
  });

  it.each([
    ['a blob', "x'3132'"],
    ['an infinity', '9e999'],
    ['a negative infinity', '-9e999'],
  ])('skips a record holding %s where a number belongs and keeps the rest', async (_, stored) => {
    await cache.upsertBars(
      'ES:202609',
      '1m',
      [0, 1, 2].map((i) => bar(T0 + i * MIN)),
    );
    db.raw.prepare(`UPDATE bars SET c = ${stored} WHERE t = ?`).run(T0 + MIN);
    expect(await cache.getBars('ES:202609', '1m', 0, T0 + DAY)).toEqual([bar(T0), bar(T0 + 2 * MIN)]);
  });

  it('takes the read again without corrupt records when a column does not read as JSON', async () => {
    // Older SQLite writes an infinity as the bare word "Inf", which no JSON reader takes.
    await cache.upsertBars(
      'ES:202609',
      '1m',
      [0, 1, 2].map((i) => bar(T0 + i * MIN)),
    );
    db.raw.prepare('UPDATE bars SET h = 9e999 WHERE t = ?').run(T0 + MIN);
    const queries: string[] = [];
    const older: SqlConnection = {
      select: async <Row>(query: string, values?: readonly BindValue[]) => {
        queries.push(query);
        const rows = await db.select<Record<string, unknown>>(query, values);
        return rows.map((r) =>
          Object.fromEntries(Object.entries(r).map(([k, v]) => [k, String(v).replace(/9\.0e\+999/g, 'Inf')])),
        ) as Row[];
      },
      execute: (q, v) => db.execute(q, v),
      batch: (s) => db.batch(s),
    };
    expect(await historyCacheOver(older).getBars('ES:202609', '1m', T0, T0 + DAY)).toEqual([
      bar(T0),
      bar(T0 + 2 * MIN),
    ]);
    expect(queries).toHaveLength(2);
    expect(barsFromColumns({ t: '[1]', o: '[Inf]', h: '[1]', l: '[1]', c: '[1]', v: '[1]' })).toBeNull();
    expect(
      barsFromColumns({ t: '[2,1]', o: '[2,1]', h: '[2,1]', l: '[2,1]', c: '[2,1]', v: '[2,"x"]' }),
    ).toEqual([{ time: 2, open: 2, high: 2, low: 2, close: 2, volume: 2 }]);
  });

  it('reads bars with one columns read where the connection has it, never through JSON text', async () => {
    await cache.upsertBars('ES:202609', '1m', [bar(T0), bar(T0 + MIN)]);
    const columns = vi.spyOn(db, 'selectColumns');
    const select = vi.spyOn(db, 'select');
    expect(await cache.getBars('ES:202609', '1m', T0, T0 + DAY)).toEqual([bar(T0), bar(T0 + MIN)]);
    expect(columns).toHaveBeenCalledTimes(1);
    expect(select).not.toHaveBeenCalled();
  });

  it('reads a long span in pieces that together hold every bar of it once, in time order', async () => {
    // A bar every 7 hours for 60 days: pieces meet at times that are, and are not, bar times.
    const bars = Array.from({ length: 206 }, (_, i) => bar(T0 + i * 7 * 3_600_000, 5300 + i));
    await cache.upsertBars('ES:202609', '1m', bars);
    await cache.upsertBars('NQ:202609', '1m', [bar(T0 + MIN)]);
    const first = bars[0].time;
    const last = bars[bars.length - 1].time;
    const columns = vi.spyOn(db, 'selectColumns');
    for (const [from, to] of [
      [first, last],
      [first - 30 * DAY, last + 30 * DAY],
      [first + 1, last - 1],
      [0, Number.MAX_SAFE_INTEGER],
      [first + 3 * DAY + 1, first + 20 * DAY],
    ]) {
      columns.mockClear();
      expect(await cache.getBars('ES:202609', '1m', from, to)).toEqual(
        bars.filter((b) => b.time >= from && b.time <= to),
      );
      expect(columns.mock.calls.length).toBeGreaterThan(2);
    }
    expect(await cache.getBars('ES:202609', '1m', last + 1, last + 30 * DAY)).toEqual([]);
    expect(await cache.getBars('ES:202609', '5m', 0, Number.MAX_SAFE_INTEGER)).toEqual([]);
  });

  it.each([
    ['DELETE FROM bars', 'A columns read takes only a statement that reads rows.'],
    ["UPDATE meta SET v = 'c' RETURNING length(v)", 'A columns read takes only a statement that reads rows.'],
    ['BEGIN', 'A columns read takes only a statement that reads rows.'],
    ['PRAGMA user_version = 5', 'A columns read takes only a statement that reads rows.'],
    ['SELECT 1; DELETE FROM bars', 'A columns read takes one statement; the query holds more.'],
    ['  ', 'The query holds no statement.'],
  ])('the stand-in refuses the columns read %j as the plugin does', async (query, error) => {
    await cache.upsertBars('ES:202609', '1m', [bar(T0)]);
    await expect(db.selectColumns(query)).rejects.toThrow(error);
    expect(await cache.getBars('ES:202609', '1m', T0, T0)).toEqual([bar(T0)]);
    expect(db.raw.pragma('user_version', { simple: true })).toBe(0);
  });

  it('binds values rather than splicing them, so quotes in a key are only text', async () => {
    const key = "ES:202609'); DROP TABLE bars; --";
    await cache.upsertBars(key, '1m', [bar(T0)]);
    expect(await cache.getBars(key, '1m', T0, T0)).toEqual([bar(T0)]);
    await cache.setMeta("k'", "v'");
    expect(await cache.getMeta("k'")).toBe("v'");
  });
});

describe('volume at price', () => {
  const row = (t: number, p: number, v: number, bv = 0, av = 0): VapRow => ({ t, p, v, bv, av });

  it('round-trips rows sorted by minute, then tick index', async () => {
    const rows = [row(T0 + MIN, 21200, 3, 2, 1), row(T0, 21201, 5, 5, 0), row(T0, 21199, 7, 3, 4)];
    const batch = vi.spyOn(db, 'batch');
    await cache.upsertVap('ES:202609', [
      ...rows,
      ...Array.from({ length: 200 }, (_, i) => row(T0 + DAY, i, 1, 1, 0)),
    ]);
    expect(batch.mock.calls.map(([statements]) => statements.length)).toEqual([3]);
    expect(await cache.getVap('ES:202609', T0, T0 + MIN)).toEqual([rows[2], rows[1], rows[0]]);
    expect(await cache.getVap('ES:202609', T0, T0 + 2 * DAY)).toHaveLength(203);
  });

  it('reads bv = av = 0 for rows written before the aggressor columns existed', async () => {
    const file = join(dir, 'old.db');
    const old = NodeSqlDatabase.load(file, { migrations: HISTORY_MIGRATIONS.filter((m) => m.version < 4) });
    old.raw.prepare('INSERT INTO vap (contract, t, p, v) VALUES (?, ?, ?, ?)').run('ES:202609', T0, 21200, 9);
    await old.close();
    const upgraded = NodeSqlDatabase.load(file);
    expect(await historyCacheOver(upgraded).getVap('ES:202609', T0, T0)).toEqual([row(T0, 21200, 9)]);
    await upgraded.close();
    // Loading again applies nothing (the ALTERs of version 4 would fail if repeated).
    await NodeSqlDatabase.load(file).close();
  });

  it.each([
    ['1,2,3', [{ t: 1, p: 2, v: 3, bv: 0, av: 0 }]],
    ['1,2,3,4,5', [{ t: 1, p: 2, v: 3, bv: 4, av: 5 }]],
    ['1,2,3,4', []],
    ['1,2,3,4,', []],
    ['1,2,3,4,5,6', []],
    ['1,x,3', []],
    ['1,2', []],
  ])('reads the packed record %j as %j', (record, rows) => {
    const out: VapRow[] = [];
    unpackVapDay(`${record};9,9,9,1,1`, out);
    expect(out).toEqual([...rows, { t: 9, p: 9, v: 9, bv: 1, av: 1 }]);
  });

  it('drops records whose volume split is unreadable and keeps the others of the day', async () => {
    await cache.upsertVap('ES:202609', [row(T0, 1, 1, 1, 0), row(T0, 2, 2, 1, 1), row(T0, 3, 3, 0, 3)]);
    db.raw.prepare("UPDATE vap SET bv = 'x' WHERE p = 2").run();
    db.raw.prepare("UPDATE vap SET v = 'NaN' WHERE p = 3").run();
    expect(await cache.getVap('ES:202609', T0, T0)).toEqual([row(T0, 1, 1, 1, 0)]);
  });
});

describe('writing whole days', () => {
  const summary = (day: string, barCount: number): DaySummary => ({
    contract: 'ES:202609',
    tf: '1m',
    day,
    barCount,
    volume: barCount * 10,
    firstT: T0,
    lastT: T0,
    complete: true,
  });

  it('stores a day whole or not at all when its write stops part-way', async () => {
    // The second day's summary statement fails (as a kill there would end it): its 250 bars,
    // written before it in 100-row statements, must not be left without it.
    let failOn: string | null = 'day_summary';
    let summaries = 0;
    const file = join(dir, 'days.db');
    const failing = NodeSqlDatabase.load(file, {
      beforeRun: (query) => {
        if (failOn && query.includes(failOn) && ++summaries === 2) throw new Error('disk I/O error');
      },
    });
    const days = historyCacheOver(failing);
    const dayOne = Array.from({ length: 120 }, (_, i) => bar(T0 + i * MIN));
    const dayTwo = Array.from({ length: 250 }, (_, i) => bar(T0 + DAY + i * MIN));
    const cells = [{ t: T0 + DAY, p: 21200, v: 3, bv: 2, av: 1 }];
    await expect(
      days.writeDays([
        { contract: 'ES:202609', tf: '1m', bars: dayOne, summary: summary('2026-06-15', 120) },
        { contract: 'ES:202609', tf: '1m', bars: dayTwo, vap: cells, summary: summary('2026-06-16', 250) },
      ]),
    ).rejects.toThrow(/disk I\/O error/);
    expect(await days.getBars('ES:202609', '1m', T0, T0 + 2 * DAY)).toEqual(dayOne);
    expect(await days.getVap('ES:202609', T0, T0 + 2 * DAY)).toEqual([]);
    expect((await days.getDaySummaries('ES:202609', '1m')).map((s) => s.day)).toEqual(['2026-06-15']);

    failOn = null;
    await days.writeDays([
      { contract: 'ES:202609', tf: '1m', bars: dayTwo, vap: cells, summary: summary('2026-06-16', 250) },
    ]);
    expect(await days.getBars('ES:202609', '1m', T0, T0 + 2 * DAY)).toHaveLength(370);
    expect(await days.getVap('ES:202609', T0, T0 + 2 * DAY)).toEqual(cells);
    await failing.close();
  });
});

describe('summaries, meta and day counts', () => {
  it('round-trips day summaries and counts only complete days per contract', async () => {
    const s = (contract: string, day: string, complete: boolean, tf = 'tick-1m') => ({
      contract,
      tf,
      day,
      barCount: 1380,
      volume: 1.5e6,
      firstT: T0,
      lastT: T0 + 1379 * MIN,
      complete,
    });
    await cache.upsertDaySummaries([
      s('NQ:202609', '2026-06-16', true),
      s('ES:202609', '2026-06-16', true),
      s('ES:202609', '2026-06-15', true),
      s('ES:202609', '2026-06-17', false),
      s('ES:202609', '2026-06-15', true, '1m'),
    ]);
    expect(await cache.getDaySummaries('ES:202609', 'tick-1m')).toEqual([
      s('ES:202609', '2026-06-15', true),
      s('ES:202609', '2026-06-16', true),
      s('ES:202609', '2026-06-17', false),
    ]);
    expect(await cache.dayCountsByContract('tick-1m')).toEqual([
      { contract: 'ES:202609', days: 2, firstDay: '2026-06-15', lastDay: '2026-06-16' },
      { contract: 'NQ:202609', days: 1, firstDay: '2026-06-16', lastDay: '2026-06-16' },
    ]);
    // A row written without `complete` holds 0.
    db.raw
      .prepare(
        'INSERT INTO day_summary (contract, tf, day, bar_count, volume, first_t, last_t) VALUES (?, ?, ?, 1, 1, 1, 1)',
      )
      .run('CL:202608', '1m', '2026-06-15');
    expect((await cache.getDaySummaries('CL:202608', '1m'))[0].complete).toBe(false);
  });

  it('reads none for a missing meta key and the last written value otherwise', async () => {
    expect(await cache.getMeta('tick_mode')).toBeNull();
    await cache.setMeta('tick_mode', 'databento');
    await cache.setMeta('tick_mode', 'rithmic');
    expect(await cache.getMeta('tick_mode')).toBe('rithmic');
  });
});

describe('purge and delete', () => {
  const OLD = Date.UTC(2026, 0, 5, 15); // trading day 2026-01-05
  const NEW = Date.UTC(2026, 5, 15, 15); // trading day 2026-06-15
  const KEEP = '2026-03-01';
  const CUTOFF = Date.UTC(2026, 1, 28, 21); // 16:00 New York the evening before KEEP

  const series = [
    ['ES:202603', 'tick-1m'],
    ['MES:202603', 'tick-1m'],
    ['ES:202603', 'grid-tick-1m'],
    ['ES:202603', '1m'],
    ['NQ:202603', '1m'],
    ['ES:CONT', 'cont-1d'],
    ['ES:202603', '1d'],
  ] as const;

  async function fill() {
    for (const [contract, tf] of series) {
      await cache.upsertBars(contract, tf, [bar(OLD), bar(NEW)]);
      await cache.upsertDaySummaries(
        [OLD, NEW].map((t) => ({
          contract,
          tf,
          day: new Date(t).toISOString().slice(0, 10),
          barCount: 1,
          volume: 10,
          firstT: t,
          lastT: t,
          complete: true,
        })),
      );
    }
    await cache.upsertVap('ES:202603', [
      { t: OLD, p: 1, v: 1, bv: 1, av: 0 },
      { t: NEW, p: 1, v: 1, bv: 1, av: 0 },
    ]);
    await cache.upsertVap('MES:202603', [{ t: OLD, p: 1, v: 1, bv: 1, av: 0 }]);
  }

  const remaining = () =>
    db.raw
      .prepare(
        "SELECT contract || ' ' || tf || ' ' || COUNT(*) AS r FROM bars GROUP BY contract, tf ORDER BY contract, tf",
      )
      .all()
      .map((r) => (r as { r: string }).r);

  it.each<[PurgeScope, string | null, { days: number; contracts: number }, string[], number]>([
    [
      'tick',
      null,
      { days: 2, contracts: 2 },
      [
        'ES:202603 1d 2',
        'ES:202603 1m 2',
        'ES:202603 grid-tick-1m 1',
        'ES:202603 tick-1m 1',
        'ES:CONT cont-1d 2',
        'MES:202603 tick-1m 1',
        'NQ:202603 1m 2',
      ],
      1,
    ],
    [
      // The root filter includes the colon, so MES is not taken for ES.
      'tick',
      'ES',
      { days: 1, contracts: 1 },
      [
        'ES:202603 1d 2',
        'ES:202603 1m 2',
        'ES:202603 grid-tick-1m 1',
        'ES:202603 tick-1m 1',
        'ES:CONT cont-1d 2',
        'MES:202603 tick-1m 2',
        'NQ:202603 1m 2',
      ],
      2,
    ],
    [
      'bars',
      null,
      { days: 2, contracts: 2 },
      [
        'ES:202603 1d 2',
        'ES:202603 1m 1',
        'ES:202603 grid-tick-1m 2',
        'ES:202603 tick-1m 2',
        'ES:CONT cont-1d 2',
        'MES:202603 tick-1m 2',
        'NQ:202603 1m 1',
      ],
      3,
    ],
    [
      'daily',
      'ES',
      { days: 2, contracts: 2 },
      [
        'ES:202603 1d 1',
        'ES:202603 1m 2',
        'ES:202603 grid-tick-1m 2',
        'ES:202603 tick-1m 2',
        'ES:CONT cont-1d 1',
        'MES:202603 tick-1m 2',
        'NQ:202603 1m 2',
      ],
      3,
    ],
  ])(
    '%s scope, root %s: previews and deletes only its own series',
    async (scope, root, preview, left, vapLeft) => {
      await fill();
      expect(await cache.purgePreview(KEEP, scope, root)).toEqual(preview);
      await cache.purgeBefore(KEEP, CUTOFF, scope, root);
      expect(remaining()).toEqual(left);
      expect(db.raw.prepare('SELECT COUNT(*) AS n FROM vap').get()).toEqual({ n: vapLeft });
      expect(await cache.purgePreview(KEEP, scope, root)).toEqual({ days: 0, contracts: 0 });
    },
  );

  it('narrows by the whole root: a root whose name starts the same way keeps its rows', async () => {
    for (const contract of ['ES:202603', 'ESX:202603']) {
      await cache.upsertBars(contract, 'tick-1m', [bar(OLD)]);
      await cache.upsertVap(contract, [{ t: OLD, p: 1, v: 1, bv: 1, av: 0 }]);
      const summary = {
        contract,
        tf: 'tick-1m',
        day: '2026-01-05',
        barCount: 1,
        volume: 1,
        firstT: OLD,
        lastT: OLD,
      };
      await cache.upsertDaySummaries([{ ...summary, complete: true }]);
    }
    expect(await cache.purgePreview(KEEP, 'tick', 'ES')).toEqual({ days: 1, contracts: 1 });
    await cache.purgeBefore(KEEP, CUTOFF, 'tick', 'ES');
    expect(remaining()).toEqual(['ESX:202603 tick-1m 1']);
    expect(await cache.getVap('ESX:202603', OLD, OLD)).toHaveLength(1);
    expect(await cache.dayCountsByContract('tick-1m')).toEqual([
      { contract: 'ESX:202603', days: 1, firstDay: '2026-01-05', lastDay: '2026-01-05' },
    ]);
  });

  it.each(["ES'", 'es', 'ES:', ''])('refuses the root %j', async (root) => {
    const message = `Not a ticker root: ${JSON.stringify(root)}`;
    await expect(cache.purgePreview(KEEP, 'tick', root)).rejects.toThrow(message);
    await expect(cache.purgeBefore(KEEP, CUTOFF, 'tick', root)).rejects.toThrow(message);
  });

  it('reports the clear done when VACUUM finds the database locked after the deletes committed', async () => {
    await fill();
    await db.close();
    const other = new BetterSqlite3(join(dir, 'history.db'));
    db = NodeSqlDatabase.load(join(dir, 'history.db'), {
      busyTimeoutMs: 20,
      // Another window starts its flush between the last delete and the VACUUM.
      beforeRun: (query) => {
        if (query === 'VACUUM') other.exec("BEGIN IMMEDIATE; INSERT INTO meta (k, v) VALUES ('flush', '1')");
      },
    });
    cache = historyCacheOver(db);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(cache.purgeBefore(KEEP, CUTOFF, 'bars')).resolves.toBeUndefined();
    expect(String(warn.mock.calls[0][0])).toMatch(/^\[history-cache\] VACUUM/);
    expect(String(warn.mock.calls[0][1])).toMatch(/database is locked/);
    other.exec('COMMIT');
    other.close();
    expect(remaining()).toContain('ES:202603 1m 1');
  });

  it('fails the purge when a delete fails', async () => {
    db.raw.exec('DROP TABLE vap');
    await expect(cache.purgeBefore(KEEP, CUTOFF, 'tick')).rejects.toThrow(/no such table: vap/);
  });

  it('deletes one series and its summaries only', async () => {
    await fill();
    await cache.deleteSeries('ES:202603', '1m');
    expect(remaining()).not.toContain('ES:202603 1m 2');
    expect(remaining()).toContain('NQ:202603 1m 2');
    expect(await cache.getDaySummaries('ES:202603', '1m')).toEqual([]);
    expect(await cache.getDaySummaries('ES:202603', 'tick-1m')).toHaveLength(2);
  });
});

describe('openHistoryCache', () => {
  it('is none outside the desktop shell', async () => {
    expect(await openHistoryCache()).toBeNull();
    expect(journalMode()).toBeNull();
  });

  it('shares one open between callers and records the WAL journal mode', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const load = vi.fn(async () => db);
    resetHistoryCache(load);
    const [a, b] = await Promise.all([openHistoryCache(), openHistoryCache()]);
    expect(a).not.toBeNull();
    expect(a).toBe(b);
    expect(await openHistoryCache()).toBe(a);
    expect(load).toHaveBeenCalledTimes(1);
    expect(journalMode()).toBe('wal');
    expect(log).toHaveBeenCalledWith('[history-cache] journal_mode: wal');
  });

  it('forgets a failed open so that the next caller tries again', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const load = vi
      .fn<() => Promise<SqlConnection>>()
      .mockRejectedValueOnce(new Error('disk I/O error'))
      .mockResolvedValue(db);
    resetHistoryCache(load);
    const [first, alsoFirst] = await Promise.all([openHistoryCache(), openHistoryCache()]);
    expect(first).toBeNull();
    expect(alsoFirst).toBeNull();
    expect(warn.mock.calls[0][0]).toBe('[history-cache] History cache unavailable, running live-only:');
    expect(await openHistoryCache()).not.toBeNull();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('warns about another journal mode and keeps the cache on when the pragma fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const memory = NodeSqlDatabase.load(':memory:');
    resetHistoryCache(async () => memory);
    expect(await openHistoryCache()).not.toBeNull();
    expect(journalMode()).toBe('memory');
    expect(warn).toHaveBeenCalledWith(
      '[history-cache] journal_mode:',
      'memory',
      '(expected wal; connect overlap will stay sequential)',
    );

    const refusing: SqlConnection = {
      select: (query, values) =>
        query.startsWith('PRAGMA')
          ? Promise.reject(new Error('not authorized'))
          : memory.select(query, values),
      execute: (query, values) => memory.execute(query, values),
      batch: (statements) => memory.batch(statements),
    };
    resetHistoryCache(async () => refusing);
    const opened = await openHistoryCache();
    expect(journalMode()).toBe('error');
    expect(warn.mock.calls.at(-1)?.[0]).toBe(
      '[history-cache] WAL pragma failed (cache stays on, journal unchanged):',
    );
    await opened!.setMeta('k', 'v');
    expect(await opened!.getMeta('k')).toBe('v');

    resetHistoryCache(async () => ({
      select: async () => [],
      execute: memory.execute.bind(memory),
      batch: memory.batch.bind(memory),
    }));
    await openHistoryCache();
    expect(journalMode()).toBe('unreported');
    await memory.close();
  });
});
