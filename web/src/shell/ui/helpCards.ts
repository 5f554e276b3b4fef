import { modifierLabel } from './keys';

export interface HelpCardEntry {
  title: string;
  body: string;
}

export const HELP_CARDS = {
  railChart: {
    title: 'Chart',
    body: 'Program the chart here: the view, the session picker, TPO periods, tick increment, the session window, initial balance, IB extension zones, and the profile sets that build each day.',
  },
  railStyle: {
    title: 'Style',
    body: 'How everything looks: themes, per set colors and markers, value area appearance, and the reading options (fonts, text size, letter spacing).',
  },
  railTools: {
    title: 'Tools',
    body: 'Drawings and the measure tool, price alerts and reference events, and the automatic reference engines: Naked VPOCs, weak and poor levels, single prints, gaps, and held levels.',
  },
  railData: {
    title: 'Data',
    body: 'Where your market data comes from: open Connections for IB Gateway or Databento, or import a CSV. New sample loads a fresh demo session.',
  },
  watchBoard: {
    title: 'Watchlist board',
    body: "Your 5-second morning scan: one row per symbol showing price against yesterday's value, the day type so far, and one-timeframing. Click a row to load it on the chart. Rows beyond the active symbol fill from the live feed.",
  },
  viewSwitch: {
    title: 'Two ways to see the market',
    body: 'Multi lays the days side by side. Composite merges a date range into one profile.',
  },
  symbolPill: {
    title: 'Symbol',
    body: "Click the ticker to search CME futures or reuse recents. Click the feed beside it to choose where this chart's prices come from.",
  },
  headerStats: {
    title: 'The session at a glance',
    body: 'Last price, POC, value area, range, and volume for the session you are viewing. The badges to the right describe the LATEST session: live structure and anything statistically unusual.',
  },
  drawerRead: {
    title: 'Read',
    body: "The chart reads the day for you: day type, open type, where value moved, structure flags, an if/then game plan, and the day's raw numbers with the period table.",
  },
  drawerStats: {
    title: 'Stats',
    body: 'What history says about days like this one: how often each setup played out in your loaded sessions, the most similar past days, and the balance map. History, not a signal.',
  },
  drawerLevels: {
    title: 'Levels',
    body: 'Confluence stacks and the magnet map: every untested level above and below price with distance, age, and the odds history gives it. Click any row to drop a line.',
  },
  drawerPlan: {
    title: 'Plan',
    body: 'Your battle plan for the session. Build scenarios from structured pieces, arm them, and the app tracks each one live: triggered, target traded, or invalidated. Levels freeze when you arm, so the plan stays the plan.',
  },
  drawerJournal: {
    title: 'Notes',
    body: 'Your day log. Type what you see, pin a note to a price, and every alert that fires writes itself in automatically. Copy day exports clean text.',
  },
  drawerLearn: {
    title: 'Learn',
    body: 'The glossary: every profile term in plain language. Underlined words all over the app link here.',
  },
  toolPalette: {
    title: 'Drawing tools',
    body: 'Lines, rays, boxes, notes, arrows, and the measure tool. Pick one and draw on the chart; your drawings are listed under Tools.',
  },
  replayTransport: {
    title: 'Replay',
    body: 'Play the day back bar by bar or period by period. P plays and pauses, the arrow keys step a period, Shift plus an arrow steps one minute, the slider scrubs by the minute, and the read updates as the day rebuilds.',
  },
  zoomCluster: {
    title: 'Zoom',
    body: 'Plus and minus zoom, the circle refits. On the multi view a double click refits recent days and Shift plus double click fits all history.',
  },
  autoCenter: {
    title: 'Auto center',
    body: 'Keeps the current price parked vertically on the multi-day chart and holds a gap to the right of the newest bar, following as price moves. Set the position and gap in Style. Drag the chart to release it.',
  },
  crowsNest: {
    title: "Daro'd Ozev",
    body: 'The panel that reads the day for you: day type and bias, the key levels and magnet map, an if/then game plan, and your notes, all for the session you are viewing. Toggle it with the ] key.',
  },
  morningBrief: {
    title: 'Morning Brief',
    body: "One page before the open: yesterday's read, overnight inventory and any gap in play, the magnet ladder, and what history says about days like yesterday. Copy it as text or save it as a PDF.",
  },
  newWindow: {
    title: 'New chart window',
    body: 'Open a second chart in its own window for another symbol or timeframe. Hover a price and every open window marks it, so you can read ES against NQ side by side.',
  },
  feedback: {
    title: 'Send feedback',
    body: 'Report a bug or send an idea straight to Tovrin Traders. Tell us what is working and what is not; it helps shape what gets built next.',
  },
  settings: {
    title: 'Settings',
    body: `Display and privacy options, remappable keyboard shortcuts, workspace and settings backup, and what is new. Press ${modifierLabel()}K anywhere for the command palette.`,
  },
} as const satisfies Record<string, HelpCardEntry>;

export type HelpCardKey = keyof typeof HELP_CARDS;
