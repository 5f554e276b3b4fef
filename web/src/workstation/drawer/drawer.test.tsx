// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { classifyDay } from '../../structure';
import { day, STEP_UP } from '../../structure/testFixtures';
import { Drawer, type DrawerProps } from './Drawer';
import { GLOSSARY, glossaryTerms } from './glossary';
import type { RateRow } from './parts';
import { copyReadText } from './readText';
import { NO_SIGNALS, readFolds, splitTerms, takeSignals, type Signals } from './terms';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe('term linker', () => {
  it.each<[string, string, (string | undefined)[]]>([
    ['the longer of two overlapping terms', 'at the VAH now', [undefined, 'vah', undefined]],
    ['a three-word term as one link', 'the Value Area High held', [undefined, 'vah', undefined]],
    ['nothing inside a word', 'VAHS and IBM and 2VA', [undefined]],
    ['aliases, any case', 'a naked vpoc above', [undefined, 'naked-poc', undefined]],
  ])('links %s', (_n, text, ids) => {
    const parts = splitTerms(text);
    expect(parts.map((p) => p.id)).toEqual(ids);
    expect(parts.map((p) => p.text).join('')).toBe(text);
  });

  it('holds 48 entries, the six house-method texts verbatim, terms longest first', () => {
    expect(GLOSSARY).toHaveLength(48);
    expect(GLOSSARY.filter((e) => e.category === 'House method').map((e) => e.id)).toEqual([
      'weak-reference',
      'poor-reference',
      'change-level',
      'looks',
      'dynamic-static-reference',
      'rth-gap',
    ]);
    const lengths = glossaryTerms.map((t) => t.text.length);
    expect(lengths).toEqual([...lengths].sort((a, b) => b - a));
  });
});

describe('tab signals', () => {
  it('shows a twice-raised signal once and waits for the next rise', () => {
    let taken: Signals = NO_SIGNALS;
    const raised = { ...NO_SIGNALS, journal: 2 };
    const first = takeSignals(raised, taken);
    expect(first?.tab).toBe('journal');
    taken = first!.taken;
    expect(takeSignals(raised, taken)).toBeNull();
    expect(takeSignals({ ...raised, journal: 3 }, taken)?.tab).toBe('journal');
  });
});

const profile = day(STEP_UP as [number, number][]);
const read = classifyDay(profile, { developing: false });

function props(over: Partial<DrawerProps> = {}): DrawerProps {
  return {
    profile,
    composite: false,
    precision: 2,
    vaMetric: 'volume',
    read,
    loading: false,
    timeTravel: false,
    signals: NO_SIGNALS,
    taken: NO_SIGNALS,
    onTaken: () => {},
    onAddLine: () => {},
    ...over,
  };
}

const rows = (n: number): RateRow[] => [{ id: 'after-x', group: 'After', label: 'Value higher', hits: 5, n }];

describe('drawer', () => {
  it.each<[number, boolean]>([
    [7, true],
    [8, false],
  ])('with %s sessions the small-history warning shows: %s', (sessions, warned) => {
    render(<Drawer {...props({ whatNext: { rows: rows(12), sessions } })} />);
    fireEvent.click(screen.getByRole('tab', { name: 'Stats' }));
    expect(screen.queryByText(/Small history/) !== null).toBe(warned);
  });

  it.each<[number, string, boolean]>([
    [9, '5 of 9', false],
    [10, '50%', true],
  ])('a rate row with n = %s shows "%s", bar %s', (n, text, bar) => {
    const { container } = render(<Drawer {...props({ whatNext: { rows: rows(n), sessions: 20 } })} />);
    fireEvent.click(screen.getByRole('tab', { name: 'Stats' }));
    expect(container.querySelector('[data-rate-row="after-x"]')?.textContent).toContain(text);
    expect(container.querySelector('[data-bar]') !== null).toBe(bar);
  });

  it('a term link opens Learn on its entry; a fold survives a new drawer', () => {
    const { unmount } = render(<Drawer {...props()} />);
    const link = document.querySelector<HTMLElement>('[data-term]');
    expect(link).not.toBeNull();
    const id = link!.dataset.term!;
    fireEvent.click(link!);
    expect(screen.getByRole('tab', { name: 'Learn' }).getAttribute('aria-selected')).toBe('true');
    expect(document.querySelector(`[data-entry="${id}"]`)).not.toBeNull();
    fireEvent.click(screen.getByRole('tab', { name: 'Read' }));
    fireEvent.click(document.querySelector('[data-section="read.value"] button')!);
    unmount();
    expect(readFolds()).toEqual({ 'read.value': true });
    render(<Drawer {...props()} />);
    expect(document.querySelector('[data-section="read.value"] button')?.getAttribute('aria-expanded')).toBe(
      'false',
    );
  });

  it('the journal signal raised while closed opens on Notes', () => {
    const onTaken = vi.fn();
    render(<Drawer {...props({ signals: { ...NO_SIGNALS, journal: 2 }, onTaken })} />);
    expect(screen.getByText('No session for notes yet.')).toBeTruthy();
    expect(onTaken).toHaveBeenCalledWith({ ...NO_SIGNALS, journal: 2 });
  });

  it('copies the read, leaving the close out in time travel', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    render(<Drawer {...props({ timeTravel: true, clipboard: { writeText } })} />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy read' })));
    const text = (writeText.mock.calls[0] as unknown as [string])[0];
    expect(text).toBe(copyReadText(read, profile, { timeTravel: true, precision: 2 }));
    expect(text.split('\n')[2]).toBe(`Open: ${read.openDisplay}`);
    expect(copyReadText(read, profile, { timeTravel: false, precision: 2 }).split('\n')[2]).toBe(
      `Open: ${read.openDisplay} · ${read.closeLocation}`,
    );
  });
});
