// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SqlConnection } from '../../data/history/historyCache';
import { resetBackupDatabase } from '../../workstation/backup';
import { CrashBoundary } from './CrashBoundary';

// Draws while its window's and ES's records are sound; a broken one throws, as a bad record would.
function Chart() {
  for (const key of ['tp:prefs:chart-2', 'symprefs:ES']) {
    const text = localStorage.getItem(key);
    if (text !== null) JSON.parse(text);
  }
  return <div>chart drawn</div>;
}

let reload: ReturnType<typeof vi.fn<() => void>>;
const launch = () => {
  cleanup();
  return render(
    <CrashBoundary reload={reload}>
      <Chart />
    </CrashBoundary>,
  );
};

beforeEach(() => {
  localStorage.clear();
  reload = vi.fn<() => void>();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  resetBackupDatabase();
  delete window.__bx;
});

describe('crash boundary', () => {
  it('shows the crash screen for a failed draw and keeps its diagnostics', () => {
    localStorage.setItem('symprefs:ES', '{broken');
    launch();
    expect(screen.getByText('Something broke on this screen.')).toBeTruthy();
    expect(screen.getByText(/^SyntaxError: /)).toBeTruthy();
    expect(localStorage.getItem('tp:lastCrash')).toMatch(
      /kind: render crash \(crash screen shown\)\n.*\n.*\nerror: SyntaxError: /,
    );
    expect(JSON.parse(localStorage.getItem('tp:crashStreak') ?? '')).toMatchObject({ n: 1 });
    // One crash is no pattern yet.
    expect(screen.queryByText('Reset settings')).toBeNull();
    fireEvent.click(screen.getByText('Reload'));
    expect(reload).toHaveBeenCalledOnce();
  });

  it('copies the diagnostics and says so', async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    localStorage.setItem('symprefs:ES', '{broken');
    launch();
    fireEvent.click(screen.getByText('Copy diagnostics'));
    await screen.findByText('Copied');
    expect(writeText).toHaveBeenCalledWith(localStorage.getItem('tp:lastCrash'));
  });

  it('sends from the screen: failing without an address, then "Retry send"', async () => {
    localStorage.setItem('symprefs:ES', '{broken');
    launch();
    fireEvent.click(screen.getByText('Send to Tovrin Traders'));
    await screen.findByText('Retry send');
    expect(screen.getByText('Send failed (offline?). Copy diagnostics still works.')).toBeTruthy();
  });

  it('resets every window and symbol after two crashes, as Reset to defaults does', async () => {
    localStorage.setItem('tp:prefs', JSON.stringify({ v: 1, data: { theme: 'light', readingZoom: 1.2 } }));
    localStorage.setItem('tp:prefs:chart-2', '{broken');
    localStorage.setItem('symprefs:ES', '{broken');
    localStorage.setItem('tp:crashReports', '{"v":1,"data":true}');
    launch();
    launch();
    expect(screen.getByText('This keeps happening. Your settings may be the cause.')).toBeTruthy();
    fireEvent.click(screen.getByText('Reset settings'));
    fireEvent.click(screen.getByText('Cancel'));
    fireEvent.click(screen.getByText('Reset settings'));
    fireEvent.click(screen.getByText('Confirm reset'));
    expect(reload).toHaveBeenCalledOnce();
    expect(localStorage.getItem('symprefs:ES')).toBeNull();
    expect(localStorage.getItem('tp:crashReports')).toBeNull();
    expect(JSON.parse(localStorage.getItem('tp:prefs') ?? '').data.readingZoom).toBe(1.2);
    localStorage.removeItem('tp:crashStreak'); // the reloaded page ran its 8 seconds
    launch();
    expect(screen.getByText('chart drawn')).toBeTruthy();
  });

  it('offers the newest backup before the first crash and restores it', async () => {
    // The backup table as the database answers it: one good backup before the streak, one after.
    const rows = [
      { at: Date.now() + 60_000, payload: JSON.stringify({ 'symprefs:ES': '{bad' }) },
      { at: 1000, payload: JSON.stringify({ 'symprefs:ES': '{"good":1}' }) },
    ];
    const db = {
      select: async (query: string, values?: readonly unknown[]) =>
        query.includes('WHERE at =')
          ? rows.filter((r) => r.at === values?.[0])
          : query.includes('json_each')
            ? rows.map((r) => ({ at: r.at, keys: 1 }))
            : rows.slice(0, 1),
      execute: async () => ({ rowsAffected: 1 }),
      batch: async () => ({ rowsAffected: 0 }),
    } as unknown as SqlConnection;
    resetBackupDatabase(async () => db);
    window.__bx = { label: 'main', invoke: async () => null };
    localStorage.setItem('symprefs:ES', '{broken');
    launch();
    launch();
    fireEvent.click(await screen.findByText('Restore last backup'));
    await waitFor(() => expect(reload).toHaveBeenCalledOnce());
    expect(localStorage.getItem('symprefs:ES')).toBe('{"good":1}');
  });
});
