// The profile engine's public surface.
export * from './types';
export * from './ticks';
export * from './memo';
export * from './builder';
export * from './composite';
export * from './session';
export * from './calendar';
