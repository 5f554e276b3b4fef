// The data sets a chart starts on, and the names derived from a data set that key its stores.
import { catalogRootOf } from '../data/symbols';
import { sampleSessions } from '../data/sample';
import { RTH_WINDOW, type ChartDataSet } from '../data/sources';
import { SAMPLE_STORE_SYMBOL, tickerStoreName } from '../state/symbolStore';

export const FIRST_SAMPLE_SEED = 42;
export const EMPTY_DATA_SET_NAME = 'No ticker';

/** The built-in sample session of a seed. */
export function sampleDataSet(seed: number = FIRST_SAMPLE_SEED, now: number = Date.now()): ChartDataSet {
  const sessions = sampleSessions(seed, now);
  return {
    source: 'sample',
    name: `Sample · ${sessions.length} sessions`,
    sessions,
    window: RTH_WINDOW,
    warnings: [],
    instrument: SAMPLE_STORE_SYMBOL,
  };
}

/** A chart with nothing loaded yet. */
export function emptyDataSet(): ChartDataSet {
  return {
    source: 'sample',
    name: EMPTY_DATA_SET_NAME,
    sessions: [],
    window: RTH_WINDOW,
    warnings: [],
    instrument: SAMPLE_STORE_SYMBOL,
  };
}

/** The name of the per-symbol stores (drawings, levels, alerts, journal) of a data set. */
export function storeSymbolOf(data: Pick<ChartDataSet, 'source' | 'name'>): string {
  return data.source === 'sample' ? SAMPLE_STORE_SYMBOL : tickerStoreName(data.name);
}

/** The key of what is charted; its futures root keys the symbol memory. */
export function symbolKeyOf(data: Pick<ChartDataSet, 'source' | 'name'>): string {
  return data.source === 'sample' ? SAMPLE_STORE_SYMBOL : data.name;
}

/** The futures root of a symbol key, or the key's store name when the catalog does not know it. */
export function memoryRootOf(symbolKey: string): string {
  return catalogRootOf(symbolKey) ?? tickerStoreName(symbolKey);
}
