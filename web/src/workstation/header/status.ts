// What the symbol-and-feed pill says about the chart's feed. Pure, so that the wording of every
// state can be checked without a live connection.

export type PillTone = 'off' | 'quiet' | 'live' | 'loading' | 'trouble';

/** The chart hook's view of the IB feed. */
export type IbHealth = 'live' | 'idle' | 'connecting' | 'down' | 'off';

export interface PillStatus {
  tone: PillTone;
  line: string;
  /** The failed IB state, and a Rithmic chart that keeps its session's status, offer the doctor. */
  doctor: boolean;
}

/** Where the data on screen came from. */
export interface DataOrigin {
  source: 'sample' | 'imported' | 'tick';
  feed?: string;
  /** Nothing is on screen (a window before its first chart). */
  empty?: boolean;
}

export interface IbPillInput {
  feed: 'ib';
  data: DataOrigin;
  /** The chart is (still) on its IB stream. */
  ibLive: boolean;
  health: IbHealth;
  delayed: boolean;
  /** Newest bar's time, epoch ms. */
  lastBarMs: number | null;
  /** Title of the health classification when it says the market is closed. */
  marketClosedTitle: string | null;
  nowMs: number;
}

export interface TradePillInput {
  feed: 'databento' | 'rithmic';
  data: DataOrigin;
  loading: boolean;
  started: boolean;
  connected: boolean;
  /** The live status' stream state ("stopped", "reconnecting" or anything else). */
  streamState: string | null;
  lastTradeMs: number | null;
  nowMs: number;
  /** Rithmic: the chart keeps its session's status for the Rithmic doctor. */
  doctor?: boolean;
}

export type PillInput = IbPillInput | TradePillInput;

/** The pill's input for a feed that is not running: IB off, or a trade feed whose stream never started. */
export function offPillInput(
  feed: 'ib' | 'databento' | 'rithmic',
  data: DataOrigin,
  nowMs: number,
): PillInput {
  if (feed === 'ib') {
    return {
      feed,
      data,
      ibLive: false,
      health: 'off',
      delayed: false,
      lastBarMs: null,
      marketClosedTitle: null,
      nowMs,
    };
  }
  return {
    feed,
    data,
    loading: false,
    started: false,
    connected: false,
    streamState: null,
    lastTradeMs: null,
    nowMs,
  };
}

const FRESH_BAR_MS = 15_000;
const FRESH_TRADE_MS = 90_000;
const FEED_NAME = { databento: 'Databento', rithmic: 'Rithmic' } as const;

/** Ages as the header writes them: "<n>s" under a minute, "<n>m" under an hour, else "<x.x>h". */
export function formatAge(ms: number): string {
  const s = Math.max(0, ms) / 1000;
  if (s < 60) return `${Math.max(1, Math.round(s))}s`;
  if (s < 3600) return `${Math.round(s / 60)}m`;
  return `${(s / 3600).toFixed(1)}h`;
}

function ibOffLine(data: DataOrigin): string {
  if (data.empty || data.source === 'tick') return 'IB off.';
  if (data.source === 'sample') return 'IB off. Sample data on screen.';
  if (data.feed === 'ib') return 'IB off. The last bars stay on screen.';
  return 'IB off. Imported data on screen.';
}

function status(tone: PillTone, line: string, doctor = false): PillStatus {
  return { tone, line, doctor };
}

function ibStatus(s: IbPillInput): PillStatus {
  if (!s.ibLive && s.health !== 'connecting' && s.health !== 'down') return status('off', ibOffLine(s.data));
  if (s.marketClosedTitle) return status('quiet', s.marketClosedTitle);
  const age = s.lastBarMs === null ? null : s.nowMs - s.lastBarMs;
  if (s.health === 'live') {
    if (s.delayed) return status('quiet', 'Delayed ~15m');
    return status('live', age !== null && age >= FRESH_BAR_MS ? `IB live · ${formatAge(age)}` : 'IB live');
  }
  if (s.health === 'idle')
    return status('quiet', age !== null ? `IB idle · last bar ${formatAge(age)} ago` : 'IB idle');
  if (s.health === 'connecting') return status('loading', 'IB connecting...');
  return status(
    'trouble',
    s.ibLive && s.health === 'down' ? 'IB disconnected · retrying' : 'IB connect failed',
    true,
  );
}

function tradeStatus(s: TradePillInput): PillStatus {
  const doctor = s.feed === 'rithmic' && s.doctor === true;
  const say = (tone: PillTone, line: string) => status(tone, line, doctor);
  const f = FEED_NAME[s.feed];
  if (s.loading) return say('loading', `${f} loading...`);
  if (!s.started)
    return say('off', s.data.source === 'tick' ? `${f} off. The last data stays on screen.` : `${f} off.`);
  if (!s.connected) return say('quiet', `${f} connecting...`);
  if (s.streamState === 'stopped') return say('trouble', `${f} stopped`);
  if (s.streamState === 'reconnecting') return say('trouble', `${f} reconnecting`);
  const age = s.lastTradeMs === null ? null : s.nowMs - s.lastTradeMs;
  if (age !== null && age < FRESH_TRADE_MS) return say('live', `${f} live`);
  return say('quiet', age !== null ? `${f} idle · last trade ${formatAge(age)} ago` : `${f} idle`);
}

export function pillStatus(input: PillInput): PillStatus {
  return input.feed === 'ib' ? ibStatus(input) : tradeStatus(input);
}

/** Text of the symbol button; a chart with nothing on it yet names its ticker, not the sample. */
export function symbolText(
  data: { source: string; name: string; instrument?: string; sessions?: readonly unknown[] },
  hasTicker: boolean,
  ticker = '',
): string {
  let text: string;
  if (data.source === 'sample' && data.sessions?.length === 0)
    text = hasTicker && ticker !== '' ? ticker : 'Pick a ticker';
  else if (data.source === 'sample') text = hasTicker ? 'ES (sample)' : 'Pick a ticker';
  else if (data.source === 'tick') text = data.instrument || data.name;
  else text = data.name;
  const cut = text.indexOf(' · ');
  return cut >= 0 ? text.slice(0, cut) : text;
}
