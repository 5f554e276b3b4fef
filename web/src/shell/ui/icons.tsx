import type { ReactNode, SVGProps } from 'react';

interface ArtIcon {
  viewBox: string;
  paths: readonly string[];
}

// Filled pictures drawn on their own canvas; the thin non-scaling stroke keeps small sizes crisp.
export const ART_ICONS: Readonly<Record<string, ArtIcon>> = {
  'crows-nest': {
    viewBox: '0 0 168 138.48',
    paths: [
      'M80 0h8v138.48h-8z',
      'M88 4l42 12-42 12z',
      'M24 52h120v10H24z',
      'M30 62h108l-12 34H42z',
      'M52 96h8l-12 42h-8zM108 96h8l12 42h-8z',
    ],
  },
  'morning-brief': {
    viewBox: '0 0 465.6 313.44',
    paths: [
      'M142.8 226a90 90 0 0 1 180 0z',
      'M226.8 40h12v60h-12z',
      'M92 92l8.5-8.5 42 42-8.5 8.5zM373.6 92l-8.5-8.5-42 42 8.5 8.5z',
      'M40 178h60v12H40zM365.6 178h60v12h-60z',
      'M0 232h465.6v16H0z',
      'M64 268h337.6v12H64zM128 296h209.6v12H128z',
    ],
  },
  tools: {
    viewBox: '0 0 284.22 512.16',
    paths: [
      'M102 0h80v40h-80z',
      'M102 52h80v300l-40 110-40-110z',
      'M118 380h48l-24 66z',
      'M132 470h20v42.16h-20z',
      'M30 120h30v200H30zM224.22 120h30v200h-30z',
    ],
  },
  'morning-brief-alt': {
    viewBox: '0 0 1674 1580',
    paths: [
      // The sheet with its headline, picture and columns cut out of it.
      'M220 160h1000v1260H220zM340 300v90h760v-90zM340 480v300h360V480zM760 480v70h340v-70zM760 610v70h340v-70zM760 740v70h340v-70zM340 900v70h760v-70zM340 1040v70h760v-70zM340 1180v70h560v-70z',
      'M1260 400h194v900a97 97 0 0 1-194 0z',
    ],
  },
};

// Outline glyphs on a 24 × 24 grid; <Icon> supplies stroke, width and caps.
export const LINE_ICONS: Readonly<Record<string, ReactNode>> = {
  'chevron-down': <polyline points="6 9 12 15 18 9" />,
  bank: (
    <>
      <polygon points="3 9 12 4 21 9" />
      <line x1="6" y1="11" x2="6" y2="17" />
      <line x1="10" y1="11" x2="10" y2="17" />
      <line x1="14" y1="11" x2="14" y2="17" />
      <line x1="18" y1="11" x2="18" y2="17" />
      <line x1="3" y1="20" x2="21" y2="20" />
    </>
  ),
  activity: <polyline points="2 12 6 12 9 4 15 20 18 12 22 12" />,
  'chevron-right': <polyline points="9 6 15 12 9 18" />,
  x: (
    <>
      <line x1="6" y1="6" x2="18" y2="18" />
      <line x1="18" y1="6" x2="6" y2="18" />
    </>
  ),
  settings: (
    <>
      <circle cx="12" cy="12" r="3" />
      <circle cx="12" cy="12" r="7" />
      <line x1="12" y1="2" x2="12" y2="5" />
      <line x1="12" y1="19" x2="12" y2="22" />
      <line x1="2" y1="12" x2="5" y2="12" />
      <line x1="19" y1="12" x2="22" y2="12" />
      <line x1="4.9" y1="4.9" x2="7" y2="7" />
      <line x1="17" y1="17" x2="19.1" y2="19.1" />
      <line x1="4.9" y1="19.1" x2="7" y2="17" />
      <line x1="17" y1="7" x2="19.1" y2="4.9" />
    </>
  ),
  command: <path d="M9 9V6a3 3 0 1 0-3 3h12a3 3 0 1 0-3-3v12a3 3 0 1 0 3-3H6a3 3 0 1 0 3 3z" />,
  search: (
    <>
      <circle cx="10.5" cy="10.5" r="6.5" />
      <line x1="15.5" y1="15.5" x2="20" y2="20" />
    </>
  ),
  eye: (
    <>
      <path d="M2 12s3.5-6.5 10-6.5S22 12 22 12s-3.5 6.5-10 6.5S2 12 2 12z" />
      <circle cx="12" cy="12" r="3" />
    </>
  ),
  'eye-off': (
    <>
      <path d="M2 12s3.5-6.5 10-6.5S22 12 22 12s-3.5 6.5-10 6.5S2 12 2 12z" />
      <circle cx="12" cy="12" r="3" />
      <line x1="3" y1="3" x2="21" y2="21" />
    </>
  ),
  layers: (
    <>
      <polygon points="12 3 21 8 12 13 3 8" />
      <polyline points="3 12 12 17 21 12" />
      <polyline points="3 16 12 21 21 16" />
    </>
  ),
  list: (
    <>
      <line x1="9" y1="6" x2="20" y2="6" />
      <line x1="9" y1="12" x2="20" y2="12" />
      <line x1="9" y1="18" x2="20" y2="18" />
      <line x1="4" y1="6" x2="4.01" y2="6" />
      <line x1="4" y1="12" x2="4.01" y2="12" />
      <line x1="4" y1="18" x2="4.01" y2="18" />
    </>
  ),
  'new-window': (
    <>
      <rect x="3" y="7" width="14" height="14" rx="2" />
      <polyline points="14 3 21 3 21 10" />
      <line x1="21" y1="3" x2="12" y2="12" />
    </>
  ),
  ruler: (
    <>
      <polygon points="3 15 15 3 21 9 9 21" />
      <line x1="7" y1="11" x2="9" y2="13" />
      <line x1="10" y1="8" x2="13" y2="11" />
      <line x1="13" y1="5" x2="15" y2="7" />
    </>
  ),
  minus: <line x1="5" y1="12" x2="19" y2="12" />,
  plus: (
    <>
      <line x1="12" y1="5" x2="12" y2="19" />
      <line x1="5" y1="12" x2="19" y2="12" />
    </>
  ),
  square: <rect x="4" y="4" width="16" height="16" rx="2" />,
  camera: (
    <>
      <rect x="3" y="7" width="18" height="13" rx="2" />
      <polyline points="8 7 10 4 14 4 16 7" />
      <circle cx="12" cy="13.5" r="3.5" />
    </>
  ),
  refresh: (
    <>
      <path d="M20 12a8 8 0 1 1-2.34-5.66" />
      <polyline points="20 3 20 8 15 8" />
    </>
  ),
  'panel-left': (
    <>
      <rect x="3" y="4" width="18" height="16" rx="2" />
      <line x1="9" y1="4" x2="9" y2="20" />
    </>
  ),
  'panel-right': (
    <>
      <rect x="3" y="4" width="18" height="16" rx="2" />
      <line x1="15" y1="4" x2="15" y2="20" />
    </>
  ),
  lightbulb: (
    <>
      <path d="M12 3a6 6 0 0 0-4 10.5c.8.8 1 1.5 1 2.5h6c0-1 .2-1.7 1-2.5A6 6 0 0 0 12 3z" />
      <line x1="9" y1="19" x2="15" y2="19" />
      <line x1="10" y1="22" x2="14" y2="22" />
    </>
  ),
  copy: (
    <>
      <rect x="9" y="9" width="12" height="12" rx="2" />
      <path d="M5 15H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v1" />
    </>
  ),
  play: <polygon points="7 4 19 12 7 20" />,
  pause: (
    <>
      <rect x="6" y="5" width="4" height="14" />
      <rect x="14" y="5" width="4" height="14" />
    </>
  ),
  'skip-back': (
    <>
      <polygon points="19 5 9 12 19 19" />
      <line x1="5" y1="5" x2="5" y2="19" />
    </>
  ),
  'skip-forward': (
    <>
      <polygon points="5 5 15 12 5 19" />
      <line x1="19" y1="5" x2="19" y2="19" />
    </>
  ),
  'step-back': (
    <>
      <polyline points="16 6 10 12 16 18" />
      <line x1="7" y1="6" x2="7" y2="18" />
    </>
  ),
  'step-forward': (
    <>
      <polyline points="8 6 14 12 8 18" />
      <line x1="17" y1="6" x2="17" y2="18" />
    </>
  ),
  check: <polyline points="4 12 9 17 20 6" />,
  help: (
    <>
      <circle cx="12" cy="12" r="10" />
      <path d="M9.5 9a2.5 2.5 0 1 1 3.5 2.3c-.6.3-1 .9-1 1.7v.5" />
      <line x1="12" y1="17" x2="12.01" y2="17" />
    </>
  ),
  upload: (
    <>
      <path d="M4 15v4a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-4" />
      <polyline points="7 8 12 3 17 8" />
      <line x1="12" y1="3" x2="12" y2="15" />
    </>
  ),
  download: (
    <>
      <path d="M4 15v4a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-4" />
      <polyline points="7 10 12 15 17 10" />
      <line x1="12" y1="15" x2="12" y2="3" />
    </>
  ),
  anchor: (
    <>
      <circle cx="12" cy="5" r="2" />
      <line x1="12" y1="7" x2="12" y2="21" />
      <line x1="8" y1="10" x2="16" y2="10" />
      <path d="M5 13a7 7 0 0 0 14 0" />
    </>
  ),
  alert: (
    <>
      <path d="M12 3 2 20h20z" />
      <line x1="12" y1="9" x2="12" y2="14" />
      <line x1="12" y1="17" x2="12.01" y2="17" />
    </>
  ),
  info: (
    <>
      <circle cx="12" cy="12" r="10" />
      <line x1="12" y1="11" x2="12" y2="16" />
      <line x1="12" y1="8" x2="12.01" y2="8" />
    </>
  ),
  crosshair: (
    <>
      <circle cx="12" cy="12" r="8" />
      <line x1="12" y1="2" x2="12" y2="7" />
      <line x1="12" y1="17" x2="12" y2="22" />
      <line x1="2" y1="12" x2="7" y2="12" />
      <line x1="17" y1="12" x2="22" y2="12" />
    </>
  ),
  trash: (
    <>
      <polyline points="3 6 21 6" />
      <path d="M19 6l-1 14a1 1 0 0 1-1 1H7a1 1 0 0 1-1-1L5 6" />
      <path d="M9 6V4h6v2" />
    </>
  ),
  'arrow-up': (
    <>
      <line x1="12" y1="19" x2="12" y2="5" />
      <polyline points="6 11 12 5 18 11" />
    </>
  ),
  'arrow-down': (
    <>
      <line x1="12" y1="5" x2="12" y2="19" />
      <polyline points="6 13 12 19 18 13" />
    </>
  ),
  target: (
    <>
      <circle cx="12" cy="12" r="9" />
      <circle cx="12" cy="12" r="5" />
      <circle cx="12" cy="12" r="1" />
    </>
  ),
  cursor: <path d="M5 3l13 8-6 1.5L9 19z" />,
  pen: (
    <>
      <path d="M16 3l5 5L8 21H3v-5z" />
      <line x1="13" y1="6" x2="18" y2="11" />
    </>
  ),
  highlighter: (
    <>
      <path d="M14 4l6 6-8 8-6-6z" />
      <path d="M6 12l-3 6h6" />
      <line x1="12" y1="21" x2="21" y2="21" />
    </>
  ),
  arrow: (
    <>
      <line x1="5" y1="19" x2="19" y2="5" />
      <polyline points="10 5 19 5 19 14" />
    </>
  ),
  trendline: (
    <>
      <line x1="5.7" y1="16.9" x2="18.3" y2="7.1" />
      <circle cx="4" cy="18" r="2" />
      <circle cx="20" cy="6" r="2" />
    </>
  ),
  ray: (
    <>
      <circle cx="4" cy="18" r="2" />
      <line x1="5.7" y1="16.9" x2="21" y2="5" />
    </>
  ),
  hray: (
    <>
      <circle cx="4" cy="12" r="2" />
      <line x1="6" y1="12" x2="21" y2="12" />
    </>
  ),
  hline: (
    <>
      <line x1="2" y1="12" x2="22" y2="12" />
      <line x1="2" y1="9" x2="2" y2="15" />
      <line x1="22" y1="9" x2="22" y2="15" />
    </>
  ),
  'rect-rot': <polygon points="12 3 21 10 14 20 5 13" />,
  long: (
    <>
      <polyline points="3 17 9 11 13 15 21 7" />
      <polyline points="15 7 21 7 21 13" />
    </>
  ),
  short: (
    <>
      <polyline points="3 7 9 13 13 9 21 17" />
      <polyline points="15 17 21 17 21 11" />
    </>
  ),
  text: (
    <>
      <polyline points="4 7 4 4 20 4 20 7" />
      <line x1="12" y1="4" x2="12" y2="20" />
      <line x1="9" y1="20" x2="15" y2="20" />
    </>
  ),
  note: (
    <>
      <path d="M4 4h16v11l-5 5H4z" />
      <polyline points="15 20 15 15 20 15" />
    </>
  ),
  'price-note': (
    <>
      <path d="M3 12l5-6h13v12H8z" />
      <line x1="11" y1="12" x2="17" y2="12" />
    </>
  ),
  comment: <path d="M4 5h16v11H9l-5 4z" />,
  volume: (
    <>
      <polygon points="4 9 8 9 13 5 13 19 8 15 4 15" />
      <path d="M16.5 8.5a5 5 0 0 1 0 7" />
      <path d="M19 6a8.5 8.5 0 0 1 0 12" />
    </>
  ),
  'volume-off': (
    <>
      <polygon points="4 9 8 9 13 5 13 19 8 15 4 15" />
      <line x1="17" y1="9" x2="22" y2="14" />
      <line x1="22" y1="9" x2="17" y2="14" />
    </>
  ),
  book: (
    <>
      <path d="M4 19V5a2 2 0 0 1 2-2h14v16H6a2 2 0 0 0-2 2 2 2 0 0 0 2 2h14" />
      <line x1="8" y1="7" x2="16" y2="7" />
    </>
  ),
  keyboard: (
    <>
      <rect x="2" y="6" width="20" height="12" rx="2" />
      <line x1="6" y1="10" x2="6.01" y2="10" />
      <line x1="10" y1="10" x2="10.01" y2="10" />
      <line x1="14" y1="10" x2="14.01" y2="10" />
      <line x1="18" y1="10" x2="18.01" y2="10" />
      <line x1="8" y1="14" x2="16" y2="14" />
    </>
  ),
  'tovrin-flag': (
    <>
      <line x1="5" y1="21" x2="5" y2="3" />
      <path d="M5 4h14l-3.5 4.5L19 13H5" />
    </>
  ),
  crow: (
    <>
      <path d="M3 15c3 0 5-2 7-5 1.5-2.2 3.5-3.5 5.5-3.5 1.4 0 2.4.7 3 1.5l2.5.5-2.5 1.2c0 4-3.5 7.3-8.5 7.3H6z" />
      <line x1="16" y1="8.5" x2="16.01" y2="8.5" />
      <line x1="10" y1="17" x2="9" y2="21" />
      <line x1="13" y1="17" x2="13" y2="21" />
    </>
  ),
  skull: (
    <>
      <path d="M12 3a8 8 0 0 0-8 8c0 2.5 1.2 4.3 3 5.5V20h10v-3.5c1.8-1.2 3-3 3-5.5a8 8 0 0 0-8-8z" />
      <circle cx="9" cy="11" r="1.5" />
      <circle cx="15" cy="11" r="1.5" />
      <line x1="10" y1="17" x2="10" y2="20" />
      <line x1="14" y1="17" x2="14" y2="20" />
    </>
  ),
  cannon: (
    <>
      <polygon points="5 12 19 6 21 10 7 16" />
      <circle cx="8" cy="17" r="3" />
      <line x1="2" y1="21" x2="15" y2="21" />
    </>
  ),
  ship: (
    <>
      <path d="M3 15h18l-3 5H6z" />
      <line x1="12" y1="3" x2="12" y2="15" />
      <polygon points="12 4 19 13 12 13" />
      <polygon points="11 6 6 13 11 13" />
    </>
  ),
  map: (
    <>
      <polygon points="3 6 9 3 15 6 21 3 21 18 15 21 9 18 3 21" />
      <line x1="9" y1="3" x2="9" y2="18" />
      <line x1="15" y1="6" x2="15" y2="21" />
    </>
  ),
  lighthouse: (
    <>
      <polygon points="9 21 10 9 14 9 15 21" />
      <rect x="9.5" y="5" width="5" height="4" />
      <path d="M9.5 5 12 3l2.5 2" />
      <line x1="3" y1="5" x2="7" y2="6.5" />
      <line x1="21" y1="5" x2="17" y2="6.5" />
      <line x1="9.6" y1="14" x2="14.4" y2="14" />
      <line x1="5" y1="21" x2="19" y2="21" />
    </>
  ),
  scroll: (
    <>
      <path d="M8 3h11a2 2 0 0 1 0 4h-2v11a3 3 0 0 1-3 3H6a2 2 0 0 1-2-2v-1h10" />
      <path d="M8 3a2 2 0 0 0-2 2v13" />
      <line x1="9" y1="10" x2="14" y2="10" />
      <line x1="9" y1="14" x2="14" y2="14" />
    </>
  ),
  wheel: (
    <>
      <circle cx="12" cy="12" r="6" />
      <circle cx="12" cy="12" r="2" />
      <line x1="12" y1="2" x2="12" y2="10" />
      <line x1="12" y1="14" x2="12" y2="22" />
      <line x1="2" y1="12" x2="10" y2="12" />
      <line x1="14" y1="12" x2="22" y2="12" />
      <line x1="4.9" y1="4.9" x2="10.6" y2="10.6" />
      <line x1="13.4" y1="13.4" x2="19.1" y2="19.1" />
      <line x1="4.9" y1="19.1" x2="10.6" y2="13.4" />
      <line x1="13.4" y1="10.6" x2="19.1" y2="4.9" />
    </>
  ),
};

export type IconProps = { name: string; size?: number } & Omit<SVGProps<SVGSVGElement>, 'name'>;

/** Draws the art icon of that name, else the line icon; an unknown name leaves an empty frame. */
export function Icon({ name, size = 16, width, height, ...rest }: IconProps) {
  const art = Object.hasOwn(ART_ICONS, name) ? ART_ICONS[name] : undefined;
  if (art) {
    return (
      <svg
        viewBox={art.viewBox}
        width={width ?? size}
        height={height ?? size}
        fill="currentColor"
        stroke="currentColor"
        strokeWidth={0.65}
        strokeLinejoin="round"
        strokeLinecap="round"
        aria-hidden="true"
        {...rest}
      >
        {art.paths.map((d, i) => (
          <path key={i} d={d} fillRule="evenodd" vectorEffect="non-scaling-stroke" />
        ))}
      </svg>
    );
  }
  return (
    <svg
      viewBox="0 0 24 24"
      width={width ?? size}
      height={height ?? size}
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      {...rest}
    >
      {Object.hasOwn(LINE_ICONS, name) ? LINE_ICONS[name] : null}
    </svg>
  );
}
