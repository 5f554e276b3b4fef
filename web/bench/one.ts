// Runs one benchmark module (the path given) and reports how many figures it printed and how many
// were outside their budget on descriptor 3, for bench/run.ts.
import { writeSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { allResults } from './harness.ts';

await import(pathToFileURL(process.argv[2]).href);
const results = allResults();
writeSync(3, `${results.length} ${results.filter((r) => !r.ok).length}\n`);
