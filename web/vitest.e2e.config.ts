import { defineConfig } from 'vitest/config';

// Browser tests: drive Debian's Chromium through playwright-core against the built page.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // Each file serves the page and runs a browser of its own, so a few files run side by side;
    // more would only slow each browser's painting down.
    maxWorkers: 4,
  },
});
