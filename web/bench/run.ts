// Runs every page benchmark module in bench/ and exits non-zero when a figure is outside its budget.
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { summary } from './harness.ts';

const here = dirname(fileURLToPath(import.meta.url));
for (const f of readdirSync(here)
  .filter((n) => n.endsWith('.bench.ts'))
  .sort()) {
  console.log(`\n# ${f}`);
  await import(pathToFileURL(join(here, f)).href);
}
const over = summary();
process.exit(over.length || process.exitCode ? 1 : 0);
