// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CHART_THEMES } from '../../zevirov-chart/themes';
import { crashReportsOn } from '../../shell/crash/crashSetting';
import { encodeStored } from '../../state/storage';
import { HOVER_CARDS_SWITCH, licenseLine, setTextSwitch, textSwitchOn } from './settingsModel';
import { SettingsDialog, type SettingsDialogProps } from './SettingsDialog';

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe('text switches', () => {
  it.each<[string, string | null, boolean]>([
    ['absent', null, true],
    ['"1"', '1', true],
    ['"0"', '0', false],
    ['"false"', 'false', true],
  ])('%s reads as %s', (_n, stored, on) => {
    if (stored !== null) localStorage.setItem(HOVER_CARDS_SWITCH.key, stored);
    expect(textSwitchOn(HOVER_CARDS_SWITCH)).toBe(on);
  });

  it('writes only a change, raising its event with it', () => {
    const heard = vi.fn();
    window.addEventListener(HOVER_CARDS_SWITCH.event, heard);
    setTextSwitch(HOVER_CARDS_SWITCH, true);
    expect(localStorage.getItem(HOVER_CARDS_SWITCH.key)).toBeNull();
    setTextSwitch(HOVER_CARDS_SWITCH, false);
    setTextSwitch(HOVER_CARDS_SWITCH, false);
    expect(localStorage.getItem(HOVER_CARDS_SWITCH.key)).toBe('0');
    setTextSwitch(HOVER_CARDS_SWITCH, true);
    expect(localStorage.getItem(HOVER_CARDS_SWITCH.key)).toBe('1');
    expect(heard).toHaveBeenCalledTimes(2);
    window.removeEventListener(HOVER_CARDS_SWITCH.event, heard);
  });
});

describe('license line', () => {
  const at = new Date(2026, 9, 3, 12).getTime();
  it.each<[string, unknown, string]>([
    ['a 1.0 record', { v: '1.0', at }, `Accepted ${new Date(at).toLocaleDateString()} (v1.0)`],
    ['a record without a time', { v: '1.0' }, 'Not yet accepted'],
    ['a record whose version is a number', { v: 1, at }, 'Not yet accepted'],
    ['not a record', 'yes', 'Not yet accepted'],
    ['none', null, 'Not yet accepted'],
  ])('%s', (_n, record, line) => {
    expect(licenseLine(record)).toBe(line);
  });

  it('is read from the stored acceptance, and unreadable text reads as none', () => {
    localStorage.setItem('tp:eula2', encodeStored({ v: '1.0', at }));
    expect(licenseLine()).toContain('(v1.0)');
    localStorage.setItem('tp:eula2', '{not json');
    expect(licenseLine()).toBe('Not yet accepted');
  });
});

function setup(over: Partial<SettingsDialogProps> = {}) {
  const calls: string[] = [];
  const patches: Record<string, unknown>[] = [];
  const props: SettingsDialogProps = {
    open: true,
    onClose: () => calls.push('close'),
    settings: {
      symbolMemoryOn: true,
      helpCards: true,
      openFramework: 'tovrin',
      themeName: 'dark',
      styleOverrides: {},
    },
    patch: (p) => patches.push(p),
    theme: CHART_THEMES.dark as unknown as Record<string, unknown>,
    inShell: false,
    onCheckUpdates: () => calls.push('updates'),
    onHelp: () => calls.push('help'),
    onOpenPalette: () => calls.push('palette'),
    onShortcuts: () => calls.push('shortcuts'),
    onWhatsNew: () => calls.push('whatsnew'),
    onReplayTour: () => calls.push('tour'),
    onViewTerms: () => calls.push('terms'),
    onReset: () => calls.push('reset'),
    ...over,
  };
  const view = render(<SettingsDialog {...props} />);
  return { calls, patches, props, view };
}

describe('Settings dialog', () => {
  it('closes itself before each button that leads elsewhere', () => {
    const { calls } = setup();
    for (const name of [
      'Command palette',
      'Keyboard shortcuts',
      "What's new",
      'Replay the tour',
      'View terms',
    ]) {
      fireEvent.click(screen.getByRole('button', { name: new RegExp(`^${name}`) }));
    }
    expect(calls).toEqual([
      'close',
      'palette',
      'close',
      'shortcuts',
      'close',
      'whatsnew',
      'close',
      'tour',
      'close',
      'terms',
    ]);
  });

  it('words the feed-name switch exactly and stores it as plain text', () => {
    setup();
    expect(
      screen.getByText(
        "Off: the feed's name is hidden beside the ticker and in the grid's cells. The dot still shows the feed's state; click it for the feed menu.",
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('switch', { name: "Show the data feed's name beside the ticker" }));
    expect(localStorage.getItem('tp:show-feed-name')).toBe('0');
  });

  it('offers the update check only in the shell', () => {
    setup();
    expect(screen.queryByRole('button', { name: 'Check for updates' })).toBeNull();
    cleanup();
    const { calls } = setup({ inShell: true });
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    fireEvent.click(screen.getByRole('button', { name: 'Help' }));
    expect(calls).toEqual(['updates', 'help']);
  });

  it('stores the crash choice in both places and reads it again on each open', () => {
    const { patches, view, props } = setup();
    const sw = () => screen.getByRole('switch', { name: 'Send crash reports automatically' });
    expect(sw().getAttribute('aria-checked')).toBe('false');
    fireEvent.click(sw());
    expect(crashReportsOn()).toBe(true);
    expect(patches).toContainEqual({ crashReports: true });
    view.rerender(<SettingsDialog {...props} open={false} />);
    localStorage.setItem('tp:crashReports', encodeStored(false));
    view.rerender(<SettingsDialog {...props} open />);
    expect(sw().getAttribute('aria-checked')).toBe('false');
  });

  it('sets a colour override from its row, and offers "Reset to theme" only while one exists', () => {
    const { patches, view, props } = setup();
    expect(screen.queryByRole('button', { name: 'Reset to theme' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Choose background' }));
    fireEvent.click(screen.getAllByRole('button', { name: '#ff0000' })[0]);
    expect(patches.at(-1)).toEqual({ styleOverrides: { bg: '#ff0000' } });
    view.rerender(
      <SettingsDialog {...props} settings={{ ...props.settings, styleOverrides: { bg: '#ff0000' } }} />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Reset to theme' }));
    expect(patches.at(-1)).toEqual({ styleOverrides: {} });
  });

  it('shows white for a field the theme has no colour for', () => {
    setup({ theme: { bg: '#101010' } });
    const swatch = screen.getByRole('button', { name: 'Choose overnight low' }) as HTMLElement;
    expect(swatch.style.background).toBe('rgb(255, 255, 255)');
  });

  it('holds the backup controls, and resets only after the confirmation', () => {
    const { calls } = setup();
    expect(screen.getByTestId('backup-section')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Export settings' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Reset to defaults' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Reset to defaults' }));
    fireEvent.click(screen.getByRole('button', { name: 'Confirm reset' }));
    expect(calls).toEqual(['reset']);
  });

  it('opens on the reset confirmation when a reset is asked for, also while open', () => {
    const { props, view } = setup({ resetAsked: 1 });
    expect(screen.getByRole('button', { name: 'Confirm reset' })).toBeTruthy();
    view.unmount();
    const again = render(<SettingsDialog {...props} resetAsked={0} />);
    expect(screen.queryByRole('button', { name: 'Confirm reset' })).toBeNull();
    again.rerender(<SettingsDialog {...props} resetAsked={2} />);
    expect(screen.getByRole('button', { name: 'Confirm reset' })).toBeTruthy();
  });
});
