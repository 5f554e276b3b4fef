// The shell's own SQL plugin for the page's benchmarks: `bx_sql_serve` (the plugin over standard
// input and output) is built from the plugin's sources, Release, and started on a folder; its
// columns reads answer the benchmark's history cache as the shell's would, packed by the plugin and
// crossing to this process as text, as on the bridge. Without a compiler or CMake the benchmark
// keeps the Node stand-in (better-sqlite3) and says so.
import { spawn, spawnSync, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { unpackColumns, type BindValue, type NumberColumns } from '../src/native/plugins/sql.ts';
import { HISTORY_DB_PATH, type SqlConnection } from '../src/data/history/historyCache.ts';
import type { NodeSqlDatabase } from '../src/data/history/testSqlite.ts';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const OUT = join(ROOT, 'build/plugins-bench');
const SERVE = join(OUT, 'build/tests/bx_sql_serve');

/** The history database's file name inside a served folder. */
export const SERVED_DB_FILE = HISTORY_DB_PATH.slice('sqlite:'.length);

// The same stand-alone project as the plugin's own benchmark script, so both share one build.
function buildServe(): string | null {
  mkdirSync(join(OUT, 'project'), { recursive: true });
  writeFileSync(
    join(OUT, 'project/CMakeLists.txt'),
    [
      'cmake_minimum_required(VERSION 3.20)',
      'project(bx_plugins_bench CXX)',
      'set(CMAKE_CXX_STANDARD 20)',
      `add_subdirectory("${ROOT}/native/src/webview/plugins" plugins)`,
      `add_subdirectory("${ROOT}/native/tests/plugins" tests)`,
      '',
    ].join('\n'),
  );
  const launcher = spawnSync('sh', ['-c', 'command -v ccache']).status === 0;
  const configure = spawnSync(
    'cmake',
    [
      '-S',
      join(OUT, 'project'),
      '-B',
      join(OUT, 'build'),
      '-G',
      'Ninja',
      '-DCMAKE_BUILD_TYPE=Release',
      ...(launcher ? ['-DCMAKE_CXX_COMPILER_LAUNCHER=ccache'] : []),
    ],
    { encoding: 'utf8' },
  );
  if (configure.status !== 0) return `configure failed: ${configure.stderr || configure.error}`.trim();
  const build = spawnSync('cmake', ['--build', join(OUT, 'build'), '--target', 'bx_sql_serve'], {
    encoding: 'utf8',
  });
  if (build.status !== 0 || !existsSync(SERVE)) return `build failed: ${build.stdout}${build.stderr}`.trim();
  return null;
}

class Served {
  private readonly child: ChildProcessWithoutNullStreams;
  private pending: ((line: string) => void)[] = [];
  private chunks: Buffer[] = [];

  constructor(folder: string) {
    this.child = spawn(SERVE, [folder], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stdout.on('data', (chunk: Buffer) => {
      let at = chunk.indexOf(10);
      while (at >= 0) {
        this.chunks.push(chunk.subarray(0, at));
        const line = Buffer.concat(this.chunks).toString('utf8');
        this.chunks = [];
        this.pending.shift()?.(line);
        chunk = chunk.subarray(at + 1);
        at = chunk.indexOf(10);
      }
      if (chunk.length) this.chunks.push(chunk);
    });
  }

  // Calls go out at once and their answers come back in order, as the plugin's worker takes a
  // database's calls one after another while the page works on the answers it has.
  call(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    return new Promise<unknown>((done, fail) => {
      this.pending.push((line) => {
        if (line.startsWith('ok ')) done(JSON.parse(line.slice(3)));
        else fail(new Error(line.replace(/^error /, '')));
      });
      this.child.stdin.write(`${JSON.stringify({ cmd, args })}\n`);
    });
  }

  close(): void {
    this.child.stdin.end();
  }
}

export interface ServedConnection {
  /** `base` for writes and row reads, the shell's plugin for columns reads when it could be built. */
  connection: SqlConnection;
  /** Which path the columns reads take, for the benchmark's print-out. */
  via: string;
  close(): void;
}

/** Serves `folder` (holding `SERVED_DB_FILE`, already loaded by `base`) through the plugin. */
export async function servedConnection(folder: string, base: NodeSqlDatabase): Promise<ServedConnection> {
  const failed = buildServe();
  if (failed) {
    console.log(
      `  (the shell's SQL plugin could not be built, so its Node stand-in answers: ${failed.slice(0, 300)})`,
    );
    return { connection: base, via: "the plugin's Node stand-in", close: () => {} };
  }
  const served = new Served(folder);
  await served.call('load', { db: HISTORY_DB_PATH });
  const connection: SqlConnection = {
    select: (query, values) => base.select(query, values),
    execute: (query, values) => base.execute(query, values),
    batch: (statements) => base.batch(statements),
    selectColumns: async (query: string, values: readonly BindValue[] = []): Promise<NumberColumns> =>
      unpackColumns(await served.call('select_columns', { db: HISTORY_DB_PATH, query, values })),
  };
  return { connection, via: "the shell's SQL plugin (bx_sql_serve)", close: () => served.close() };
}
