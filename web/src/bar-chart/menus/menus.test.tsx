// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChartAppearance } from '../appearance';
import { INDICATOR_PALETTE, normalizeIndicators, type IndicatorInstance } from '../indicators/catalog';
import { ChartSettingsPanel } from './ChartSettingsPanel';
import { ChartTypeMenu } from './ChartTypeMenu';
import { placePanel } from './dropdown';
import { IndicatorManager } from './IndicatorManager';

afterEach(cleanup);

const q = <T extends Element = HTMLElement>(sel: string) => document.querySelector<T>(sel);
const qa = (sel: string) => [...document.querySelectorAll<HTMLElement>(sel)];
const addRows = () => qa('.gl-ind-add-row').map((r) => r.dataset.type);

function Manager({
  start,
  seen,
}: {
  start: IndicatorInstance[];
  seen: (l: readonly IndicatorInstance[]) => void;
}) {
  const [list, setList] = useState<readonly IndicatorInstance[]>(start);
  return (
    <IndicatorManager
      instances={list}
      onChange={(l) => {
        seen(l);
        setList(l);
      }}
    />
  );
}

function openManager(start: IndicatorInstance[] = []) {
  const seen = vi.fn<(l: readonly IndicatorInstance[]) => void>();
  render(<Manager start={start} seen={seen} />);
  fireEvent.click(q('.gl-ind-btn')!);
  const last = () => seen.mock.calls[seen.mock.calls.length - 1][0];
  return { seen, last };
}

describe('indicator manager', () => {
  it('lists the active instances and offers only the types that may still be added', () => {
    openManager(normalizeIndicators(['rsi', 'ema9']));
    expect(q('.gl-ind-btn')!.getAttribute('aria-label')).toBe('Indicators, 2 on');
    expect(qa('.gl-ind-name').map((n) => n.textContent)).toEqual(['RSI 14', 'EMA 9']);
    expect(addRows()).not.toContain('rsi');
    expect(addRows()).toContain('ema');
    // Swatch: the instance colour of the EMA.
    expect(qa('.gl-ind-swatch')[1].style.background).toBe('rgb(122, 162, 255)');
    cleanup();
    openManager();
    expect(q('.gl-ind-empty')!.textContent).toBe('No indicators yet');
    expect(q('.gl-ind-btn')!.title).toBe('Indicators');
  });

  it('opens the settings of a type with settings at once, and not for Volume', () => {
    const { last } = openManager();
    fireEvent.click(q('[data-type="volume"]')!);
    expect(last().map((i) => i.type)).toEqual(['volume']);
    expect(q('.gl-ind-settings-head')).toBeNull();
    fireEvent.click(q('[data-type="bollinger"]')!);
    expect(q('.gl-ind-settings-head')!.textContent).toContain('BB 20');
    expect(qa('.gl-ind-field').map((f) => f.dataset.field)).toEqual([
      'length',
      'mult',
      'basis',
      'upper',
      'lower',
    ]);
    // Back to the list; the gear opens the settings again.
    fireEvent.click(screen.getByTitle('Back'));
    fireEvent.click(screen.getByLabelText('BB 20 settings'));
    expect(q('.gl-ind-settings-head')).not.toBeNull();
  });

  it('ignores a length below the minimum and caps one above the maximum', () => {
    const { seen, last } = openManager();
    fireEvent.click(q('[data-type="ema"]')!);
    const len = q<HTMLInputElement>('[data-field="length"] .gl-ind-len')!;
    const calls = seen.mock.calls.length;
    fireEvent.change(len, { target: { value: '0' } });
    expect(seen.mock.calls.length).toBe(calls);
    fireEvent.change(len, { target: { value: '9000' } });
    expect(last()[0].length).toBe(5000);
    fireEvent.change(len, { target: { value: '50' } });
    expect(last()[0].length).toBe(50);
    expect(q('.gl-ind-settings-head')!.textContent).toContain('EMA 50');
  });

  it('edits step-0.5 multipliers as decimals, line styles, σ bands and levels', () => {
    const { last } = openManager();
    fireEvent.click(q('[data-type="keltner"]')!);
    fireEvent.change(q('[data-field="mult"] .gl-ind-len')!, { target: { value: '2.7' } });
    expect(last()[0].params).toMatchObject({ mult: 2.7, atrlen: 10 });
    // Keltner's primary line is "line", so its basis keeps the field's own default colour.
    const basis = q('[data-field="basis"]')!;
    expect(basis.querySelector<HTMLInputElement>('.gl-ind-color-input')!.value).toBe('#888888');
    fireEvent.click(basis.querySelector('[title="dotted"]')!);
    fireEvent.change(basis.querySelector('.gl-ls-w')!, { target: { value: '25' } });
    expect(last()[0].styles).toEqual({ basis: { dash: 'dotted', width: 20 } });
    fireEvent.click(screen.getByTitle('Back'));
    fireEvent.click(q('[data-type="macd"]')!);
    // MACD's primary line takes the instance colour.
    const line = q('[data-field="macd"]')!;
    expect(line.querySelector('.gl-ind-swatch-on')!.getAttribute('title')).toBe(INDICATOR_PALETTE[1]);
    fireEvent.click(screen.getByTitle('Back'));
    fireEvent.click(q('[data-type="vwap"]')!);
    const bands = () => qa('.gl-ind-band');
    expect(bands().map((b) => b.textContent)).toEqual(['1σ', '2σ', '3σ', '4σ', '5σ']);
    fireEvent.click(bands()[2]);
    fireEvent.click(bands()[0]);
    expect(last()[2].bands).toEqual([2, 3]);
    fireEvent.click(screen.getByTitle('Back'));
    fireEvent.click(q('[data-type="levels"]')!);
    fireEvent.click(screen.getByRole('checkbox', { name: 'IBH' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'PDL' }));
    expect(last()[3].levels).toEqual(['pdh', 'pdc', 'open', 'ibh']);
    // Selected levels carry a compact style editor (no swatches).
    expect(qa('.gl-ls-compact').length).toBe(4);
    expect(qa('.gl-ind-swatch-btn').length).toBe(0);
  });

  it('removes from the settings, and forgets the settings mode when closed', () => {
    const { last } = openManager(normalizeIndicators(['rsi']));
    fireEvent.click(screen.getByLabelText('RSI 14 settings'));
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(q('.gl-ind-mgr')).toBeNull();
    fireEvent.click(q('.gl-ind-btn')!);
    expect(q('.gl-ind-settings-head')).toBeNull();
    fireEvent.click(screen.getByLabelText('RSI 14 settings'));
    fireEvent.click(screen.getByLabelText('Remove'));
    expect(last()).toEqual([]);
    expect(q('.gl-ind-empty')).not.toBeNull();
    fireEvent.mouseDown(document.body);
    expect(q('.gl-ind-mgr')).toBeNull();
  });
});

describe('chart type menu', () => {
  it('lists the types with separators between groups, selects and closes; closes on scroll', () => {
    const onSelect = vi.fn();
    render(<ChartTypeMenu type="candles" onSelect={onSelect} />);
    const btn = q('.gl-ctype-btn')!;
    expect(btn.getAttribute('aria-label')).toBe('Chart type: Candles');
    fireEvent.click(btn);
    expect(qa('.gl-ctype-item').length).toBe(21);
    expect(qa('.gl-ctype-sep').length).toBe(5);
    expect(q('.gl-ctype-item-on .gl-ctype-label')!.textContent).toBe('Candles');
    fireEvent.click(screen.getByText('Renko'));
    expect(onSelect).toHaveBeenCalledWith('renko');
    expect(q('.gl-ctype-panel')).toBeNull();
    fireEvent.click(btn);
    fireEvent.scroll(window);
    expect(q('.gl-ctype-panel')).toBeNull();
  });

  it('keeps a drop-down 8 px inside the window, 4 px under its button', () => {
    const size = { width: 224, maxHeight: 560 };
    expect(placePanel({ left: 100, bottom: 30 }, size, { width: 1000, height: 800 })).toEqual({
      left: 100,
      top: 34,
    });
    expect(placePanel({ left: 900, bottom: 500 }, size, { width: 1000, height: 800 })).toEqual({
      left: 768,
      top: 232,
    });
    expect(placePanel({ left: -5, bottom: 30 }, size, { width: 200, height: 300 })).toEqual({
      left: 8,
      top: 8,
    });
  });
});

function Settings({
  start,
  seen,
  onClose,
}: {
  start: ChartAppearance;
  seen: (a: ChartAppearance) => void;
  onClose: () => void;
}) {
  const [a, setA] = useState(start);
  return (
    <ChartSettingsPanel
      appearance={a}
      symbol="ES"
      onClose={onClose}
      onChange={(n) => {
        seen(n);
        setA(n);
      }}
    />
  );
}

describe('chart settings panel', () => {
  const open = (start: ChartAppearance = {}) => {
    const seen = vi.fn<(a: ChartAppearance) => void>();
    const onClose = vi.fn();
    render(<Settings start={start} seen={seen} onClose={onClose} />);
    return { seen, onClose, last: () => seen.mock.calls[seen.mock.calls.length - 1][0] };
  };

  it('names the symbol and has every section', () => {
    open();
    expect(screen.getByRole('dialog').getAttribute('aria-label')).toBe('Chart settings: ES');
    expect(qa('.gl-set-group').map((g) => g.textContent)).toEqual([
      'Theme',
      'Canvas',
      'Candles',
      'Scale',
      'Status line',
      'Margins & time',
    ]);
  });

  it('keeps the precision when Decimals goes to Auto; Custom price line stores the up colour', () => {
    const { last } = open({ pricePrecision: 3 });
    fireEvent.change(screen.getByLabelText('Decimals'), { target: { value: 'auto' } });
    expect(last()).toEqual({ pricePrecision: 3, priceAuto: true });
    fireEvent.click(screen.getByTitle('Custom color'));
    expect(last().lastPriceColor).toBe('#00c853');
    expect(screen.getByTitle('Current price line color')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Follow candle direction'));
    expect('lastPriceColor' in last()).toBe(false);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Greyscale' }));
    expect(last().mode).toBe('grey');
    fireEvent.click(screen.getByText('Log'));
    expect(last().scaleLog).toBe(true);
  });

  it.each([
    ['Current price line width', '9', 'lastPriceWidth', 4],
    ['Current price line width', 'x', 'lastPriceWidth', 1],
    ['Headroom above price (%)', '55', 'marginTop', 40],
    [
      'Empty bar slots reserved right of the last bar, for drawings anchored in the future',
      '12.6',
      'futureBars',
      13,
    ],
  ] as const)('%s: typed %s stores %s = %s', (title, text, key, want) => {
    const { last } = open();
    fireEvent.change(screen.getByTitle(title), { target: { value: text } });
    expect(last()[key]).toBe(want);
  });

  it('shows the watermark opacity only with the watermark, clamped', () => {
    const { last } = open();
    expect(screen.queryByTitle('Watermark opacity (%)')).toBeNull();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Symbol watermark' }));
    fireEvent.change(screen.getByTitle('Watermark opacity (%)'), { target: { value: '80' } });
    expect(last()).toEqual({ watermark: true, watermarkOpacity: 50 });
  });

  it('survives the press that opened it, then closes on an outside press and on Escape', () => {
    vi.useFakeTimers();
    try {
      const { onClose } = open();
      fireEvent.mouseDown(document.body);
      expect(onClose).not.toHaveBeenCalled();
      act(() => vi.advanceTimersByTime(1));
      fireEvent.mouseDown(screen.getByText('Chart settings'));
      expect(onClose).not.toHaveBeenCalled();
      fireEvent.mouseDown(document.body);
      expect(onClose).toHaveBeenCalledTimes(1);
      fireEvent.keyDown(document, { key: 'Escape' });
      expect(onClose).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
