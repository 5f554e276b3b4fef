// Run inside the real app by history_feeds.sh (bundled, through the shell's test hook) against the
// fake Databento historical API and the fake IQConnect: the key's move from the cache into the
// keyring, the pass-through with a right and a wrong key, and an IQFeed chart load. Reports one
// line of findings, then quits.
import { databentoFetch, databentoKeyRead, databentoKeyRemove } from '../../native/databento';
import { findDataSource } from '../sources';
import { readDatabentoKey } from '../databentoKey';
import { openHistoryCache } from '../history/historyCache';

type Shell = { invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> };

const failText = async (p: Promise<unknown>): Promise<string> => {
  try {
    await p;
    return 'resolved';
  } catch (e) {
    return e instanceof Error ? e.message : String(e);
  }
};

// Minutes after New York midnight of an instant.
function newYorkMinute(ms: number): number {
  const parts = new Intl.DateTimeFormat('en-US', {
    timeZone: 'America/New_York',
    hour: '2-digit',
    minute: '2-digit',
    hourCycle: 'h23',
  }).formatToParts(new Date(ms));
  const get = (t: string) => Number(parts.find((p) => p.type === t)?.value);
  return get('hour') * 60 + get('minute');
}

async function run(): Promise<Record<string, unknown>> {
  const out: Record<string, unknown> = { stage: 'history-feeds' };
  const cache = await openHistoryCache();
  if (!cache) return { ...out, error: 'no cache' };
  await databentoKeyRemove();
  await cache.setMeta('databento_key', 'db-desktop-key');
  out.migrated = await readDatabentoKey();
  out.metaAfter = await cache.getMeta('databento_key');
  out.stored = await databentoKeyRead();

  const key = out.migrated as string;
  const range = await databentoFetch({
    method: 'GET',
    path: 'metadata.get_dataset_range',
    params: [['dataset', 'GLBX.MDP3']],
    key,
  });
  out.rangeStatus = range.status;
  out.rangeBody = range.body;
  const wrong = await databentoFetch({
    method: 'GET',
    path: 'metadata.get_dataset_range',
    params: [],
    key: 'db-wrong',
  });
  out.wrongStatus = wrong.status;
  out.badPath = await failText(databentoFetch({ method: 'GET', path: '../admin', params: [], key }));

  const source = findDataSource('iqfeed');
  const loaded = await source!.load({ symbol: '@ES#', days: 3 });
  const times = loaded.sessions.flatMap((s) => s.bars.map((b) => b.time));
  out.iqName = loaded.name;
  out.iqSessions = loaded.sessions.length;
  out.iqBars = times.length;
  out.iqInHours = times.every((t) => {
    const m = newYorkMinute(t);
    return m >= 9 * 60 + 30 && m < 16 * 60;
  });
  out.iqFirstMinute = times.length ? newYorkMinute(times[0]) : null;
  out.iqBadSymbol = await failText(source!.load({ symbol: '@ES#\r\nHIX', days: 1 }));

  await databentoKeyRemove();
  out.afterRemove = await databentoKeyRead();
  return out;
}

const bx = (window as unknown as { __bx: Shell }).__bx;
run()
  .catch((e: unknown) => ({
    stage: 'error',
    error: e instanceof Error ? `${e.message}\n${e.stack}` : String(e),
  }))
  .then(async (r) => {
    await bx.invoke('__test|report', r);
    await bx.invoke('__test|report', { exit: true });
  });
