// The returning screen's reminder of what each feed was last used for.
import type { FeedId } from '../workstation/settings';

export interface LastUsedContext {
  /** The tab list of the main window. */
  tabs: readonly { root?: string; source?: string; kind?: string }[];
  /** Every stored grid's feed. */
  gridFeeds: readonly string[];
  mainFeed?: FeedId | null;
  mainTicker?: string | null;
  /** A Databento key is kept on this computer. */
  keySaved?: boolean;
}

function joined(items: readonly string[]): string {
  if (items.length <= 1) return items.join('');
  if (items.length === 2) return `${items[0]} and ${items[1]}`;
  return `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}

export function lastUsedLine(feed: FeedId, c: LastUsedContext): string | null {
  const items: string[] = [];
  for (const t of c.tabs) {
    if (t.kind === 'grid' || t.source !== feed || !t.root) continue;
    const root = t.root.trim().toUpperCase();
    if (root && !items.includes(root)) items.push(root);
  }
  if (items.length === 0 && c.mainFeed === feed && c.mainTicker)
    items.push(c.mainTicker.trim().toUpperCase());
  const grids = c.gridFeeds.filter((f) => f === feed).length;
  if (grids === 1) items.push('the grid');
  else if (grids > 1) items.push(`${grids} grids`);
  const line = items.length ? `Last used for ${joined(items)}` : null;
  if (feed === 'databento' && c.keySaved) return line ? `${line} · key saved` : 'Key saved on this computer';
  return line;
}
