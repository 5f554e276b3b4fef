// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Modal } from './Modal';

afterEach(cleanup);

function tab(shift = false): boolean {
  // fireEvent answers false when a handler called preventDefault.
  return fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey: shift });
}

function Form({ onClose = () => {} }: { onClose?: () => void }) {
  return (
    <Modal open onClose={onClose}>
      <button>first</button>
      <input aria-label="middle" />
      <button>last</button>
      <button disabled>off</button>
      <span tabIndex={-1}>skipped</span>
    </Modal>
  );
}

describe('Modal focus', () => {
  it('keeps the focus on itself when nothing inside can take it', () => {
    render(
      <Modal open onClose={() => {}}>
        <p>Just text</p>
      </Modal>,
    );
    const dialog = screen.getByRole('dialog');
    expect(document.activeElement).toBe(dialog);
    expect(tab()).toBe(false);
    expect(document.activeElement).toBe(dialog);
    expect(tab(true)).toBe(false);
    expect(document.activeElement).toBe(dialog);
  });

  it('starts on the first focusable element and wraps at both ends, skipping disabled ones', () => {
    render(<Form />);
    const first = screen.getByText('first');
    const last = screen.getByText('last');
    expect(document.activeElement).toBe(first);

    expect(tab(true)).toBe(false);
    expect(document.activeElement).toBe(last);
    expect(tab()).toBe(false);
    expect(document.activeElement).toBe(first);

    // Between the ends the browser moves the focus itself.
    screen.getByLabelText('middle').focus();
    expect(tab()).toBe(true);
    expect(tab(true)).toBe(true);
  });

  it.each([
    ['the dialog itself', true, 'last'],
    ['outside the dialog', true, 'last'],
    ['outside the dialog', false, 'first'],
  ])('brings the focus back in from %s (shift %s)', (where, shift, target) => {
    const outside = document.createElement('button');
    document.body.appendChild(outside);
    render(<Form />);
    if (where === 'outside the dialog') outside.focus();
    else screen.getByRole('dialog').focus();
    expect(tab(shift)).toBe(false);
    expect(document.activeElement).toBe(screen.getByText(target));
    outside.remove();
  });

  it('closes on Escape and on a press of the backdrop, not on a press inside', () => {
    const onClose = vi.fn();
    render(<Form onClose={onClose} />);
    fireEvent.mouseDown(screen.getByText('first'));
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('gives the focus back on closing, and stops listening', () => {
    const onClose = vi.fn();
    function Host() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button onClick={() => setOpen(true)}>opener</button>
          <button onClick={() => setOpen(false)}>shut</button>
          <Modal open={open} onClose={onClose} title="Hello">
            <input aria-label="inside" />
          </Modal>
        </>
      );
    }
    render(<Host />);
    const opener = screen.getByText('opener');
    opener.focus();
    fireEvent.click(opener);
    expect(screen.getByRole('dialog', { name: 'Hello' })).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByLabelText('Close'));
    act(() => screen.getByText('shut').click());
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
  });

  it('leaves the focus alone when the element it came from is gone', () => {
    const before = document.createElement('button');
    document.body.appendChild(before);
    before.focus();
    const { rerender } = render(<Form />);
    before.remove();
    rerender(<Modal open={false} onClose={() => {}} />);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(document.body);
  });
});
