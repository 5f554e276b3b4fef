import { describe, expect, it, vi } from 'vitest';
import { plainFileName, pngExportName } from './exports';
import { routeStoreKey } from './storeSync';

describe('PNG export names', () => {
  it.each([
    [{ source: 'sample', name: 'ES sample' }, 'multi', 'devuveruziz-ES-sample-multi.png'],
    [{ source: 'sample', name: 'ES sample' }, 'composite', 'devuveruziz-ES-sample-composite.png'],
    [{ source: 'imported', name: 'es_june.csv' }, 'multi', 'devuveruziz-es_june-multi.png'],
    [{ source: 'imported', name: 'week.2.csv' }, 'multi', 'devuveruziz-week.2-multi.png'],
    [{ source: 'imported', name: '../../etc/x.csv' }, 'multi', 'devuveruziz-.-.-etc-x-multi.png'],
  ] as const)('%j in %s view', (set, view, name) => {
    expect(pngExportName(set, view)).toBe(name);
  });

  it.each([
    ['a/b\\c:d', 'a-b-c-d'],
    ['..hidden', 'hidden'],
    ['x\u0000y\u001fz', 'x-y-z'],
    ['...', 'devuveruziz-export'],
  ])('keeps %j a plain file name', (raw, out) => {
    expect(plainFileName(raw)).toBe(out);
  });
});

describe('routing written keys to their loaders', () => {
  it('hands each key of this symbol to its owner and ignores other symbols', () => {
    const draw = vi.fn();
    const alerts = vi.fn();
    const plan = vi.fn();
    const loaders = { kinds: { draw, cdraw: draw, alerts }, plan };
    expect(routeStoreKey('cdraw:@ES#', '@ES#', loaders)).toBe(true);
    expect(routeStoreKey('draw:NQ', '@ES#', loaders)).toBe(false);
    expect(routeStoreKey('alerts:@ES#', '@ES#', loaders)).toBe(true);
    expect(routeStoreKey('journal:@ES#', '@ES#', loaders)).toBe(false);
    expect(routeStoreKey('plan:@ES#:2026-03-02', '@ES#', loaders)).toBe(true);
    expect(draw).toHaveBeenCalledWith('cdraw:@ES#');
    expect(plan).toHaveBeenCalledWith('2026-03-02', 'plan:@ES#:2026-03-02');
    expect(alerts).toHaveBeenCalledTimes(1);
  });
});
