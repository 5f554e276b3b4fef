// Reading options act on the whole document: every panel takes its face, zoom and tracking from
// these custom properties.
import { shellColorVariables } from '../zevirov-chart/themes';
import { fontStackOf } from './constants';

export interface ReadingOptions {
  readingFont: string;
  readingZoom: number;
  crowsNestZoom: number;
  readingTracking: number;
}

type StyleTarget = Pick<CSSStyleDeclaration, 'setProperty'>;

export function applyReadingOptions(style: StyleTarget, o: ReadingOptions): void {
  style.setProperty('--font-sans', fontStackOf(o.readingFont));
  style.setProperty('--ui-zoom', String(o.readingZoom));
  style.setProperty('--cn-zoom', String(o.crowsNestZoom));
  style.setProperty('--ui-tracking', o.readingTracking > 0 ? `${o.readingTracking}em` : 'normal');
}

/** The app chrome's colour tokens for a shell mode; only the active instance sets them. */
export function applyShellMode(style: StyleTarget, shellMode: string): void {
  for (const [name, value] of Object.entries(shellColorVariables(shellMode))) style.setProperty(name, value);
}
