// The drawing record of the profile chart, its tools and its two per-symbol stores.

export interface DrawingPin {
  /** The session day the point belongs to. */
  date: string;
  /** xf − the day's left edge. */
  ddx: number;
  /** The profile-set column of that day, when one was found. */
  setId?: string;
  /** xf − the column's left edge. */
  dx?: number;
}

export interface DrawingPoint {
  xf: number;
  price: number;
  pin?: DrawingPin;
}

export interface ZevirovDrawing {
  id: string;
  tool: DrawingToolId;
  points: DrawingPoint[];
  color: string;
  width?: number;
  dash?: boolean;
  fillColor?: string;
  fillOpacity?: number;
  text?: string;
  fontSize?: number;
  labelSide?: 'left' | 'right';
  labelPlace?: 'above' | 'below';
  labelPrice?: boolean;
  labelStats?: boolean;
  locked?: boolean;
  hidden?: boolean;
}

export type DrawingMode = 'select' | 'segment' | 'point' | 'place' | 'three' | 'free' | 'text' | 'measure';

interface ToolRow {
  id: string;
  mode: DrawingMode;
  label: string;
  color?: string;
}

const TOOL_ROWS = [
  { id: 'cursor', mode: 'select', label: 'Select / move' },
  { id: 'trendline', mode: 'segment', label: 'Trend line' },
  { id: 'ray', mode: 'segment', label: 'Ray' },
  { id: 'hray', mode: 'point', label: 'Horizontal ray' },
  { id: 'hline', mode: 'place', label: 'Horizontal line' },
  { id: 'arrow', mode: 'segment', label: 'Arrow' },
  { id: 'arrowUp', mode: 'point', label: 'Mark up', color: '#3ecf8e' },
  { id: 'arrowDown', mode: 'point', label: 'Mark down', color: '#f0556f' },
  { id: 'rect', mode: 'segment', label: 'Rectangle' },
  { id: 'rotrect', mode: 'three', label: 'Rotated rectangle' },
  { id: 'long', mode: 'three', label: 'Long position', color: '#3ecf8e' },
  { id: 'short', mode: 'three', label: 'Short position', color: '#f0556f' },
  { id: 'pen', mode: 'free', label: 'Quill (freehand)' },
  { id: 'highlighter', mode: 'free', label: 'Highlighter', color: '#ffd166' },
  { id: 'text', mode: 'text', label: 'Text' },
  { id: 'note', mode: 'text', label: 'Note' },
  { id: 'priceNote', mode: 'text', label: 'Price note' },
  { id: 'comment', mode: 'text', label: 'Comment' },
  { id: 'measure', mode: 'measure', label: 'Measure' },
] as const satisfies readonly ToolRow[];

export type DrawingToolId = (typeof TOOL_ROWS)[number]['id'];

export const DRAWING_TOOL_IDS: readonly DrawingToolId[] = TOOL_ROWS.map((r) => r.id);

const ROWS = new Map<string, ToolRow>(TOOL_ROWS.map((r) => [r.id, r]));

export function isDrawingTool(id: unknown): id is DrawingToolId {
  return typeof id === 'string' && ROWS.has(id);
}

export function toolMode(id: string): DrawingMode | null {
  return ROWS.get(id)?.mode ?? null;
}

/** The tool's label: the drawing menu's title and the toolbar's flyout text. */
export function toolLabel(id: string): string {
  return ROWS.get(id)?.label ?? id;
}

export const DRAWING_TOOL_LABELS: Readonly<Record<DrawingToolId, string>> = Object.freeze(
  Object.fromEntries(TOOL_ROWS.map((r) => [r.id, r.label])) as Record<DrawingToolId, string>,
);

/** The colour a new drawing of the tool takes: its fixed colour, else the chosen one. */
export function toolColor(id: string, chosen: string): string {
  return ROWS.get(id)?.color ?? chosen;
}

export const DEFAULT_DRAW_TOOL: DrawingToolId = 'cursor';
export const DEFAULT_DRAW_COLOR = '#e8b04b';

export const TEXT_TOOLS: ReadonlySet<string> = new Set(['text', 'note', 'priceNote', 'comment']);
export const LINE_TOOLS: ReadonlySet<string> = new Set(['trendline', 'ray', 'hray', 'hline', 'arrow']);
export const SHAPE_TOOLS: ReadonlySet<string> = new Set(['rect', 'rotrect']);
export const FREE_TOOLS: ReadonlySet<string> = new Set(['pen', 'highlighter']);

/** The stroke width a drawing is painted with when it sets none. */
export function strokeWidth(d: Pick<ZevirovDrawing, 'tool' | 'width'>): number {
  if (typeof d.width === 'number' && Number.isFinite(d.width) && d.width > 0) return d.width;
  if (d.tool === 'pen') return 2;
  if (d.tool === 'highlighter') return 9;
  return 1.5;
}

export interface ToolGroup {
  id: string;
  title: string;
  tools: readonly DrawingToolId[];
}

export const TOOL_GROUPS: readonly ToolGroup[] = [
  { id: 'lines', title: 'Lines', tools: ['trendline', 'ray', 'hray', 'hline'] },
  { id: 'arrows', title: 'Arrows & marks', tools: ['arrow', 'arrowUp', 'arrowDown'] },
  { id: 'shapes', title: 'Shapes', tools: ['rect', 'rotrect'] },
  { id: 'positions', title: 'Positions', tools: ['long', 'short'] },
  { id: 'draw', title: 'Freehand', tools: ['pen', 'highlighter'] },
  { id: 'notes', title: 'Notes', tools: ['text', 'note', 'priceNote', 'comment'] },
];

export const levelListKey = (sym: string) => `draw:${sym}`;
export const cameraListKey = (sym: string) => `cdraw:${sym}`;

const HEX6 = /^#[0-9a-f]{6}$/i;

function isPoint(p: unknown): p is DrawingPoint {
  if (typeof p !== 'object' || p === null) return false;
  const q = p as DrawingPoint;
  return (
    typeof q.xf === 'number' &&
    Number.isFinite(q.xf) &&
    typeof q.price === 'number' &&
    Number.isFinite(q.price)
  );
}

/** Whether a stored entry is a drawing this chart can show. */
export function isDrawing(v: unknown): v is ZevirovDrawing {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return false;
  const d = v as ZevirovDrawing;
  return (
    typeof d.id === 'string' &&
    isDrawingTool(d.tool) &&
    d.tool !== 'cursor' &&
    d.tool !== 'measure' &&
    Array.isArray(d.points) &&
    d.points.length > 0 &&
    d.points.every(isPoint) &&
    typeof d.color === 'string' &&
    HEX6.test(d.color)
  );
}

/** A stored drawing list: unreadable text loads as nothing, entries that are not drawings are left out. */
export function parseDrawingList(text: string | null | undefined): ZevirovDrawing[] {
  if (!text) return [];
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return [];
  }
  return Array.isArray(raw) ? raw.filter(isDrawing) : [];
}

/** A drawing list carried in a record (workspace, memory); anything else is empty. */
export function drawingListOf(v: unknown): readonly ZevirovDrawing[] {
  if (!Array.isArray(v)) return NO_DRAWINGS;
  return v.every(isDrawing) ? (v as ZevirovDrawing[]) : v.filter(isDrawing);
}

const NO_DRAWINGS: readonly ZevirovDrawing[] = Object.freeze([]);

/** "<prefix>:<epoch ms>:<0..10000>". */
export function newDrawingId(prefix: 'cd' | 'd', now = Date.now(), random = Math.random): string {
  return `${prefix}:${now}:${Math.floor(random() * 10001)}`;
}
