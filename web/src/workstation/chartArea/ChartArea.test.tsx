// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ChartArea } from './ChartArea';
import { EmptyChart } from './EmptyChart';
import { autoPriceBounds } from './priceWindow';
import { usePriceWindow, type PriceWindowControl } from './usePriceWindow';

afterEach(cleanup);

const bounds = autoPriceBounds([{ rangeLow: 4480, rangeHigh: 4520 }], 0.25);
let control: PriceWindowControl | null = null;

function Host({
  sample = true,
  profiles = true,
  compositeEmpty = false,
}: {
  sample?: boolean;
  profiles?: boolean;
  compositeEmpty?: boolean;
}) {
  const pw = usePriceWindow(bounds, 0.25);
  control = pw;
  return (
    <ChartArea
      view={compositeEmpty ? 'composite' : 'multi'}
      compositeEmpty={compositeEmpty}
      sample={sample}
      hasProfiles={profiles}
      hasTicker={false}
      priceWindow={pw}
      multiMargins={{ top: 40, bottom: 24 }}
      onCamera={() => {}}
      onDropCsv={onDrop}
      onNewSample={() => {}}
      onImportCsv={() => {}}
    >
      <div>chart</div>
    </ChartArea>
  );
}
const onDrop = vi.fn();

describe('chart area', () => {
  it('a wheel step sets the manual window, double click clears it', () => {
    render(<Host />);
    const area = screen.getByTestId('chart-area');
    const reset = () =>
      screen.getByLabelText('Fit recent days (0 / double-click). Shift+double-click fits all history.');
    expect(reset().getAttribute('aria-pressed')).toBe('false');
    fireEvent.wheel(area, { deltaY: -100, clientY: 0 });
    expect(control!.manual!.high).toBeCloseTo(bounds!.high);
    expect(control!.manual!.high - control!.manual!.low).toBeCloseTo((bounds!.high - bounds!.low) * 0.87);
    expect(reset().getAttribute('aria-pressed')).toBe('true');
    fireEvent.doubleClick(area);
    expect(control!.manual).toBeNull();
  });

  it('keyboard zoom applies only without groups and outside the composite view', () => {
    render(<Host />);
    expect(control!.keyZoom('in', { composite: false, hasGroups: true })).toBe(false);
    expect(control!.manual).toBeNull();
    act(() => expect(control!.keyZoom('in', { composite: false, hasGroups: false })).toBe(true));
    expect(control!.manual!.high - control!.manual!.low).toBeCloseTo((bounds!.high - bounds!.low) * 0.7);
  });

  it('shows the watermark on sample data and the drop overlay while a file is dragged', () => {
    render(<Host />);
    expect(screen.getByText('Sample data')).toBeTruthy();
    const area = screen.getByTestId('chart-area');
    fireEvent.dragOver(area, { dataTransfer: { types: ['Files'], files: [] } });
    expect(screen.getByText('Drop CSV to import')).toBeTruthy();
    const file = new File(['a'], 'bars.csv');
    fireEvent.drop(area, { dataTransfer: { types: ['Files'], files: [file] } });
    expect(screen.queryByText('Drop CSV to import')).toBeNull();
    expect(onDrop).toHaveBeenCalledWith(file);
  });

  it('the composite view with nothing in its range says so without the watermark through it', () => {
    render(<Host compositeEmpty />);
    expect(screen.getByText('No data in the selected date range / time window.')).toBeTruthy();
    expect(screen.queryByText('Sample data')).toBeNull();
  });

  it('without profiles and a ticker it asks for one', () => {
    render(<Host profiles={false} />);
    expect(screen.getByText('Type a ticker to start')).toBeTruthy();
    expect(screen.queryByText('Sample data')).toBeNull();
  });
});

describe('the empty chart', () => {
  it.each<[string, { heading?: string; body?: string }, string, string]>([
    ['its own texts by default', {}, 'Read the auction at a glance', 'TPO profile + volume analytics'],
    [
      'the texts it is handed',
      { heading: 'Type a ticker to start', body: 'Use the symbol button at the top.' },
      'Type a ticker to start',
      'Use the symbol button at the top.',
    ],
  ])('%s, with both ways in and the tip', (_n, texts, heading, body) => {
    const onSample = vi.fn();
    const onImport = vi.fn();
    render(
      <EmptyChart onSample={onSample} onImport={onImport} markSrc="/bx-logo-mark-black.png" {...texts} />,
    );
    expect(screen.getByRole('heading').textContent).toBe(heading);
    expect(screen.getByText((t) => t.startsWith(body))).toBeTruthy();
    expect(screen.getByText('Tip: press Ctrl+K for the command palette, ? for shortcuts.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Load sample session' }));
    const csv = screen.getByRole('button', { name: 'Import CSV' });
    expect(csv.getAttribute('title')).toContain('header row: time, open, high, low, close, volume');
    fireEvent.click(csv);
    expect([onSample.mock.calls.length, onImport.mock.calls.length]).toEqual([1, 1]);
    expect(document.querySelector('img')?.getAttribute('src')).toBe('/bx-logo-mark-black.png');
  });
});
