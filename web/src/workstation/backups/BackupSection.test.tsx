// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SqlConnection } from '../../data/history/historyCache';
import { resetBackupDatabase } from '../backup';
import { BackupSection } from './BackupSection';

let reload: ReturnType<typeof vi.fn<() => void>>;
beforeEach(() => {
  localStorage.clear();
  reload = vi.fn<() => void>();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  resetBackupDatabase();
});

const choose = (text: string) =>
  fireEvent.change(screen.getByTestId('settings-file-input'), {
    target: { files: [new File([text], 'settings.json', { type: 'application/json' })] },
  });

describe('backup and transfer', () => {
  it('imports a settings file and reloads after a moment; refuses anything else', async () => {
    render(<BackupSection reload={reload} inShell={() => false} />);
    expect(screen.queryByText('Automatic backups')).toBeNull(); // a browser has no backup database
    choose('{"kind":"workspace","name":"Morning"}');
    await screen.findByText('That file is not a DevuverUziz settings backup.');
    expect(localStorage.length).toBe(0);
    choose('{"tp:toured":"1","tp:prefs":"{}","n":4}');
    await screen.findByText('Imported 2 settings. Reloading...');
    await waitFor(() => expect(reload).toHaveBeenCalledOnce(), { timeout: 10_000 });
    expect(localStorage.getItem('tp:toured')).toBe('1');
  });

  it('lists the automatic backups in the shell, newest first, and restores the chosen one', async () => {
    const rows = [
      { at: Date.UTC(2026, 11, 26, 9), payload: '{"tp:toured":"1","tp:x":"2"}' },
      { at: Date.UTC(2026, 11, 25, 9), payload: '{"tp:toured":"0"}' },
    ];
    const db = {
      select: async (query: string, values?: readonly unknown[]) =>
        query.includes('WHERE at =')
          ? rows.filter((r) => r.at === values?.[0])
          : query.includes('json_each')
            ? rows.map((r) => ({ at: r.at, keys: Object.keys(JSON.parse(r.payload)).length }))
            : rows.slice(0, 1),
      execute: async () => ({ rowsAffected: 1 }),
      batch: async () => ({ rowsAffected: 0 }),
    } as unknown as SqlConnection;
    resetBackupDatabase(async () => db);
    render(<BackupSection reload={reload} inShell={() => true} />);
    const list = (await screen.findByRole('combobox', { name: 'Automatic backup' })) as HTMLSelectElement;
    expect([...list.options].map((o) => o.text.split(' · ')[1])).toEqual(['2 settings', '1 settings']);
    fireEvent.change(list, { target: { value: String(rows[1].at) } });
    fireEvent.click(screen.getByRole('button', { name: 'Restore' }));
    await screen.findByText('Restored 1 settings. Reloading...');
    expect(localStorage.getItem('tp:toured')).toBe('0');
    await waitFor(() => expect(reload).toHaveBeenCalledOnce(), { timeout: 10_000 });
  });

  it('says when there is no backup yet', async () => {
    const db = { select: async () => [], execute: async () => ({}) } as unknown as SqlConnection;
    resetBackupDatabase(async () => db);
    render(<BackupSection reload={reload} inShell={() => true} />);
    await screen.findByText('No automatic backups yet; the first one lands at the next launch.');
  });
});
