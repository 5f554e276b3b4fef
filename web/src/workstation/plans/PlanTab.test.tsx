// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeDraft, type Scenario } from './model';
import { PlanTab } from './PlanTab';
import type { PlanTabOps } from './usePlans';

afterEach(cleanup);

function setup(scenarios: Scenario[] = []) {
  let n = 0;
  const ops = {
    takeEditorRequest: () => false,
    makeDraft: () => makeDraft('ES', Date.UTC(2026, 5, 2, 14), undefined, () => ++n / 10),
    scenarios,
    currentPrice: null,
    onSave: vi.fn(),
    onArm: vi.fn(),
    onSaveAndArm: vi.fn(),
    onDisarm: vi.fn(),
    onDuplicate: vi.fn(),
    onRemove: vi.fn(),
    outcomesOn: false,
    onToggleOutcomes: vi.fn(),
    onOutcome: vi.fn(),
    backlog: null,
    onBacklogOutcome: vi.fn(),
  } as unknown as PlanTabOps;
  render(<PlanTab ops={ops} precision={2} signal={0} />);
  const editor = () => document.querySelector('[data-plan-editor]') as HTMLElement;
  const saved = () => (ops.onSave as ReturnType<typeof vi.fn>).mock.calls.at(-1)![0] as Scenario;
  return { ops, editor, saved };
}

const type = (box: HTMLElement, text: string) => {
  fireEvent.focus(box);
  fireEvent.change(box, { target: { value: text } });
  fireEvent.blur(box);
};
const boxes = (root: HTMLElement, label: string) =>
  within(root)
    .queryAllByLabelText(label)
    .map((b) => (b as HTMLInputElement).value);

describe('the plan editor shows the numbers the draft holds', () => {
  it('after a row above is removed: conditions and targets', () => {
    const { editor, saved } = setup();
    fireEvent.click(screen.getByText('New scenario'));
    const levelTo = (i: number, price: string) => {
      fireEvent.change(within(editor()).getAllByLabelText('Level')[i], { target: { value: 'price' } });
      type(within(editor()).getAllByLabelText('Price')[i], price);
    };
    levelTo(0, '5000');
    fireEvent.click(within(editor()).getAllByText('+ condition')[0]);
    levelTo(1, '6000');
    fireEvent.click(within(editor()).getAllByLabelText('Remove condition')[0]);
    expect(boxes(editor(), 'Price')).toEqual(['6000']);

    fireEvent.click(within(editor()).getByText('+ target'));
    fireEvent.click(within(editor()).getByText('+ target'));
    levelTo(1, '5300');
    levelTo(2, '5400');
    // The first target's remove button: the row of the second level picker.
    const targetRow = within(editor()).getAllByLabelText('Level')[1].parentElement!;
    fireEvent.click(within(targetRow).getByText('×'));
    expect(boxes(editor(), 'Price')).toEqual(['6000', '5400']);

    fireEvent.click(screen.getByText('Save draft'));
    const s = saved();
    expect(s.trigger).toEqual([{ kind: 'cross', dir: 'above', level: { kind: 'price', price: 6000 } }]);
    expect(s.targets).toEqual([{ kind: 'price', price: 5400 }]);
  });

  it('once the box is left: a clamped hold, a refused time', () => {
    const { editor, saved } = setup();
    fireEvent.click(screen.getByText('New scenario'));
    const kind = within(editor()).getAllByRole('combobox')[1];
    fireEvent.change(kind, { target: { value: 'hold' } });
    const minutes = within(editor()).getByLabelText('Minutes') as HTMLInputElement;
    fireEvent.focus(minutes);
    fireEvent.change(minutes, { target: { value: '500' } });
    // Typing is left alone while the box has the focus.
    expect(minutes.value).toBe('500');
    fireEvent.blur(minutes);
    expect(minutes.value).toBe('240');

    fireEvent.change(within(editor()).getAllByRole('combobox')[1], { target: { value: 'by-time' } });
    const time = within(editor()).getByTitle('ET time, HH:MM') as HTMLInputElement;
    expect(time.value).toBe('10:30');
    type(time, '9:7');
    expect(time.value).toBe('10:30');
    type(time, '9:45');
    expect(time.value).toBe('9:45');
    fireEvent.click(screen.getByText('Save draft'));
    expect(saved().trigger).toEqual([{ kind: 'by-time', minuteEt: 585 }]);
  });

  it('of another scenario taken into the open editor', () => {
    const at = (price: number, id: string): Scenario => ({
      ...makeDraft('ES', Date.UTC(2026, 5, 2, 14)),
      id,
      trigger: [{ kind: 'cross', dir: 'above', level: { kind: 'price', price } }],
    });
    const { editor } = setup([at(5100, 'bp:1:1'), at(5200, 'bp:1:2')]);
    const edit = screen.getAllByText('Edit');
    fireEvent.click(edit[0]);
    const first = boxes(editor(), 'Price');
    fireEvent.click(screen.getAllByText('Edit')[1]);
    expect([first, boxes(editor(), 'Price')].sort()).toEqual([['5100'], ['5200']]);
  });
});
