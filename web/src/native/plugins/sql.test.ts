import { afterEach, describe, expect, it, vi } from 'vitest';

import type { ShellBridge } from '../bridge';

// The shell's packing: each column base64 of little-endian 64-bit floats.
const pack = (xs: number[]) => Buffer.from(new Float64Array(xs).buffer).toString('base64');
const ROWS = [5300.25, -0.5, 1.5e20, 5e-324, -0, Number.NaN, Infinity, -Infinity, 2 ** 53 + 2];

type Sql = typeof import('./sql');

// The reader takes the platform's base64 decoder where it has one (the shell's WebKit does) and
// its own otherwise (Node 20); both must read the same.
async function withDecoder(native: boolean): Promise<Sql> {
  vi.resetModules();
  const U8 = Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array };
  const had = U8.fromBase64;
  if (native)
    U8.fromBase64 = (text) => {
      if (!/^[A-Za-z0-9+/]*={0,2}$/.test(text) || text.length % 4) throw new SyntaxError('not base64');
      return new Uint8Array(Buffer.from(text, 'base64'));
    };
  else delete U8.fromBase64;
  try {
    return await import('./sql');
  } finally {
    if (had) U8.fromBase64 = had;
    else delete U8.fromBase64;
  }
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe.each([
  ['its own decoder', false],
  ['the platform decoder', true],
])('a columns read with %s', (_, native) => {
  it('reads every number as packed, bit for bit, at every padding', async () => {
    const { unpackColumns } = await withDecoder(native);
    for (let n = 0; n <= ROWS.length; n++) {
      const xs = ROWS.slice(0, n);
      const out = unpackColumns({ rows: n, columns: { x: pack(xs), y: pack(xs.map((x) => -x)) } });
      expect(out.rows).toBe(n);
      expect(Object.keys(out.columns)).toEqual(['x', 'y']);
      expect([...out.columns.x]).toEqual(xs);
      expect([...out.columns.y]).toEqual(xs.map((x) => -x));
    }
  });

  it.each([
    ['no row count', { columns: {} }],
    ['a negative row count', { rows: -1, columns: {} }],
    ['no columns', { rows: 0 }],
    ['a column that is not text', { rows: 1, columns: { x: 5 } }],
    ['a column shorter than its rows', { rows: 2, columns: { x: pack([1]) } }],
    ['a column longer than its rows', { rows: 1, columns: { x: pack([1, 2]) } }],
    ['a column with a character outside base64', { rows: 1, columns: { x: pack([1]).replace('A', '*') } }],
    ['a column with a non-ASCII character', { rows: 1, columns: { x: pack([1]).replace('A', '\u0141') } }],
    ['a column cut short of its padding', { rows: 1, columns: { x: pack([1]).slice(0, -1) } }],
    ['no answer at all', null],
  ])('refuses an answer with %s', async (_name, reply) => {
    const { unpackColumns } = await withDecoder(native);
    expect(() => unpackColumns(reply)).toThrow(/^The columns read answered malformed data: /);
  });
});

describe('Database.selectColumns', () => {
  it('sends the statement and values to the plugin and answers the unpacked columns', async () => {
    const { Database } = await withDecoder(false);
    const invoke = vi.fn<ShellBridge['invoke']>(async (cmd) => {
      if (cmd === 'plugin:sql|load') return 'sqlite:brenvikedge-history.db';
      return { rows: 2, columns: { t: pack([1, 2]), o: pack([Number.NaN, 3.5]) } };
    });
    vi.stubGlobal('window', { __bx: { label: 'main', invoke } });
    const db = await Database.load('sqlite:brenvikedge-history.db');
    const read = await db.selectColumns('SELECT t, o FROM bars WHERE contract = $1', ['ES:202609']);
    expect(read.rows).toBe(2);
    expect([...read.columns.t]).toEqual([1, 2]);
    expect([...read.columns.o]).toEqual([Number.NaN, 3.5]);
    expect(invoke.mock.calls[1]).toEqual([
      'plugin:sql|select_columns',
      {
        db: 'sqlite:brenvikedge-history.db',
        query: 'SELECT t, o FROM bars WHERE contract = $1',
        values: ['ES:202609'],
      },
    ]);
  });
});
