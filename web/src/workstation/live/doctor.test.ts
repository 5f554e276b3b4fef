import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Diagnosis } from '../overlays/doctor';
import type { RthFrontMonth } from '../../native/rithmic';
import { DoctorRunner, FrontMonthRunner, isNotAvailable, rithmicRecordOf } from './doctor';

afterEach(() => vi.useRealTimers());

const verdict = (id: string): Diagnosis => ({ id, title: id, steps: [] });

function runner(inShell: boolean, checks: (() => Promise<Diagnosis>)[]) {
  let n = 0;
  const check = vi.fn(() => checks[Math.min(n++, checks.length - 1)]());
  const r = new DoctorRunner({ inShell, check, onChange: () => undefined });
  return { r, check };
}

describe('doctor runs', () => {
  it.each<[string, boolean, string[], number]>([
    ['connecting then down runs the check', true, ['off', 'connecting', 'down'], 1],
    ['down straight from live does not', true, ['live', 'down'], 0],
    ['down repeated does not run again', true, ['connecting', 'down', 'down'], 1],
    ['outside the shell never', false, ['connecting', 'down'], 0],
    ['each new drop runs once more', true, ['connecting', 'down', 'connecting', 'down'], 2],
  ])('%s', async (_n, shell, healths, runs) => {
    const { r, check } = runner(shell, [async () => verdict('a')]);
    for (const h of healths) {
      r.onHealth(h);
      await Promise.resolve();
      await new Promise((done) => setTimeout(done, 0));
    }
    expect(check).toHaveBeenCalledTimes(runs);
  });

  it('one check at a time; a failure keeps the previous result; live clears it', async () => {
    let release!: (d: Diagnosis) => void;
    const { r, check } = runner(true, [
      () => new Promise<Diagnosis>((done) => (release = done)),
      async () => Promise.reject(new Error('IB answered nothing')),
    ]);
    const first = r.run();
    const second = r.run();
    expect(check).toHaveBeenCalledTimes(1);
    release(verdict('probe-ok'));
    await Promise.all([first, second]);
    expect(r.result?.id).toBe('probe-ok');
    await r.run();
    expect(r.result?.id).toBe('probe-ok');
    expect(r.available).toBe(true);
    r.onHealth('live');
    expect(r.result).toBeNull();
  });

  it('a connector without the check marks it unavailable, and the drop does not ask again', async () => {
    const { r, check } = runner(true, [
      async () => Promise.reject(new Error('ib_doctor_check is not available yet')),
    ]);
    r.onHealth('connecting');
    r.onHealth('down');
    await new Promise((done) => setTimeout(done, 0));
    expect(r.available).toBe(false);
    expect(r.result).toBeNull();
    r.onHealth('connecting');
    r.onHealth('down');
    expect(check).toHaveBeenCalledTimes(1);
    expect(isNotAvailable('Could not connect to 127.0.0.1:4002: refused')).toBe(false);
  });
});

describe('the Rithmic doctor', () => {
  it("reads the chart's own subscription from a kept status; no trade reads as never", () => {
    const status = {
      running: true,
      connected: true,
      loggedIn: true,
      systemName: 'Rithmic 01',
      lastTradeMs: 0,
      subs: [
        { symbol: 'NQM6', storeKey: 'NQ:202606', subscribed: true, lastTradeMs: 5000 },
        {
          symbol: 'ESM6',
          storeKey: 'ES:202606',
          subscribed: false,
          rejected: 'no such symbol',
          lastTradeMs: 0,
        },
      ],
    };
    expect(rithmicRecordOf(status, 'ES:202606', 9000)).toEqual({
      running: true,
      connected: true,
      loggedIn: true,
      systemName: 'Rithmic 01',
      forcedLogout: false,
      lastError: null,
      sub: { symbol: 'ESM6', subscribed: false, rejected: 'no such symbol', lastTradeMs: null },
      lastTradeMs: null,
      nowMs: 9000,
    });
    expect(rithmicRecordOf(status, null, 9000).sub).toBeNull();
  });

  it('keeps the line of the latest front-month ask only; a failed ask says why', async () => {
    const answers: ((r: RthFrontMonth) => void)[] = [];
    const frontMonth = vi.fn((symbol: string, exchange: string) =>
      new Promise<RthFrontMonth>((done) => answers.push(done)).then((r) => ({ ...r, symbol, exchange })),
    );
    const r = new FrontMonthRunner({ frontMonth, onChange: () => undefined });
    const es = { root: 'ES', exchange: 'CME', ours: 'ESM6' };
    const nq = { root: 'NQ', exchange: 'CME', ours: 'NQM6' };
    const first = r.run(es);
    const second = r.run(nq);
    answers[1]({ symbol: '', exchange: '', tradingSymbol: 'NQM6' });
    answers[0]({ symbol: '', exchange: '', tradingSymbol: 'ESU6' });
    await Promise.all([first, second]);
    expect(r.resultFor(es)).toBeNull();
    expect(r.resultFor(nq)).toEqual({
      text: 'Front month for NQ: Rithmic says NQM6, matches ours.',
      agrees: true,
    });

    frontMonth.mockRejectedValueOnce(new Error('history plant is down'));
    await r.run(es);
    expect(r.resultFor(es)).toEqual({
      text: 'Rithmic did not answer the front-month check: history plant is down',
      agrees: null,
    });
    expect(r.resultFor(null)).toBeNull();
  });
});
