// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SET_STYLE } from '../../workstation/constants';
import type { SetStyle } from '../display';
import { StylePanel } from './StylePanel';

afterEach(cleanup);

const panel = (style: SetStyle, onChange = vi.fn()) => {
  render(<StylePanel style={style} onChange={onChange} mode="dark" />);
  return screen.getByTestId('style-panel');
};

describe('what the style panel shows for absent keys', () => {
  it('shows the halfback line width the chart draws while none is stored', () => {
    const p = panel({ ...DEFAULT_SET_STYLE, showHalfback: true });
    const block = p.querySelector('[data-block="#ffffff"]') as HTMLElement;
    expect((within(block).getByLabelText('Line width') as HTMLInputElement).value).toBe('1.5');
    expect(within(block).getByText('1.5')).toBeTruthy();
  });

  it('shows the tier colours of the column a style without a column list draws, and adds beside it', () => {
    const onChange = vi.fn();
    const style = { ...DEFAULT_SET_STYLE, cVolHigh: '#3a86ff', cVolMid: '#93bbff', cVolLow: '#d7e6ff' };
    const p = panel(style, onChange);
    const block = p.querySelector('[data-block="volume-column"]') as HTMLElement;
    expect(within(block).getByLabelText('Choose high').style.background).toBe('rgb(58, 134, 255)');
    expect(within(block).getByLabelText('Choose low').style.background).toBe('rgb(215, 230, 255)');
    fireEvent.click(within(p).getByRole('button', { name: '+ Add volume profile' }));
    const [first, added] = onChange.mock.calls[0][0].volumes;
    expect(first).toMatchObject({ cHigh: '#3a86ff', cMid: '#93bbff', cLow: '#d7e6ff' });
    expect(added).toMatchObject({ cHigh: '#ff0000', cMid: '#ff2ea8', cLow: '#f0f0f0' });
  });
});
