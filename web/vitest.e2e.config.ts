import { defineConfig } from 'vitest/config';

// Browser tests: drive Debian's Chromium through playwright-core against the built page.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
