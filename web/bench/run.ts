// Runs every page benchmark module in bench/ (or the ones named on the command line), each in a
// fresh process so that no module's heap, collector state or compiled code weighs on another's
// figures, and exits non-zero when a figure is outside its budget.
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const named = process.argv.slice(2).map((a) => basename(a));
const files = readdirSync(here)
  .filter((n) => n.endsWith('.bench.ts') && (named.length === 0 || named.includes(n)))
  .sort();
let total = 0;
let over = 0;
const failed: string[] = [];
for (const f of files) {
  console.log(`\n# ${f}`);
  // The module's counts come back on a fourth descriptor; its output goes straight to ours.
  const child = spawnSync(process.execPath, [...process.execArgv, join(here, 'one.ts'), join(here, f)], {
    stdio: ['ignore', 'inherit', 'inherit', 'pipe'],
    encoding: 'utf8',
  });
  const counts = /^(\d+) (\d+)$/.exec(String(child.output[3] ?? '').trim());
  if (counts) {
    total += Number(counts[1]);
    over += Number(counts[2]);
  }
  if (!counts || child.status !== 0) failed.push(f);
}
console.log(`\n${total} benchmarks, ${over} outside budget`);
if (failed.length) console.log(`modules that failed or set a failing exit code: ${failed.join(', ')}`);
process.exit(over || failed.length ? 1 : 0);
