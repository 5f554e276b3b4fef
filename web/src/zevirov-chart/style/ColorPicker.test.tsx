// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ColorPicker } from './ColorPicker';
import { recentColors } from './colorCode';

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe('the system colour chooser', () => {
  it('follows every colour the chooser passes through and remembers only the final one', async () => {
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((f) => {
      f(0);
      return 0;
    });
    const onPick = vi.fn();
    const { container } = render(<ColorPicker value="#2f6fdf" onPick={onPick} label="Line" />);
    fireEvent.click(screen.getByLabelText('Choose line'));
    await act(async () => fireEvent.click(screen.getByText('More colors…')));
    const native = () => container.querySelector('input[type="color"]') as HTMLInputElement;
    fireEvent.input(native(), { target: { value: '#112233' } });
    expect(native()).not.toBeNull();
    fireEvent.input(native(), { target: { value: '#445566' } });
    expect(onPick.mock.calls.map((c) => c[0])).toEqual(['#112233', '#445566']);
    expect(recentColors()).toEqual([]);
    fireEvent.change(native(), { target: { value: '#445566' } });
    expect(recentColors()).toEqual(['#445566']);
    expect(native()).toBeNull();
  });
});
