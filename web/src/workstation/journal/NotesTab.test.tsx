// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NotesTab } from './NotesTab';
import type { JournalTabData } from './useNotes';

afterEach(cleanup);

const at = (h: number, m: number) => new Date(2027, 0, 12, h, m).getTime();

function setup(over: Partial<JournalTabData> = {}) {
  const data: JournalTabData = {
    dayLabel: 'Jan 12',
    entries: [
      { id: 'a', at: at(9, 45), kind: 'alert', text: 'Alert fired: ES touched 5010.00', price: 5010 },
      {
        id: 'b',
        at: at(10, 5),
        kind: 'note',
        text: 'held\nthe high',
        compass: { long: 'edge', short: 'extended', factors: ['Above value'] },
        shot: 's:1',
      },
    ],
    lastPrice: 5012.25,
    precision: 2,
    snapOn: false,
    onToggleSnap: vi.fn(),
    onAdd: vi.fn(async () => {}),
    onRemove: vi.fn(),
    onCopy: vi.fn(),
    onPdf: vi.fn(async () => {}),
    building: false,
    ...over,
  };
  const pin = vi.fn();
  const debrief = vi.fn();
  render(<NotesTab data={data} onOpenDebrief={debrief} onPinLine={pin} />);
  return { data, pin, debrief };
}

describe('the Notes tab', () => {
  it('lists the entries newest first with their marks, and drops a line at a pinned price', () => {
    const { data, pin, debrief } = setup({ onPrevDay: vi.fn() });
    expect(screen.getByTestId('notes-day').textContent).toBe('Notes · Jan 12');
    expect(screen.getByText('2 entries')).toBeTruthy();
    const rows = document.querySelectorAll('[data-entry]');
    expect([...rows].map((r) => r.getAttribute('data-entry'))).toEqual(['b', 'a']);
    expect(rows[0].textContent).toContain('Compass: Long Edge · Short Extended · Above value');
    expect(rows[0].querySelector('[data-shot]')).toBeTruthy();
    expect(rows[1].textContent).toMatch(/^09:45auto@ 5010\.00/);
    fireEvent.click(screen.getByRole('button', { name: '@ 5010.00' }));
    expect(pin).toHaveBeenCalledWith(5010, 'Note 5010.00', 'Alert fired: ES touched 5010.00');
    expect((screen.getByRole('button', { name: 'Next day' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Previous day' }));
    expect(data.onPrevDay).toHaveBeenCalled();
    fireEvent.click(screen.getAllByRole('button', { name: 'Delete entry' })[0]);
    expect(data.onRemove).toHaveBeenCalledWith('b');
    fireEvent.click(screen.getByRole('button', { name: 'Debrief' }));
    expect(debrief).toHaveBeenCalled();
  });

  it('adds a note pinned at the last price and empties the box; whitespace adds nothing', () => {
    const { data } = setup();
    const box = screen.getByPlaceholderText('What did you see?') as HTMLTextAreaElement;
    const add = screen.getByRole('button', { name: 'Add' }) as HTMLButtonElement;
    fireEvent.change(box, { target: { value: '   ' } });
    expect(add.disabled).toBe(true);
    fireEvent.change(box, { target: { value: ' a look ' } });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Pin at 5012.25' }));
    fireEvent.click(add);
    expect(data.onAdd).toHaveBeenCalledWith(' a look ', 5012.25);
    expect(box.value).toBe('');
  });

  it('says so when the day is empty and keeps copy and PDF off; the PDF button shows its build', () => {
    setup({ entries: [], lastPrice: null });
    expect(screen.getByText(/^Nothing here yet\./)).toBeTruthy();
    expect(screen.getByText('0 entries')).toBeTruthy();
    expect(screen.getByRole('checkbox', { name: 'Pin at last price' })).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Copy day' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Download PDF' }) as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    setup({ building: true });
    expect((screen.getByRole('button', { name: 'Building PDF...' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
  });
});
