// Writing a grid's layout: a 3 × 3 grid whose cells hold 50 drawings each, into an in-memory
// storage as the page writes it after a change.
import { bench } from './harness.ts';
import { MemoryStorage } from '../src/state/testStorage.ts';
import { newLayout, type GridLayout } from '../src/grid/layout.ts';
import { createLayoutWriter } from '../src/grid/layoutStore.ts';

(globalThis as { localStorage?: Storage }).localStorage = new MemoryStorage();

const t0 = Date.UTC(2026, 2, 2, 14, 30);
const layout: GridLayout = newLayout(3, 3);
for (const cell of layout.cells) {
  cell.drawings = Array.from({ length: 50 }, (_, i) => ({
    id: `dr${i.toString(36)}`,
    tool: i % 5 === 0 ? 'polyline' : 'trendline',
    points: Array.from({ length: i % 5 === 0 ? 12 : 2 }, (_, k) => ({
      time: t0 + (i * 7 + k) * 300_000,
      price: 5000 + i + k * 0.25,
    })),
    style: { color: '#e8b04b', width: 2, dash: 'solid' },
    text: i % 10 === 0 ? 'Prior week high' : undefined,
  }));
  cell.indicators = [
    { id: 'vwap', type: 'vwap' },
    { id: 'vol', type: 'volume' },
  ];
}

const writer = createLayoutWriter('main', () => {});
bench('grid: layout write, 3×3 with 50 drawings a cell', 5, () => {
  writer.schedule(layout);
  writer.flush();
});
