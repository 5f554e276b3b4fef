import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RawBar } from '../native/iqfeed';
import { dataSources, findDataSource, isDesktop, setIbBarRequest, type IbBarRequest } from './sources';

const RTH = { sessionStartMinuteUtc: 570, sessionEndMinuteUtc: 960, sessionZone: 'America/New_York' };

/** Stands in for the desktop shell's bridge for one test. */
function fakeShell(invoke: (cmd: string, args: Record<string, unknown>) => Promise<unknown>) {
  (globalThis as { window?: unknown }).window = { __bx: { label: 'main', invoke } };
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

const raw = (iso: string, close = 10): RawBar => ({
  time: Date.parse(iso),
  open: close,
  high: close + 1,
  low: close - 1,
  close,
  volume: 3,
});

describe('data source registry', () => {
  it('lists four sources in order with their labels, kinds and capabilities', () => {
    expect(
      dataSources.map((s) => [
        s.id,
        s.label,
        s.kind,
        !!s.desktopOnly,
        Object.keys(s.capabilities).filter((k) => s.capabilities[k as 'bars']),
      ]),
    ).toEqual([
      ['sample', 'Sample session', 'sample', false, ['bars']],
      ['csv', 'CSV import', 'file', false, ['bars']],
      ['iqfeed', 'IQFeed', 'historical', true, ['bars', 'tick', 'bidAsk', 'depth', 'historicalTick', 'live']],
      ['ib', 'IB Gateway (bar data)', 'live', false, ['bars', 'tick', 'bidAsk', 'depth', 'live']],
    ]);
    expect(dataSources.map((s) => s.blurb)).toEqual([
      'Deterministic synthetic ES data for trying the app offline.',
      'Drop a CSV (time, OHLC, volume) exported from any feed.',
      'DTN IQFeed via the desktop shell. Rich tick + depth. Needs IQConnect running.',
      'Live futures bars from your IB Gateway. Needs Gateway or TWS running with the API enabled.',
    ]);
    expect(findDataSource('csv')).toBe(dataSources[1]);
    expect(findDataSource('rithmic')).toBeUndefined();
  });

  it('sample: the seeded sessions in regular hours', async () => {
    const r = await findDataSource('sample')!.load({});
    expect(r.name).toBe(`Sample · ${r.sessions.length} sessions`);
    expect(r.sessions).toHaveLength(26);
    expect(r.window).toEqual(RTH);
    expect(r.warnings).toEqual([]);
    const other = await findDataSource('sample')!.load({ seed: 7 });
    expect(other.sessions[0].bars[5].close).not.toBe(r.sessions[0].bars[5].close);
  });

  it('csv: groups into 16:00-rolling trading days, or passes the warnings on', async () => {
    const csv = findDataSource('csv')!;
    const text = 'time,open,high,low,close,volume\n2026-03-18 15:59,1,2,1,2,5\n2026-03-18 16:00,1,2,1,2,5\n';
    const r = await csv.load({ text, fileName: 'es.csv', csvZone: 'exchange' });
    expect(r.name).toBe('es.csv');
    expect(r.sessions.map((s) => [s.key, s.bars.length])).toEqual([
      ['2026-03-18', 1],
      ['2026-03-19', 1],
    ]);
    expect(r.window).toBeUndefined();
    expect(await csv.load({})).toEqual({ name: 'CSV', sessions: [], warnings: ['CSV has no data rows.'] });
  });
});

describe('IQFeed source', () => {
  it('refuses outside the desktop shell', async () => {
    expect(isDesktop()).toBe(false);
    await expect(findDataSource('iqfeed')!.load({})).rejects.toThrow(
      'Live IQFeed is only available in the DevuverUziz desktop app. In the browser, export a CSV from IQFeed and drag it in.',
    );
  });

  it('asks the shell for one-minute history and keeps regular hours', async () => {
    const invoke = vi.fn(async () => [
      raw('2026-03-18T13:29:00Z'), // 09:29 New York
      raw('2026-03-18T13:30:00Z', 11),
      raw('2026-03-18T19:59:00Z', 12),
      raw('2026-03-18T20:00:00Z'), // 16:00
    ]);
    fakeShell(invoke);
    expect(isDesktop()).toBe(true);
    const r = await findDataSource('iqfeed')!.load({});
    expect(invoke).toHaveBeenCalledWith('iqfeed_history', {
      req: { symbol: '@ES#', intervalSeconds: 60, days: 6 },
    });
    expect(r.name).toBe('@ES# · IQFeed');
    expect(r.window).toEqual(RTH);
    expect(r.sessions.map((s) => [s.key, s.bars.map((b) => b.close)])).toEqual([['2026-03-18', [11, 12]]]);
    expect(r.warnings).toEqual([]);
  });

  it('warns on an empty answer and passes a failure on with its text', async () => {
    fakeShell(async () => [raw('2026-03-18T03:00:00Z')]);
    const r = await findDataSource('iqfeed')!.load({ symbol: 'NQ', days: 2 });
    expect(r).toMatchObject({ name: 'NQ · IQFeed', sessions: [], warnings: ['IQFeed returned no bars.'] });
    fakeShell(async () => {
      throw 'IQFeed error: E,!NO_DATA!,';
    });
    await expect(findDataSource('iqfeed')!.load({})).rejects.toThrow('IQFeed error: E,!NO_DATA!,');
  });
});

describe('IB source', () => {
  it('loads from sinceMs 0 with the upper-cased symbol; errors become the only warning', async () => {
    const request = vi.fn<IbBarRequest>(async () => ({
      bars: [raw('2026-03-18T20:30:00Z')],
      status: 'live',
    }));
    setIbBarRequest(request);
    const ib = findDataSource('ib')!;
    const r = await ib.load({ symbol: 'nq', days: 3 });
    expect(request).toHaveBeenCalledWith({ symbol: 'NQ', days: 3, endpoint: undefined }, 0);
    expect(r).toMatchObject({ name: 'NQ · IB', warnings: [] });
    expect(r.sessions.map((s) => s.key)).toEqual(['2026-03-19']);
    expect(await ib.pollSince!({ symbol: 'NQ' }, 5)).toHaveLength(1);
    expect(request).toHaveBeenLastCalledWith({ symbol: 'NQ', days: undefined, endpoint: undefined }, 5);

    setIbBarRequest(async () => ({
      bars: [],
      error: 'Not connected to IB Gateway. Connect first, then try again.',
    }));
    expect(await ib.load({})).toEqual({
      name: 'ES · IB',
      sessions: [],
      warnings: ['Not connected to IB Gateway. Connect first, then try again.'],
    });
  });
});
