// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ChartContextMenu } from '../chartArea/ChartContextMenu';
import { InsightsDrawer } from '../chartArea/InsightsDrawer';
import { ReplayTransport, type ReplayTransportProps } from '../chartArea/ReplayTransport';
import { loadingBanner, noticeBanner, type BannerInput } from '../header/banners';
import { StatusBanners, useBannerDismissals } from '../header/StatusBanners';
import { ConnectionDoctor, type ConnectionDoctorProps } from './ConnectionDoctor';
import { doctorOnHealth } from './doctor';
import { tourCardPosition } from './WelcomeTour';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const BASE: BannerInput = {
  load: null,
  history: null,
  ibConnecting: false,
  ibHint: null,
  ibDown: false,
  doctorTitle: null,
  inShell: true,
  feedIsIb: true,
  ibLive: false,
  ibPhase: 'failed',
  ibFailureTitle: 'IB Gateway is not running',
  dismissed: new Set(),
};

function Banners({ phase, history }: { phase: string; history: boolean }) {
  const [dismissed, dismiss] = useBannerDismissals(phase);
  const s: BannerInput = {
    ...BASE,
    ibPhase: phase,
    history: history ? { root: 'ES', done: 1, total: 4 } : null,
    dismissed,
  };
  return (
    <StatusBanners
      loading={loadingBanner(s)}
      notice={noticeBanner(s)}
      onDismiss={dismiss}
      onStopHistory={() => {}}
      onOpenDoctor={() => {}}
      onOpenConnections={() => {}}
    />
  );
}

describe('banner dismissal', () => {
  it('keeps a loading banner hidden but brings the failure notice back on the next failure', () => {
    const view = render(<Banners phase="failed" history />);
    expect(screen.getByText('ES history: 1 of 4 days')).toBeTruthy();
    expect(screen.getByText('IB Gateway is not running.')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Hide loading banner'));
    fireEvent.click(screen.getByLabelText('Hide connection banner'));
    expect(screen.queryByRole('status')).toBeNull();

    view.rerender(<Banners phase="connecting" history />);
    view.rerender(<Banners phase="failed" history />);
    expect(screen.getByText('IB Gateway is not running.')).toBeTruthy();
    expect(screen.queryByText('ES history: 1 of 4 days')).toBeNull();
  });
});

const diagnosis = {
  id: 'gateway-not-listening',
  title: 'IB Gateway is not running or is not logged in',
  steps: ['Open IB Gateway.', 'Log in.'],
};

function doctor(over: Partial<ConnectionDoctorProps>) {
  const onClose = vi.fn();
  render(
    <ConnectionDoctor
      open
      onClose={onClose}
      kind="ib"
      rithmicDiagnosis={false}
      diagnosis={diagnosis}
      report="DevuverUziz connection report"
      inShell
      runCheck={null}
      {...over}
    />,
  );
  return onClose;
}

describe('Connection doctor', () => {
  it('shows the diagnosis and says when the check is not available', () => {
    doctor({});
    expect(screen.getByRole('dialog', { name: 'Connection doctor' })).toBeTruthy();
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      'Open IB Gateway.',
      'Log in.',
    ]);
    expect(screen.getByText('The connection check is not available in this build yet.')).toBeTruthy();
    expect(screen.queryByText('Run check')).toBeNull();
  });

  it('runs one check at a time and shows "Checking..." while it runs', async () => {
    let finish: () => void = () => {};
    const runCheck = vi.fn(() => new Promise<void>((r) => (finish = r)));
    doctor({ runCheck });
    fireEvent.click(screen.getByText('Run check'));
    fireEvent.click(screen.getByText('Checking...'));
    expect(runCheck).toHaveBeenCalledTimes(1);
    await act(async () => finish());
    expect(screen.getByText('Run check')).toBeTruthy();
  });

  it('a failing check leaves the dialog usable', async () => {
    const runCheck = vi.fn(() => Promise.reject(new Error('boom')));
    doctor({ runCheck });
    await act(async () => fireEvent.click(screen.getByText('Run check')));
    expect(screen.getByText('Run check')).toBeTruthy();
  });

  it('copies the report and says "Copied" for 1.6 s; a copy failure changes nothing', async () => {
    vi.useFakeTimers();
    const copyText = vi.fn(() => Promise.resolve());
    doctor({ copyText });
    await act(async () => fireEvent.click(screen.getByText('Copy report')));
    expect(copyText).toHaveBeenCalledWith('DevuverUziz connection report');
    expect(screen.getByText('Copied')).toBeTruthy();
    act(() => vi.advanceTimersByTime(1599));
    expect(screen.getByText('Copied')).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByText('Copy report')).toBeTruthy();
    cleanup();
    doctor({ copyText: () => Promise.reject(new Error('denied')) });
    await act(async () => fireEvent.click(screen.getByText('Copy report')));
    expect(screen.getByText('Copy report')).toBeTruthy();
  });

  it('the Rithmic doctor names itself, shows the front month and offers no IB check', () => {
    doctor({
      kind: 'rithmic',
      rithmicDiagnosis: true,
      runCheck: () => Promise.resolve(),
      frontMonth: {
        text: 'Front month for ES: Rithmic says ESZ6; ours is ESH7 and the chart uses ours.',
        agrees: false,
      },
    });
    expect(screen.getByRole('dialog', { name: 'Rithmic doctor' })).toBeTruthy();
    expect((screen.getByText(/Rithmic says ESZ6/) as HTMLElement).style.color).toBe('rgb(224, 176, 74)');
    expect(screen.queryByText('Run check')).toBeNull();
  });

  it('outside the shell there are no buttons; the close control closes', () => {
    const onClose = doctor({ inShell: false, runCheck: () => Promise.resolve() });
    expect(screen.queryByText('Run check')).toBeNull();
    expect(screen.queryByText('Copy report')).toBeNull();
    fireEvent.click(screen.getByLabelText('Close'));
    expect(onClose).toHaveBeenCalled();
  });

  it.each([
    ['connecting', 'down', true, 'run'],
    ['connecting', 'down', false, null],
    ['idle', 'down', true, null],
    ['down', 'live', true, 'clear'],
    ['live', 'live', true, null],
  ])('health %s → %s (shell %s) does %s', (prev, next, shell, out) => {
    expect(doctorOnHealth(prev, next, shell)).toBe(out);
  });
});

describe('chart overlays', () => {
  it('"Add line at" hands a tick-rounded line and closes; a click on the layer closes', () => {
    const onAddLine = vi.fn();
    const onClose = vi.fn();
    const props = {
      tick: 0.25,
      decimals: 2,
      lineColor: '#fff',
      onClose,
      onToggleColumn: vi.fn(),
      onAddLine,
      onAddAlert: vi.fn(),
      onFit: vi.fn(),
      onExportPng: vi.fn(),
    };
    const view = render(<ChartContextMenu at={{ x: 10, y: 10, price: 4500.13 }} {...props} />);
    fireEvent.click(screen.getByText('Add line at 4500.25'));
    expect(onAddLine).toHaveBeenCalledWith(expect.objectContaining({ price: 4500.25, label: 'Line' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    view.rerender(<ChartContextMenu at={{ x: 10, y: 10, price: null }} {...props} />);
    expect(screen.queryByText(/Add line at/)).toBeNull();
    fireEvent.click(screen.getByTestId('context-layer'));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('a locked transport ignores clicks; an open one pauses before each step', () => {
    const calls: string[] = [];
    const props: ReplayTransportProps = {
      playing: true,
      position: 10,
      bars: 390,
      resetPosition: 1,
      periodLetter: 'C',
      timeText: '10:30',
      zoneAbbr: 'ET',
      fast: false,
      smooth: false,
      speedLabel: '1×',
      locked: true,
      onPause: () => calls.push('pause'),
      onTogglePlay: () => calls.push('play'),
      onSeek: (n) => calls.push(`seek ${n}`),
      onStep: (d, m) => calls.push(`step ${d} ${m}`),
      onSpeed: () => calls.push('speed'),
      onFast: () => calls.push('fast'),
      onSmooth: () => calls.push('smooth'),
    };
    const view = render(<ReplayTransport {...props} />);
    expect(screen.getByTestId('replay-transport').title).toBe('The transport unlocks after your read');
    for (const t of ['Reset to open', 'Play / pause (P)', 'To end']) fireEvent.click(screen.getByTitle(t));
    expect(calls).toEqual([]);
    view.rerender(<ReplayTransport {...props} locked={false} />);
    fireEvent.click(screen.getByTitle('To end'));
    fireEvent.keyDown(screen.getByLabelText('Replay position'), { key: 'ArrowLeft', shiftKey: true });
    expect(calls).toEqual(['pause', 'seek 390', 'pause', 'step -1 true']);
    expect(screen.getByText('Moves one minute at a time')).toBeTruthy();
  });

  it('the drawer edge resizes within 240…560 and double click resets to 288', () => {
    function Host() {
      const [w, setW] = useState(288);
      return (
        <InsightsDrawer width={w} onWidth={setW} onHide={() => {}}>
          <span data-testid="w">{w}</span>
        </InsightsDrawer>
      );
    }
    render(<Host />);
    const edge = screen.getByRole('separator');
    fireEvent.pointerDown(edge, { pointerId: 1, button: 0, clientX: 800 });
    fireEvent.pointerMove(edge, { pointerId: 1, clientX: 200 });
    expect(screen.getByTestId('w').textContent).toBe('560');
    fireEvent.pointerUp(edge, { pointerId: 1 });
    fireEvent.doubleClick(edge);
    expect(screen.getByTestId('w').textContent).toBe('288');
  });
});

describe('tour card placement', () => {
  const win = { width: 1280, height: 800 };
  it.each([
    ['no anchor: the middle of the window', null, 'bottom', { left: 496, top: 320 }],
    ['below its anchor', { left: 100, top: 10, right: 130, bottom: 40 }, 'bottom', { left: 100, top: 52 }],
    ['right of its anchor', { left: 8, top: 120, right: 40, bottom: 220 }, 'right', { left: 52, top: 120 }],
    [
      'an anchor at the right edge: 12 px from it',
      { left: 1238, top: 8, right: 1270, bottom: 36 },
      'bottom',
      { left: 1280 - 288 - 12, top: 48 },
    ],
    [
      'an anchor low in the window: kept 200 px up',
      { left: 8, top: 760, right: 40, bottom: 790 },
      'right',
      { left: 52, top: 600 },
    ],
  ] as const)('%s', (_, anchor, placement, want) => {
    expect(tourCardPosition(anchor, placement, win)).toEqual(want);
  });
});
