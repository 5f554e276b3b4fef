// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useBlockedPress } from './blocked';
import { HelpCard, setHelpCardsEnabled } from './HelpCard';
import { HELP_CARDS } from './helpCards';
import { ART_ICONS, Icon, LINE_ICONS } from './icons';
import { modifierLabel } from './keys';
import {
  clampTipCenter,
  helpCardCenter,
  helpCardGoesBelow,
  tooltipGoesAbove,
  tooltipWraps,
} from './placement';
import { Tooltip } from './Tooltip';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setHelpCardsEnabled(true);
});

const box = (top: number, left = 100, width = 40, height = 20) => ({
  left,
  right: left + width,
  top,
  bottom: top + height,
});

function placeAt(el: HTMLElement, top: number, left = 100) {
  el.getBoundingClientRect = () => ({
    ...box(top, left),
    x: left,
    y: top,
    width: 40,
    height: 20,
    toJSON: () => ({}),
  });
}

describe('placement of tips and cards', () => {
  it.each([
    [40, false],
    [48, false],
    [49, true],
  ])('a tooltip over an element %i px from the top goes above: %s', (top, above) => {
    expect(tooltipGoesAbove(box(top))).toBe(above);
  });

  it('wraps tooltip texts longer than 60 characters only', () => {
    expect(tooltipWraps('x'.repeat(60))).toBe(false);
    expect(tooltipWraps('x'.repeat(61))).toBe(true);
  });

  it.each([
    [149, true],
    [150, false],
  ])('a help card over an element %i px from the top goes below: %s', (top, below) => {
    expect(helpCardGoesBelow(box(top))).toBe(below);
  });

  it.each([
    [20, 800, 158],
    [400, 800, 400],
    [790, 800, 642],
  ])('centres a help card for an anchor at x %i in a %i px window at %i', (x, w, c) => {
    expect(helpCardCenter(box(0, x - 20), w)).toBe(c);
  });

  it('keeps a tip 8 px inside the window', () => {
    expect(clampTipCenter(0, 100, 500)).toBe(58);
    expect(clampTipCenter(499, 100, 500)).toBe(442);
  });

  it('draws the tooltip text on one line below a high anchor', () => {
    render(
      <Tooltip text={'y'.repeat(60)}>
        <button>anchor</button>
      </Tooltip>,
    );
    const wrap = screen.getByText('anchor').parentElement!;
    placeAt(wrap, 40);
    fireEvent.pointerEnter(wrap);
    const tip = screen.getByRole('tooltip');
    expect(tip.style.whiteSpace).toBe('nowrap');
    expect(tip.style.top).toBe('68px');
    fireEvent.pointerLeave(wrap);
    expect(screen.queryByRole('tooltip')).toBeNull();
  });
});

describe('HelpCard', () => {
  function hover(top: number) {
    render(
      <HelpCard card={HELP_CARDS.railChart}>
        <button>rail</button>
      </HelpCard>,
    );
    const wrap = screen.getByText('rail').parentElement!;
    placeAt(wrap, top);
    fireEvent.pointerEnter(wrap);
    return wrap;
  }

  it('shows after 600 ms of rest, below an anchor 149 px from the top', () => {
    vi.useFakeTimers();
    hover(149);
    act(() => vi.advanceTimersByTime(599));
    expect(screen.queryByText('Chart')).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    const card = screen.getByRole('tooltip');
    expect(card.textContent).toContain(HELP_CARDS.railChart.body);
    expect(card.style.top).toBe(`${149 + 20 + 8}px`);
    expect(card.style.transform).toBe('');
  });

  it('opens above at 150 px and hides on a press', () => {
    vi.useFakeTimers();
    const wrap = hover(150);
    act(() => vi.advanceTimersByTime(600));
    expect(screen.getByRole('tooltip').style.transform).toBe('translateY(-100%)');
    fireEvent.mouseDown(wrap);
    expect(screen.queryByRole('tooltip')).toBeNull();
  });

  it.each([
    ['leaving first', (wrap: HTMLElement) => fireEvent.pointerLeave(wrap)],
    ['switched off', () => setHelpCardsEnabled(false)],
  ])('shows nothing when %s', (_, step) => {
    vi.useFakeTimers();
    const wrap = hover(300);
    act(() => {
      vi.advanceTimersByTime(300);
      step(wrap);
      vi.advanceTimersByTime(1000);
    });
    expect(screen.queryByRole('tooltip')).toBeNull();
  });
});

describe('useBlockedPress', () => {
  it('shows the reason only after a press, and forgets the press when the reason goes', () => {
    const { result, rerender } = renderHook(({ reason }) => useBlockedPress(reason), {
      initialProps: { reason: 'Accept the terms first.' as string | null },
    });
    expect(result.current).toMatchObject({ shown: null, blocked: true });
    let taken = false;
    act(() => {
      taken = result.current.press();
    });
    expect(taken).toBe(true);
    expect(result.current.shown).toBe('Accept the terms first.');

    rerender({ reason: null });
    expect(result.current).toMatchObject({ shown: null, blocked: false });
    expect(result.current.press()).toBe(false);

    rerender({ reason: 'Type a key.' });
    expect(result.current.shown).toBeNull();
  });
});

describe('icons and labels', () => {
  it('has the four art icons and the 69 line icons', () => {
    expect(Object.keys(ART_ICONS)).toEqual(['crows-nest', 'morning-brief', 'tools', 'morning-brief-alt']);
    expect(Object.keys(LINE_ICONS)).toHaveLength(69);
    const { container } = render(
      <>
        <Icon name="tools" size={20} />
        <Icon name="wheel" />
        <Icon name="constructor" />
      </>,
    );
    const [art, line, none] = container.querySelectorAll('svg');
    expect(art.getAttribute('viewBox')).toBe('0 0 284.22 512.16');
    expect(art.querySelector('path')!.getAttribute('vector-effect')).toBe('non-scaling-stroke');
    expect(line.getAttribute('width')).toBe('16');
    expect(line.getAttribute('stroke-width')).toBe('2');
    expect(none.getAttribute('viewBox')).toBe('0 0 24 24');
    expect(none.childElementCount).toBe(0);
  });

  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'Linux', '⌘'],
    ['Mozilla/5.0 (iPad; CPU OS 17_0)', '', '⌘'],
    ['', 'MacIntel', '⌘'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'MacIntel', 'Ctrl+'],
    ['', '', 'Ctrl+'],
  ])('modifier label for agent %j on %j is %s', (userAgent, platform, label) => {
    vi.stubGlobal('navigator', { userAgent, platform });
    expect(modifierLabel()).toBe(label);
  });
});
