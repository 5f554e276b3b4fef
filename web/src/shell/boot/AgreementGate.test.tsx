// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AgreementGate } from './AgreementGate';

const page = () =>
  render(
    <AgreementGate>
      <div>the page</div>
    </AgreementGate>,
  );
const accepted = (v: string) => JSON.stringify({ v: 1, data: { v, at: 5 } });

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  delete window.__bx;
});

describe('agreement gate', () => {
  it('shows the page at once for an acceptance of this version', () => {
    localStorage.setItem('tp:eula2', accepted('1.0'));
    page();
    expect(screen.getByText('the page')).toBeTruthy();
    expect(screen.queryByText('Welcome aboard DevuverUziz')).toBeNull();
  });

  it.each([
    ['an older build\u2019s "tp:eula" only', { 'tp:eula': '1' }],
    ['an acceptance of version 1.1', { 'tp:eula2': accepted('1.1') }],
    ['an unreadable record', { 'tp:eula2': '{nope' }],
    ['a record without a version', { 'tp:eula2': JSON.stringify({ v: 1, data: { at: 5 } }) }],
  ])('stands in front of the page for %s', (_, records) => {
    for (const [k, v] of Object.entries(records)) localStorage.setItem(k, v);
    page();
    expect(screen.queryByText('the page')).toBeNull();
    expect(screen.getByText('Welcome aboard DevuverUziz')).toBeTruthy();
    expect(screen.getByText('v1.0')).toBeTruthy();
  });

  it('asks for the tick first, then stores the acceptance and drops the old record', () => {
    localStorage.setItem('tp:eula', '1');
    page();
    const agree = screen.getByRole('button', { name: 'I agree' });
    const box = screen.getByRole('checkbox', { name: 'I have read and agree to these terms' });
    expect(agree.getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(agree);
    expect(screen.getByText('Tick the box above first.')).toBeTruthy();
    fireEvent.click(box);
    expect(screen.queryByText('Tick the box above first.')).toBeNull();
    fireEvent.click(box);
    expect(screen.queryByText('Tick the box above first.')).toBeNull(); // until pressed again
    fireEvent.click(box);
    const before = Date.now();
    fireEvent.click(agree);
    expect(screen.getByText('the page')).toBeTruthy();
    const stored = JSON.parse(localStorage.getItem('tp:eula2') ?? '').data;
    expect(stored.v).toBe('1.0');
    expect(stored.at).toBeGreaterThanOrEqual(before);
    expect(localStorage.getItem('tp:eula')).toBeNull();
  });

  it('declines to a screen that quits inside the shell and goes back to the terms', () => {
    const invoke = vi.fn(async () => null);
    window.__bx = { label: 'main', invoke };
    page();
    fireEvent.click(screen.getByRole('button', { name: 'Decline' }));
    expect(screen.getByText('No problem. DevuverUziz needs your agreement to run.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Quit DevuverUziz' }));
    expect(invoke).toHaveBeenCalledWith('plugin:process|exit', { code: 0 });
    fireEvent.click(screen.getByRole('button', { name: 'Back to the terms' }));
    expect(screen.getByRole('button', { name: 'I agree' })).toBeTruthy();
  });

  it('offers no quit in a browser', () => {
    page();
    fireEvent.click(screen.getByRole('button', { name: 'Decline' }));
    expect(screen.queryByRole('button', { name: 'Quit DevuverUziz' })).toBeNull();
  });
});
