// The profile engine's public surface.
export * from './types';
export * from './ticks';
export * from './memo';
export * from './builder';
export * from './composite';
export * from './session';
export * from './calendar';
export * from './composites';
export * from './priorLevels';
export * from './cumulative';
export * from './AddSetControl';
export * from './overnight';
export * from './windowProfile';
