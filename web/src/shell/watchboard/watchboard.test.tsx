// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { Watchboard, type WatchboardProps } from './Watchboard';
import { normalizeWatchSymbols, withWatchSymbol } from './watchList';

afterEach(cleanup);

function board(props: Partial<WatchboardProps> = {}) {
  const handlers = { onPick: vi.fn(), onAdd: vi.fn(), onRemove: vi.fn() };
  render(
    <Watchboard
      activeKey="ES · Databento"
      symbols={[]}
      rows={{}}
      precision={2}
      feedLive
      {...handlers}
      {...props}
    />,
  );
  return handlers;
}

describe('watch list', () => {
  it('reads a stored list: trimmed, upper-cased, no repeats or junk, at most 8', () => {
    expect(
      normalizeWatchSymbols([' nq ', 'NQ', 'toolong1', 7, 'c-l', 'cl', 'a', 'b', 'c', 'd', 'e', 'f', 'g']),
    ).toEqual(['NQ', 'CL', 'A', 'B', 'C', 'D', 'E', 'F']);
    expect(normalizeWatchSymbols('NQ')).toEqual([]);
    const full = ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'];
    expect(withWatchSymbol(full, 'Z')).toBe(full);
  });
});

describe('Watchboard', () => {
  it('with 8 symbols the add button is disabled and says the board is full', () => {
    board({ symbols: ['NQ', 'YM', 'RTY', 'CL', 'GC', 'ZN', '6E', 'SI'] });
    const full = screen.getByRole('button', { name: 'Board is full (8)' }) as HTMLButtonElement;
    expect(full.disabled).toBe(true);
  });

  it('adds a typed code on Enter and offers quick picks that are neither on the chart nor on the board', () => {
    const h = board({ symbols: ['NQ'] });
    fireEvent.click(screen.getByRole('button', { name: 'Add symbol' }));
    const quick = screen
      .getAllByRole('button')
      .filter((b) => b.getAttribute('title') && !b.title.startsWith('Load'));
    expect(quick.map((b) => b.textContent)).toEqual([
      'MES',
      'MNQ',
      'YM',
      'MYM',
      'RTY',
      'M2K',
      'ZB',
      'ZN',
      'ZF',
      'ZT',
    ]);
    const field = screen.getByRole('textbox', { name: 'Symbol to watch' });
    fireEvent.change(field, { target: { value: 'cl-' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(h.onAdd).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: 'cl' } });
    expect((field as HTMLInputElement).value).toBe('CL');
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(h.onAdd).toHaveBeenCalledWith('CL');
  });

  // On the sample chart the display name is "ES (sample)"; a stored ES is the chart's own symbol.
  it.each([
    ['told by the chart', (c: string) => 'ES'.startsWith(c)],
    ['read from the display name', undefined],
  ])('on the ES sample chart, %s: a stored ES takes no row, is never offered, yet counts', (_, onChart) => {
    const rowCodes = () => screen.queryAllByTitle(/^Load /).map((b) => b.textContent);
    board({ activeKey: 'ES (sample)', onChart, symbols: ['ES', 'NQ'] });
    expect(rowCodes()).toEqual(['NQ']);
    fireEvent.click(screen.getByRole('button', { name: 'Add symbol' }));
    const quick = screen
      .getAllByRole('button')
      .filter((b) => b.getAttribute('title') && !b.title.startsWith('Load'))
      .map((b) => b.textContent);
    expect(quick).toEqual(['MES', 'MNQ', 'YM', 'MYM', 'RTY', 'M2K', 'ZB', 'ZN', 'ZF', 'ZT']);
    cleanup();

    const stored = ['ES', 'NQ', 'YM', 'RTY', 'CL', 'GC', 'SI', 'HG'];
    board({ activeKey: 'ES (sample)', onChart, symbols: stored });
    expect(rowCodes()).toEqual(stored.slice(1));
    const full = screen.getByRole('button', { name: 'Board is full (8)' }) as HTMLButtonElement;
    expect(full.disabled).toBe(true);
  });

  it('shows the chart row in gold, prices with their change, statuses and the feed note', () => {
    const h = board({
      symbols: ['NQ', 'CL', 'GC'],
      feedLive: false,
      rows: {
        NQ: {
          status: 'ok',
          glance: {
            last: 21000.5,
            changeAbs: -12.25,
            changePct: -0.0583,
            valuePos: { text: 'Above VAH', tone: 'up' },
            dayType: { text: 'Trend', tone: 'warn' },
            chips: [{ id: 'ib', text: 'IB ext', tip: 'Range beyond the initial balance' }],
          },
        },
        CL: { status: 'error', glance: null, error: 'No permission' },
      },
    });
    expect(screen.getByTitle('On the chart now').textContent).toBe('ES');
    expect(screen.getByText('21000.50')).toBeTruthy();
    expect(screen.getByText('12.25 (-0.06%)')).toBeTruthy();
    expect(screen.getByText('Feed error')).toBeTruthy();
    expect(screen.getByText('No permission')).toBeTruthy();
    expect(screen.getByText('Waiting for the feed')).toBeTruthy();
    expect(screen.getByText('Rows beyond the chart fill when the live feed is connected.')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Load GC on the chart'));
    fireEvent.click(screen.getByRole('button', { name: 'Remove CL from the watchlist' }));
    expect(h.onPick).toHaveBeenCalledWith('GC');
    expect(h.onRemove).toHaveBeenCalledWith('CL');
  });
});
