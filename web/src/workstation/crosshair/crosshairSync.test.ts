import { describe, expect, it } from 'vitest';
import {
  CrosshairSender,
  expire,
  ghostOf,
  isCrosshairMessage,
  newInstanceId,
  receive,
  type CrosshairMessage,
} from './crosshairSync';

const msg = (m: Partial<CrosshairMessage> = {}): CrosshairMessage => ({
  src: 'iabc',
  symbol: 'ES',
  price: 5123.25,
  frac: 0.5,
  at: 1000,
  ...m,
});

describe('crosshair messages', () => {
  it.each([
    ['a good message', msg(), true],
    ['a pointer that left', msg({ price: null, frac: null }), true],
    ['an empty src', msg({ src: '' }), false],
    ['a src of 33 characters', msg({ src: 'x'.repeat(33) }), false],
    ['a symbol of 25 characters', msg({ symbol: 'E'.repeat(25) }), false],
    ['an infinite price', msg({ price: Infinity }), false],
    ['a text frac', { ...msg(), frac: '0.5' }, false],
    ['no time', { ...msg(), at: undefined }, false],
    ['not an object', 'ES 5123', false],
  ])('%s', (_, m, ok) => {
    expect(isCrosshairMessage(m)).toBe(ok);
  });

  it('names an instance "i" and up to 8 base-36 characters', () => {
    expect(newInstanceId(() => 0.999999)).toMatch(/^i[0-9a-z]{1,8}$/);
    expect(newInstanceId(() => 0)).toBe('i0');
  });

  it('keeps others, drops its own and stale ones, clears on a pointer that left', () => {
    expect(receive(null, msg(), 'iabc')).toBeNull();
    const kept = receive(null, msg({ src: 'ixyz' }), 'iabc');
    expect(kept?.price).toBe(5123.25);
    expect(receive(kept, { junk: 1 }, 'iabc')).toBe(kept);
    expect(receive(kept, msg({ src: 'ixyz', price: null }), 'iabc')).toBeNull();
    // Sent 4.5 s before it is looked at: gone by the next one-second check.
    expect(expire(msg({ at: 0 }), 4500)).toBeNull();
    expect(expire(msg({ at: 0 }), 3900)).not.toBeNull();
  });
});

describe('the ghost', () => {
  const nq = { low: 18000, high: 18200 };
  it.each([
    ['same symbol at its price', msg(), 'ES', { price: 5123.25, label: 'ES 5123.25' }],
    ['the sender at its low', msg({ frac: 0 }), 'NQ', { price: 18000, label: 'ES at 0% of its range' }],
    ['above the sender range', msg({ frac: 1.2 }), 'NQ', { price: 18240, label: 'ES above its range' }],
    ['below the sender range', msg({ frac: -0.1 }), 'NQ', { price: 17980, label: 'ES below its range' }],
    ['no frac', msg({ frac: null }), 'NQ', null],
  ])('%s', (_, m, symbol, want) => {
    expect(ghostOf(m, symbol, nq, 2)).toEqual(want);
  });

  it('has none on a flat range', () => {
    expect(ghostOf(msg(), 'NQ', { low: 1, high: 1 }, 2)).toBeNull();
  });
});

describe('sending', () => {
  it('posts a burst once per 50 ms with the newest price and its place in the range', () => {
    const posted: unknown[] = [];
    const timers: (() => void)[] = [];
    let opened = 0;
    const sender = new CrosshairSender('iabc', {
      open: () => {
        opened++;
        return { postMessage: (m) => posted.push(m), close: () => {}, onmessage: null };
      },
      now: () => 7,
      setTimeout: (cb) => timers.push(cb),
    });
    const range = { low: 5100, high: 5200 };
    for (const p of [5101, 5120, 5150]) sender.publish(p, 'ES', range);
    expect(timers).toHaveLength(1);
    timers.shift()!();
    sender.publish(null, 'ES', range);
    timers.shift()!();
    expect(posted).toEqual([
      { src: 'iabc', symbol: 'ES', price: 5150, frac: 0.5, at: 7 },
      { src: 'iabc', symbol: 'ES', price: null, frac: null, at: 7 },
    ]);
    expect(opened).toBe(1);
  });

  it('does nothing when the channel cannot open', () => {
    const timers: (() => void)[] = [];
    const sender = new CrosshairSender('iabc', {
      open: () => null,
      now: () => 0,
      setTimeout: (cb) => timers.push(cb),
    });
    sender.publish(1, 'ES', null);
    expect(() => timers.shift()!()).not.toThrow();
  });
});
