// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { kept } from './keepRender';

type Rec = { a: number; b: number; c: number };

function harness() {
  const renders: string[] = [];
  const clicks: string[] = [];
  function Panel(p: {
    rec: Rec;
    opts: { size: number; onPick: (v: string) => void };
    tag: string;
    child?: React.ReactNode;
    onGo: () => void;
  }) {
    renders.push(`${p.tag}:${p.rec.a}`);
    return (
      <div>
        <button type="button" onClick={p.onGo}>
          go
        </button>
        <button type="button" onClick={() => p.opts.onPick(`b=${p.rec.b}`)}>
          pick
        </button>
        {p.child}
      </div>
    );
  }
  const Kept = kept(Panel, ['rec']);
  const ui = (rec: Rec, tag = 't', size = 1, child?: React.ReactNode) => (
    <Kept
      rec={rec}
      tag={tag}
      opts={{ size, onPick: (v) => clicks.push(`${tag}/${v}`) }}
      child={child}
      onGo={() => clicks.push(`go ${tag} ${rec.c}`)}
    />
  );
  return { renders, clicks, ui };
}

describe('kept', () => {
  it('skips a render while only callbacks and unread fields change, and calls the latest callbacks', () => {
    const h = harness();
    const r = render(h.ui({ a: 1, b: 1, c: 1 }));
    r.rerender(h.ui({ a: 1, b: 2, c: 2 }));
    expect(h.renders).toEqual(['t:1']);
    // The callbacks run with the latest props' closures and records.
    fireEvent.click(screen.getByText('go'));
    fireEvent.click(screen.getByText('pick'));
    expect(h.clicks).toEqual(['go t 2', 't/b=2']);
    // `b` was read in a handler: from now on a change of it renders again.
    r.rerender(h.ui({ a: 1, b: 3, c: 3 }));
    expect(h.renders).toEqual(['t:1', 't:1']);
    r.rerender(h.ui({ a: 1, b: 3, c: 4 }));
    expect(h.renders).toHaveLength(2);
  });

  it.each([
    ['a read field', (h: ReturnType<typeof harness>) => h.ui({ a: 2, b: 1, c: 1 })],
    ['a plain prop', (h: ReturnType<typeof harness>) => h.ui({ a: 1, b: 1, c: 1 }, 'u')],
    ['a nested value', (h: ReturnType<typeof harness>) => h.ui({ a: 1, b: 1, c: 1 }, 't', 2)],
    ['an element child', (h: ReturnType<typeof harness>) => h.ui({ a: 1, b: 1, c: 1 }, 't', 1, <i>x</i>)],
  ])('renders again for a change of %s', (_what, next) => {
    const h = harness();
    const r = render(h.ui({ a: 1, b: 1, c: 1 }, 't', 1, <b>x</b>));
    r.rerender(next(h));
    expect(h.renders).toHaveLength(2);
  });

  it('walking a tracked record whole makes any change of it count', () => {
    const seen: string[] = [];
    const Whole = kept(
      (p: { rec: Rec }) => {
        seen.push(JSON.stringify({ ...p.rec }));
        return null;
      },
      ['rec'],
    );
    const r = render(<Whole rec={{ a: 1, b: 1, c: 1 }} />);
    act(() => r.rerender(<Whole rec={{ a: 1, b: 1, c: 2 }} />));
    expect(seen).toEqual(['{"a":1,"b":1,"c":1}', '{"a":1,"b":1,"c":2}']);
  });
});
