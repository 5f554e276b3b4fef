// The drawing registry: every tool definition by id, and the ids the chart treats specially.

import type { BarDrawing, DrawingPoint, DrawingTool } from './contract';
import { FIB_TOOLS } from './tools/fib';
import { FORECAST_TOOLS } from './tools/forecast';
import { LINE_TOOLS } from './tools/lines';
import { PATTERN_TOOLS } from './tools/patterns';
import { SHAPE_TOOLS } from './tools/shapes';
import { TEXT_TOOLS } from './tools/text';

export class DrawingRegistry {
  private readonly byId = new Map<string, DrawingTool>();

  constructor(sets: readonly (readonly DrawingTool[])[]) {
    for (const set of sets)
      for (const t of set) {
        if (this.byId.has(t.id)) throw new Error(`drawing tool ${t.id} defined twice`);
        this.byId.set(t.id, t);
      }
  }

  get(id: string): DrawingTool | undefined {
    return this.byId.get(id);
  }

  has(id: string): boolean {
    return this.byId.has(id);
  }

  ids(): string[] {
    return [...this.byId.keys()];
  }

  tools(): DrawingTool[] {
    return [...this.byId.values()];
  }
}

export const drawingRegistry = new DrawingRegistry([
  LINE_TOOLS,
  FIB_TOOLS,
  FORECAST_TOOLS,
  PATTERN_TOOLS,
  SHAPE_TOOLS,
  TEXT_TOOLS,
]);

/**
 * Forecast, pattern and text tool ids the menu lists but this build does not define yet: their
 * entries are shown disabled, and stored drawings of them are not kept.
 */
export const PENDING_TOOL_IDS: readonly string[] = [
  'avwap',
  'frvp',
  'avp',
  'longpos',
  'shortpos',
  'positionForecast',
  'sector',
  'phantombars',
  'barpattern',
  'measure',
  'priceRange',
  'dateRange',
  'elliottImpulse',
  'elliottCorrection',
  'abcd',
  'xabcd',
  'cypher',
  'threeDrives',
  'trianglePattern',
  'elliottTriangle',
  'elliottWxy',
  'elliottWxyxz',
  'headShoulders',
  'cyclic',
  'timecycles',
  'sine',
  'pricelabel',
  'pricenote',
  'comment',
  'callout',
  'signpost',
  'pin',
  'flagmark',
  'emoji',
  'icon',
  'text',
  'note',
  'image',
  'stickerbmp',
  'table',
].filter((id) => !drawingRegistry.has(id));

/** Placed with an empty text and the text input open. */
export const TEXT_TOOL_IDS: ReadonlySet<string> = new Set([
  'text',
  'note',
  'pricenote',
  'comment',
  'callout',
  'signpost',
  'emoji',
  'icon',
]);

/** Drawn by dragging: a stroke sampled as the pointer moves. */
export const FREEHAND_TOOL_IDS: ReadonlySet<string> = new Set(['brush', 'highlighter']);

/** Placed by dropping a picture, never by a click. */
export const PICTURE_TOOL_IDS: ReadonlySet<string> = new Set(['image', 'stickerbmp']);

/** The tools that mark the rail's Lines button active. */
export const LINE_BUTTON_TOOLS: ReadonlySet<string> = new Set([
  'trendline',
  'ray',
  'extended',
  'infoline',
  'trendangle',
  'hline',
  'hray',
  'vline',
  'crossline',
]);

export function toolFor(id: string): DrawingTool | undefined {
  return drawingRegistry.get(id);
}

/** The points that get handles: the tool's own anchors, else the drawing's points. */
export function anchorsOf(d: BarDrawing): DrawingPoint[] {
  const t = toolFor(d.tool);
  return t?.anchors ? t.anchors(d) : d.points;
}
