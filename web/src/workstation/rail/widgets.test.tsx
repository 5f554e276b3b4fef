// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { TimeInput } from './TimeInput';
import { TextField } from './widgets';

afterEach(cleanup);

/** A days field kept between 8 and 25, empty for "as many as there are". */
function Days() {
  const [days, setDays] = useState<number | null>(null);
  return (
    <TextField
      label="Days"
      value={String(days ?? 25)}
      commit={(t) => setDays(t.trim() === '' ? null : Math.min(25, Math.max(8, Math.round(Number(t)))))}
    />
  );
}

function Start() {
  const [minute, setMinute] = useState(570);
  return <TimeInput label="Start" minute={minute} timezone="America/New_York" onChange={setMinute} />;
}

const leave = (box: HTMLElement, text: string) => {
  fireEvent.change(box, { target: { value: text } });
  fireEvent.blur(box);
  return (box as HTMLInputElement).value;
};

describe('a rail field, once left, shows what is kept', () => {
  it.each([
    ['clamped to a new value', ['500'], '25'],
    ['clamped to the value already kept', ['500', '900'], '25'],
    ['emptied to the default it already showed', [''], '25'],
    ['taken as typed', ['12'], '12'],
  ])('%s', (_, entries, shown) => {
    render(<Days />);
    const box = screen.getByLabelText('Days');
    let last = '';
    for (const t of entries) last = leave(box, t);
    expect(last).toBe(shown);
  });

  it('a time it cannot read leaves the kept time', () => {
    render(<Start />);
    const box = screen.getByLabelText('Start') as HTMLInputElement;
    const kept = box.value;
    expect(leave(box, '25:99')).toBe(kept);
    expect(leave(box, '10:15')).toBe('10:15');
  });
});
