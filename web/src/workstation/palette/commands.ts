// The command palette's list, in the order it shows, and its filter.

export interface PaletteCommand {
  id: string;
  label: string;
  group: string;
  icon?: string;
  hint?: string;
  keywords?: readonly string[];
  run: () => void;
}

/** What each command does; the workstation fills these in. */
export interface CommandActions {
  setView: (view: 'multi' | 'composite') => void;
  fitRecent: () => void;
  openConnections: () => void;
  toggleIb: () => void;
  setTheme: (theme: 'dark' | 'calm' | 'cb') => void;
  toggleWatchboard: () => void;
  toggleSyncCrosshair: () => void;
  newWindow: () => void;
  toggleVwap: () => void;
  addOvernight: () => void;
  toggleReplay: () => void;
  journalNote: () => void;
  measure: () => void;
  addLine: () => void;
  addZone: () => void;
  importCsv: () => void;
  newSample: () => void;
  exportPng: () => void;
  morningBrief: () => void;
  settings: () => void;
  feedback: () => void;
  whatsNew: () => void;
  about: () => void;
  replayTour: () => void;
  compass: () => void;
  planNew: () => void;
  debrief: () => void;
  shortcuts: () => void;
  undo: () => void;
  redo: () => void;
  reset: () => void;
  glossary: () => void;
  reading: () => void;
}

const words = (s: string) => s.split(' ');

/** Every palette command; `mod` is the command modifier's label ("⌘" or "Ctrl+"). */
export function paletteCommands(a: CommandActions, o: { ibLive: boolean; mod: string }): PaletteCommand[] {
  return [
    {
      id: 'view-multi',
      label: 'View: Multi-session',
      group: 'View',
      icon: 'layers',
      run: () => a.setView('multi'),
    },
    {
      id: 'view-composite',
      label: 'View: Composite',
      group: 'View',
      icon: 'layers',
      run: () => a.setView('composite'),
    },
    { id: 'fit-recent', label: 'Fit recent days', group: 'View', hint: '0', run: a.fitRecent },
    {
      id: 'connections',
      label: 'Connections...',
      group: 'Data',
      icon: 'bank',
      keywords: words('feeds ib gateway databento rithmic connect disconnect hub'),
      run: a.openConnections,
    },
    {
      id: 'ib-connect',
      label: o.ibLive ? 'Disconnect IB feed' : 'Connect IB feed',
      group: 'Data',
      run: a.toggleIb,
    },
    { id: 'theme-dark', label: 'Theme: Dark', group: 'Theme', run: () => a.setTheme('dark') },
    { id: 'theme-calm', label: 'Theme: Calm', group: 'Theme', run: () => a.setTheme('calm') },
    { id: 'theme-cb', label: 'Theme: CB safe (colorblind)', group: 'Theme', run: () => a.setTheme('cb') },
    { id: 'tg-watchboard', label: 'Toggle watchlist board', group: 'View', run: a.toggleWatchboard },
    { id: 'tg-synccrosshair', label: 'Toggle synced crosshair', group: 'View', run: a.toggleSyncCrosshair },
    { id: 'new-window', label: 'New chart window', group: 'View', run: a.newWindow },
    { id: 'tg-vwap', label: 'Toggle VWAP', group: 'Display', hint: 'V', run: a.toggleVwap },
    {
      id: 'add-overnight',
      label: 'Add overnight profile',
      group: 'Display',
      keywords: words('on globex eth tpo overnight session set'),
      run: a.addOvernight,
    },
    { id: 'tg-replay', label: 'Toggle replay', group: 'Tools', hint: 'R', run: a.toggleReplay },
    { id: 'journal-note', label: 'Add note', group: 'Tools', icon: 'scroll', run: a.journalNote },
    { id: 'tg-measure', label: 'Measure tool', group: 'Tools', icon: 'ruler', run: a.measure },
    { id: 'add-line', label: 'Add line at POC', group: 'Levels', icon: 'minus', run: a.addLine },
    { id: 'add-zone', label: 'Add value-area zone', group: 'Levels', icon: 'square', run: a.addZone },
    { id: 'import', label: 'Import CSV…', group: 'Data', icon: 'download', run: a.importCsv },
    { id: 'sample', label: 'New sample session', group: 'Data', icon: 'anchor', run: a.newSample },
    { id: 'export', label: 'Export PNG', group: 'Data', icon: 'camera', run: a.exportPng },
    { id: 'morning-brief', label: 'Morning Brief', group: 'Data', icon: 'book', run: a.morningBrief },
    { id: 'settings', label: 'Open settings', group: 'App', icon: 'settings', run: a.settings },
    { id: 'feedback', label: 'Send feedback', group: 'App', icon: 'comment', run: a.feedback },
    { id: 'whatsnew', label: "What's new", group: 'App', run: a.whatsNew },
    { id: 'about', label: 'About DevuverUziz', group: 'App', run: a.about },
    { id: 'replay-tour', label: 'Replay the tour', group: 'App', icon: 'lightbulb', run: a.replayTour },
    { id: 'compass', label: 'Compass', group: 'View', run: a.compass },
    { id: 'plan-new', label: 'New battle plan scenario', group: 'Session', run: a.planNew },
    { id: 'debrief', label: 'Session Debrief', group: 'Session', run: a.debrief },
    { id: 'shortcuts', label: 'Keyboard shortcuts', group: 'App', hint: '?', run: a.shortcuts },
    { id: 'undo', label: 'Undo drawing', group: 'Edit', hint: `${o.mod}Z`, run: a.undo },
    { id: 'redo', label: 'Redo drawing', group: 'Edit', hint: `${o.mod}⇧Z`, run: a.redo },
    { id: 'reset', label: 'Reset to defaults', group: 'App', icon: 'refresh', run: a.reset },
    { id: 'glossary', label: 'Glossary (Learn tab)', group: 'View', icon: 'book', run: a.glossary },
    { id: 'reading', label: 'Reading options (font, zoom)', group: 'View', run: a.reading },
  ];
}

/** Commands whose label, group, hint and keywords hold every word of the query. */
export function filterCommands(commands: readonly PaletteCommand[], query: string): PaletteCommand[] {
  const q = query.toLowerCase().trim();
  if (q === '') return [...commands];
  const terms = q.split(/\s+/);
  return commands.filter((c) => {
    const hay = `${c.label} ${c.group} ${c.hint ?? ''} ${(c.keywords ?? []).join(' ')}`.toLowerCase();
    return terms.every((w) => hay.includes(w));
  });
}
