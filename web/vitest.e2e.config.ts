import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

// Browser tests: drive Debian's Chromium through playwright-core against the built page.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // Each file serves the page and runs a browser of its own, so a few files run side by side,
    // each with about three cores to itself (a browser paints on several); more would only slow
    // each browser down.
    maxWorkers: Math.max(1, Math.min(4, Math.floor(availableParallelism() / 3))),
  },
});
