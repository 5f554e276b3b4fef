// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CONFIG, PRIOR, sessionBars } from './fixture';
import { DebriefPanel, type DebriefPanelProps } from './DebriefPanel';
import { findMoments } from './moments';

afterEach(cleanup);

const bars = sessionBars();
const moments = findMoments(bars, CONFIG, {
  priorVah: PRIOR.vah,
  priorVal: PRIOR.val,
  priorHigh: PRIOR.high,
  priorLow: PRIOR.low,
  priorPoorHigh: PRIOR.poorHigh,
});

function setup() {
  const calls: string[] = [];
  const props: DebriefPanelProps = {
    moments,
    bars,
    config: CONFIG,
    precision: 2,
    dayLabel: 'Jan 12',
    dayKey: '2027-01-12',
    days: [{ label: 'Jan 12', index: 1 }],
    focusedIndex: 1,
    historyRows: [],
    plans: [{ title: 'Long above VAH', state: 'achieved' }],
    clock: (at) => new Date(at - 5 * 3_600_000).toISOString().slice(11, 16),
    now: () => 42,
    onPickDay: vi.fn(),
    onJump: (at) => calls.push(`jump ${at}`),
    onRevealPlay: () => calls.push('play'),
    onLock: (l) => calls.push(l ? 'lock' : 'unlock'),
    onComplete: vi.fn(),
    onAddNote: vi.fn(),
    onClose: vi.fn(),
  };
  const view = render(<DebriefPanel {...props} />);
  return { calls, props, view };
}

const click = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));

describe('the debrief panel', () => {
  it('locks at each ask, unlocks and plays on a read, completes once and unlocks when it goes', () => {
    const { calls, props, view } = setup();
    expect(calls).toEqual([`jump ${moments[0].at}`, 'lock']);
    expect(screen.getByTestId('debrief-step').textContent).toBe('moment 1/3');
    click('Higher: the opening direction holds');
    expect(calls.slice(2)).toEqual(['unlock', 'play']);
    expect(screen.getByText('Your read matched.')).toBeTruthy();
    click('Next moment');
    expect(calls.slice(4)).toEqual([`jump ${moments[1].at}`, 'lock']);
    click('The break holds: higher from here');
    click('Next moment');
    click('No opinion');
    expect(screen.getByText('No call on this one.')).toBeTruthy();
    click('Finish');
    expect(screen.getByTestId('debrief-step').textContent).toBe('summary');
    expect(props.onComplete).toHaveBeenCalledTimes(1);
    const record = (props.onComplete as ReturnType<typeof vi.fn>).mock.calls[0][0];
    expect(record).toMatchObject({ day: '2027-01-12', at: 42 });
    expect(record.moments.map((m: { score: string }) => m.score)).toEqual(['right', 'right', 'pass']);
    expect(screen.getByText('Plan Long above VAH: achieved. Outcome unanswered')).toBeTruthy();
    const area = screen.getByLabelText('Drafted journal entry') as HTMLTextAreaElement;
    expect(area.value).toContain('Reads: 2 of 2 matched, 1 passed.');
    expect(area.value).toContain("Plan 'Long above VAH': achieved.");
    view.rerender(<DebriefPanel {...props} plans={[]} />);
    expect(props.onComplete).toHaveBeenCalledTimes(1);

    fireEvent.change(area, { target: { value: '  my own words  ' } });
    click('Add to Notes');
    expect(props.onAddNote).toHaveBeenCalledWith('my own words');
    expect((screen.getByRole('button', { name: 'Added to Notes' }) as HTMLButtonElement).disabled).toBe(true);
    const before = calls.length;
    act(() => view.unmount());
    expect(calls.slice(before)).toEqual(['unlock']);
  });

  it('keeps "Add to Notes" off for an empty draft', () => {
    setup();
    for (const name of [/Higher/, 'Next moment', /Range|break holds/, 'Next moment', 'No opinion', 'Finish'])
      click(name);
    fireEvent.change(screen.getByLabelText('Drafted journal entry'), { target: { value: '  ' } });
    expect((screen.getByRole('button', { name: 'Add to Notes' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
