// Checking a stored drawing list as it comes back from a saved layout: bad entries are dropped
// one by one, bad style fields take the tool's defaults.

import {
  isDrawingDash,
  MAX_VARIABLE_POINTS,
  MIN_VARIABLE_POINTS,
  type BarDrawing,
  type DrawingPoint,
  type DrawingTable,
} from './contract';
import { newDrawingId } from './record';
import { toolFor } from './registry';

export const MAX_STORED_SRC = 2_000_000;
/** The only picture form the page makes; anything else could make the page fetch an address. */
const PICTURE_PREFIX = 'data:image/';
const TABLE_ROWS = 12;
const TABLE_COLS = 8;

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

function emptyTable(rows: number, cols: number): DrawingTable {
  return { rows, cols, cells: new Array<string>(rows * cols).fill('') };
}

/** A stored table, or a new empty 3 × 3 one when it is not a valid table. */
export function validTable(v: unknown): DrawingTable {
  if (!isObj(v)) return emptyTable(3, 3);
  const { rows, cols } = v;
  if (
    !Number.isInteger(rows) ||
    !Number.isInteger(cols) ||
    (rows as number) < 1 ||
    (rows as number) > TABLE_ROWS ||
    (cols as number) < 1 ||
    (cols as number) > TABLE_COLS
  )
    return emptyTable(3, 3);
  const cells = Array.isArray(v.cells) ? v.cells : [];
  const n = (rows as number) * (cols as number);
  const out = new Array<string>(n);
  for (let i = 0; i < n; i++) out[i] = typeof cells[i] === 'string' ? (cells[i] as string) : '';
  return { rows: rows as number, cols: cols as number, cells: out };
}

function validPoints(v: unknown[], need: number | 'variable'): DrawingPoint[] | null {
  const n = v.length;
  if (need === 'variable' ? n < MIN_VARIABLE_POINTS || n > MAX_VARIABLE_POINTS : n !== need) return null;
  const out = new Array<DrawingPoint>(n);
  for (let i = 0; i < n; i++) {
    const p = v[i];
    if (!isObj(p)) return null;
    const { time, price } = p;
    if (
      typeof time !== 'number' ||
      !Number.isFinite(time) ||
      typeof price !== 'number' ||
      !Number.isFinite(price)
    )
      return null;
    out[i] = { time, price };
  }
  return out;
}

export function validateDrawings(value: unknown): BarDrawing[] {
  if (!Array.isArray(value)) return [];
  const out: BarDrawing[] = [];
  for (const v of value) {
    if (!isObj(v) || typeof v.tool !== 'string' || !Array.isArray(v.points)) continue;
    const tool = toolFor(v.tool);
    if (!tool) continue;
    const points = validPoints(v.points, tool.points);
    if (!points) continue;
    const s = isObj(v.style) ? v.style : {};
    const def = tool.defaultStyle;
    const width = s.width;
    const d: BarDrawing = {
      id: typeof v.id === 'string' && v.id !== '' ? v.id : newDrawingId(),
      tool: tool.id,
      points,
      style: {
        color: typeof s.color === 'string' ? s.color : def.color,
        width:
          typeof width === 'number' && Number.isFinite(width) && width > 0 && width <= 10 ? width : def.width,
        dash: isDrawingDash(s.dash) ? s.dash : def.dash,
      },
    };
    if (typeof v.text === 'string') d.text = v.text;
    if (typeof v.src === 'string' && v.src.length <= MAX_STORED_SRC && v.src.startsWith(PICTURE_PREFIX))
      d.src = v.src;
    if (tool.id === 'table') d.table = validTable(v.table);
    if (v.hidden === true) d.hidden = true;
    if (v.locked === true) d.locked = true;
    out.push(d);
  }
  return out;
}
