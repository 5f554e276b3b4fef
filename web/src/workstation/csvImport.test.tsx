// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ToastStack } from '../shell/ui';
import { CsvImportProgress, loadCsvFile } from './csvImport';

afterEach(cleanup);

const fileOf = (size: number, text: () => Promise<string>) =>
  ({ name: 'es.csv', size, text }) as unknown as File;

describe('loadCsvFile', () => {
  it('tells a file that cannot be read in a toast instead of failing silently', async () => {
    render(<ToastStack />);
    let result: unknown;
    await act(async () => {
      result = await loadCsvFile(fileOf(10, () => Promise.reject(new Error('permission denied'))));
    });
    expect(result).toBeNull();
    expect(screen.getByText('Could not import “es.csv”: permission denied')).toBeTruthy();
  });

  it('shows the share read of a large file while it is read, then nothing', async () => {
    render(<CsvImportProgress />);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    let finish: ((text: string) => void) | undefined;
    const file = fileOf(5 << 20, () => new Promise<string>((resolve) => (finish = resolve)));
    let pending!: Promise<unknown>;
    act(() => {
      pending = loadCsvFile(file, { makeWorker: () => ({}) as Worker });
    });
    await vi.waitFor(() => expect(finish).toBeDefined());
    expect(screen.getByRole('status').textContent).toContain('Importing es.csv… 0%');
    await act(async () => {
      finish!('time,open,high,low,close\n1773840600,1,2,1,2');
      await pending;
    });
    expect(screen.queryByRole('status')).toBeNull();
  });
});
