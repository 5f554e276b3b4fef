// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { notify } from '../ui';
import { BootTree } from './boot';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe('boot tree', () => {
  it('mounts the chart area of this window inside the real toast host', () => {
    localStorage.setItem('tp:eula2', JSON.stringify({ v: 1, data: { v: '1.0', at: 1 } }));
    const { container } = render(<BootTree />);
    expect(container.querySelector('[data-chart-instance="main"]')).not.toBeNull();
    act(() => notify('Saved the layout', 'success'));
    expect(screen.getByText('Saved the layout')).toBeTruthy();
  });
});
