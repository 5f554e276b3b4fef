// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AddSetControl } from './AddSetControl';

afterEach(cleanup);

const click = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));

describe('AddSetControl', () => {
  it('is disabled at the limit', () => {
    render(<AddSetControl count={8} onAdd={() => {}} />);
    expect(screen.getByRole('button', { name: '+ Add set (8/8)' })).toHaveProperty('disabled', true);
  });

  it('switches a span set to Full day with its colour and explains the span', () => {
    const onAdd = vi.fn();
    render(<AddSetControl count={3} onAdd={onAdd} />);
    click('+ Add set (3/8)');
    expect(screen.getByRole('button', { name: 'Add RTH set' })).toBeTruthy();
    click('Week');
    expect(
      screen.getByText(
        "One volume profile per week from this session's hours, placed on its last day. Value area, POC and naked VPOC as usual; no TPO letters.",
      ),
    ).toBeTruthy();
    click('Add Weekly Full day set');
    expect(onAdd).toHaveBeenCalledWith('fullday', 'pink', 'week');
    expect(screen.queryByRole('button', { name: /^Add .* set$/ })).toBeNull();
  });

  it('keeps a preset picked by hand when the span changes, and keeps choices across reopening', () => {
    const onAdd = vi.fn();
    render(<AddSetControl count={1} onAdd={onAdd} />);
    click('+ Add set (1/8)');
    click(/^Custom/);
    click('Blue');
    click('Month');
    click('+ Add set (1/8)');
    click('+ Add set (1/8)');
    click('Add Monthly Custom set');
    expect(onAdd).toHaveBeenCalledWith('custom', 'blue', 'month');
  });
});
