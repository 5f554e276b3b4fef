// Shared model and geometry of the profile chart.
export * from './colors';
export * from './themes';
export * from './display';
export * from './volumeColumns';
export * from './layout';
export * from './camera';
export * from './hoverCards';
export * from './watermark';
export * from './noteShots';
export * from './batch';
export * from './drawingAids';
