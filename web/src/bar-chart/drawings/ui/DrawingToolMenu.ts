// The catalog the drawing rail shows: seven categories in rail order, their groups and entries.
// An entry without an id is a placeholder, shown disabled and tagged "soon".

import { drawingRegistry } from '../registry';

export interface DrawingMenuEntry {
  id?: string;
  label: string;
  /** The letter shown beside the entry. */
  kbd?: string;
}

export interface DrawingMenuGroup {
  header: string;
  tools: DrawingMenuEntry[];
}

export interface DrawingMenuCategory {
  key: string;
  label: string;
  hint: string;
  groups: DrawingMenuGroup[];
}

const e = (id: string, label: string, kbd?: string): DrawingMenuEntry =>
  kbd ? { id, label, kbd } : { id, label };

export const DrawingToolMenu: readonly DrawingMenuCategory[] = [
  {
    key: 'lines',
    label: 'Lines',
    hint: 'Trendlines, rays, channels, pitchforks',
    groups: [
      {
        header: 'Lines',
        tools: [
          e('trendline', 'Trendline', 'T'),
          e('ray', 'Ray'),
          e('infoline', 'Info line'),
          e('extended', 'Extended line'),
          e('trendangle', 'Trend angle'),
          e('hline', 'Horizontal line', 'H'),
          e('hray', 'Horizontal ray'),
          e('vline', 'Vertical line', 'V'),
          e('crossline', 'Crossline'),
        ],
      },
      {
        header: 'Channels',
        tools: [
          e('pchannel', 'Parallel channel'),
          e('regression', 'Regression trend'),
          e('flatchannel', 'Flat top/bottom'),
          e('dchannel', 'Disjoint channel'),
        ],
      },
      {
        header: 'Pitchforks',
        tools: [
          e('pitchfork', 'Pitchfork'),
          e('schiff', 'Schiff pitchfork'),
          e('mschiff', 'Modified Schiff pitchfork'),
          e('inpitchfork', 'Inside pitchfork'),
        ],
      },
    ],
  },
  {
    key: 'fib',
    label: 'Fibonacci',
    hint: 'Retracements, extensions',
    groups: [
      {
        header: 'Fibonacci',
        tools: [
          e('fibretr', 'Fib retracement', 'F'),
          e('fibext', 'Trend-based fib extension'),
          e('fibchannel', 'Fib channel'),
        ],
      },
    ],
  },
  {
    key: 'patterns',
    label: 'Patterns',
    hint: 'Harmonics, Elliott waves, cycles',
    groups: [
      {
        header: 'Patterns',
        tools: [
          e('xabcd', 'XABCD pattern'),
          e('cypher', 'Cypher pattern'),
          e('headShoulders', 'Head and shoulders'),
          e('abcd', 'ABCD pattern'),
          e('trianglePattern', 'Triangle pattern'),
          e('threeDrives', 'Three drives pattern'),
        ],
      },
      {
        header: 'Elliott waves',
        tools: [
          e('elliottImpulse', 'Impulse (1-2-3-4-5)'),
          e('elliottCorrection', 'Correction (A-B-C)'),
          e('elliottTriangle', 'Triangle (A-B-C-D-E)'),
          e('elliottWxy', 'Double combo (W-X-Y)'),
          e('elliottWxyxz', 'Triple combo (W-X-Y-X-Z)'),
        ],
      },
      {
        header: 'Cycles',
        tools: [e('cyclic', 'Cyclic lines'), e('timecycles', 'Time cycles'), e('sine', 'Sine line')],
      },
    ],
  },
  {
    key: 'forecast',
    label: 'Forecast',
    hint: 'Positions, ranges, volume profiles',
    groups: [
      {
        header: 'Projection',
        tools: [
          e('longpos', 'Long position'),
          e('shortpos', 'Short position'),
          e('positionForecast', 'Position forecast'),
          e('barpattern', 'Bar-pattern stamp'),
          e('phantombars', 'Phantom bars'),
          e('sector', 'Sector'),
        ],
      },
      {
        header: 'Volume-based',
        tools: [
          e('avwap', 'Anchored VWAP'),
          e('frvp', 'Fixed range volume profile'),
          e('avp', 'Anchored volume profile'),
        ],
      },
      {
        header: 'Measure',
        tools: [
          e('priceRange', 'Price range'),
          e('dateRange', 'Date range'),
          e('measure', 'Date & price range'),
        ],
      },
    ],
  },
  {
    key: 'text',
    label: 'Text',
    hint: 'Text, notes, callouts, content',
    groups: [
      {
        header: 'Text & notes',
        tools: [
          e('text', 'Text'),
          e('note', 'Note'),
          e('pricenote', 'Price note'),
          e('pin', 'Pin'),
          e('table', 'Table'),
          e('callout', 'Callout'),
          e('comment', 'Comment'),
          e('pricelabel', 'Price label'),
          e('signpost', 'Signpost'),
          e('flagmark', 'Flag mark'),
        ],
      },
      {
        header: 'Content',
        tools: [e('image', 'Image'), { label: 'Social post' }, { label: 'Published idea' }],
      },
    ],
  },
  {
    key: 'shapes',
    label: 'Shapes',
    hint: 'Rectangles, ellipses, bands',
    groups: [
      {
        header: 'Shapes',
        tools: [
          e('rectangle', 'Rectangle'),
          e('rrect', 'Rotated rectangle'),
          e('ellipse', 'Ellipse'),
          e('circle', 'Circle'),
          e('triangle', 'Triangle'),
          e('arc', 'Arc'),
          e('curve', 'Curve'),
          e('polyline', 'Polyline'),
          e('path', 'Path'),
        ],
      },
      { header: 'Bands', tools: [e('hband', 'Price zone'), e('vband', 'Date zone')] },
      { header: 'Brush', tools: [e('brush', 'Brush'), e('highlighter', 'Highlighter')] },
    ],
  },
  {
    key: 'stickers',
    label: 'Stickers',
    hint: 'Emoji, stickers, icons',
    groups: [
      { header: 'Stickers', tools: [e('emoji', 'Emoji'), e('stickerbmp', 'Sticker'), e('icon', 'Icon')] },
    ],
  },
];

/** The tag of a placeholder entry. */
export const SOON_TAG = 'soon';

/** Whether a menu entry can be picked in this build: placeholders and undefined tools cannot. */
export function menuEntryEnabled(entry: DrawingMenuEntry): boolean {
  return !!entry.id && drawingRegistry.has(entry.id);
}

/** Said by an entry whose tool this build does not define yet. */
export function unavailableText(label: string): string {
  return `${label} is not available in this build yet.`;
}
