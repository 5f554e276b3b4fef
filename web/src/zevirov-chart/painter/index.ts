// The profile painter: one frame of the multi-day profile chart on a 2-D canvas.
export { paintZevirovChart } from './paint';
export { COMPACT_ROW_PX, isCompact } from './column';
export { FONT_STACK } from './text';
export { LEGEND_INSET, legendSize } from './screen';
export type * from './types';
