// The crosshair shared between chart windows over a broadcast channel: each window posts its hover
// price (at most one message per 50 ms) and shows the others' as a dashed ghost.
import { useCallback, useEffect, useRef, useState } from 'react';

export const CROSSHAIR_CHANNEL = 'bx-crosshair';
export const SEND_EVERY_MS = 50;
export const KEEP_MS = 4000;
export const EXPIRY_CHECK_MS = 1000;

export interface CrosshairMessage {
  src: string;
  symbol: string;
  /** Null when the pointer left the chart. */
  price: number | null;
  /** Where the price sits in the sender's latest profile range (0 low, 1 high). */
  frac: number | null;
  at: number;
}

export interface Ghost {
  price: number;
  label: string;
}

export interface PriceRange {
  low: number;
  high: number;
}

interface ChannelLike {
  postMessage: (m: unknown) => void;
  close: () => void;
  onmessage: ((e: { data: unknown }) => void) | null;
}

const finiteOrNull = (v: unknown) => v === null || (typeof v === 'number' && Number.isFinite(v));
const textOf = (v: unknown, max: number) => typeof v === 'string' && v.length >= 1 && v.length <= max;

export function isCrosshairMessage(m: unknown): m is CrosshairMessage {
  if (typeof m !== 'object' || m === null) return false;
  const r = m as Record<string, unknown>;
  return (
    textOf(r.src, 32) &&
    textOf(r.symbol, 24) &&
    typeof r.at === 'number' &&
    Number.isFinite(r.at) &&
    finiteOrNull(r.price) &&
    finiteOrNull(r.frac)
  );
}

export function newInstanceId(random: () => number = Math.random): string {
  return `i${Math.floor(random() * 36 ** 8)
    .toString(36)
    .slice(0, 8)}`;
}

export function fracOf(price: number | null, range: PriceRange | null): number | null {
  if (price === null || !range || !Number.isFinite(price)) return null;
  const span = range.high - range.low;
  if (!Number.isFinite(span) || !(span > 0)) return null;
  const f = (price - range.low) / span;
  return Number.isFinite(f) ? f : null;
}

/** Where another window's crosshair lands on this chart, and its label. */
export function ghostOf(
  m: CrosshairMessage | null,
  symbol: string,
  range: PriceRange | null,
  decimals: number,
): Ghost | null {
  if (!m || m.price === null) return null;
  if (m.symbol === symbol) return { price: m.price, label: `${m.symbol} ${m.price.toFixed(decimals)}` };
  if (m.frac === null || !range || !(range.high - range.low > 0)) return null;
  const price = range.low + m.frac * (range.high - range.low);
  const p = Math.round(m.frac * 100);
  const where = p > 100 ? 'above its range' : p < 0 ? 'below its range' : `at ${p}% of its range`;
  return { price, label: `${m.symbol} ${where}` };
}

function openChannel(): ChannelLike | null {
  try {
    if (typeof BroadcastChannel === 'undefined') return null;
    return new BroadcastChannel(CROSSHAIR_CHANNEL) as unknown as ChannelLike;
  } catch {
    return null;
  }
}

export interface SyncDeps {
  open: () => ChannelLike | null;
  now: () => number;
  setTimeout: (cb: () => void, ms: number) => unknown;
}

const PAGE_DEPS: SyncDeps = {
  open: openChannel,
  now: () => Date.now(),
  setTimeout: (cb, ms) => setTimeout(cb, ms),
};

/** The sending side: stores the newest hover and posts it once per 50 ms. */
export class CrosshairSender {
  private channel: ChannelLike | null | undefined;
  private pending = false;
  private latest: { price: number | null; symbol: string; range: PriceRange | null } | null = null;

  constructor(
    private readonly src: string,
    private readonly deps: SyncDeps = PAGE_DEPS,
  ) {}

  publish(price: number | null, symbol: string, range: PriceRange | null): void {
    this.latest = { price: price !== null && Number.isFinite(price) ? price : null, symbol, range };
    if (this.pending) return;
    this.pending = true;
    this.deps.setTimeout(() => this.send(), SEND_EVERY_MS);
  }

  private send(): void {
    this.pending = false;
    const l = this.latest;
    if (!l) return;
    if (this.channel === undefined) this.channel = this.deps.open();
    if (!this.channel) return;
    const m: CrosshairMessage = {
      src: this.src,
      symbol: l.symbol,
      price: l.price,
      frac: fracOf(l.price, l.range),
      at: this.deps.now(),
    };
    try {
      this.channel.postMessage(m);
    } catch {
      // Another window gone mid-send is no fault of this one.
    }
  }
}

/** One sender per page: the channel is opened once, on first use. */
let pageSender: { src: string; sender: CrosshairSender } | null = null;
function senderFor(src: string): CrosshairSender {
  if (pageSender?.src !== src) pageSender = { src, sender: new CrosshairSender(src) };
  return pageSender.sender;
}

/** Keeps the newest valid message of another instance; `expire` drops a stale one. */
export function receive(kept: CrosshairMessage | null, data: unknown, self: string): CrosshairMessage | null {
  if (!isCrosshairMessage(data) || data.src === self) return kept;
  return data.price === null ? null : data;
}

export function expire(kept: CrosshairMessage | null, now: number): CrosshairMessage | null {
  return kept && now - kept.at > KEEP_MS ? null : kept;
}

export interface CrosshairSyncInput {
  on: boolean;
  symbol: string;
  range: PriceRange | null;
  decimals: number;
}

/** The publish callback for the chart's hover and the ghost of the other windows. */
export function useCrosshairSync(i: CrosshairSyncInput): {
  publish: (price: number | null) => void;
  ghost: Ghost | null;
} {
  const [src] = useState(() => newInstanceId());
  const [kept, setKept] = useState<CrosshairMessage | null>(null);
  const latest = useRef(i);
  latest.current = i;

  useEffect(() => {
    if (!i.on) {
      setKept(null);
      return;
    }
    const channel = openChannel();
    if (!channel) return;
    channel.onmessage = (e) => setKept((k) => receive(k, e.data, src));
    const timer = setInterval(() => setKept((k) => expire(k, Date.now())), EXPIRY_CHECK_MS);
    return () => {
      clearInterval(timer);
      channel.onmessage = null;
      channel.close();
      setKept(null);
    };
  }, [i.on, src]);

  const publish = useCallback(
    (price: number | null) => {
      const l = latest.current;
      if (!l.on) return;
      senderFor(src).publish(price, l.symbol, l.range);
    },
    [src],
  );
  return { publish, ghost: i.on ? ghostOf(kept, i.symbol, i.range, i.decimals) : null };
}
