// What the palette's commands and the keyboard's actions do in a chart workstation.
import { DRAWING_TOOLS, TOOL_PREFIX } from '../../shell/keymap';
import { sayNotBuilt } from '../../shell/ui';
import type { ReplayControl } from '../replay/useReplay';
import type { WorkstationSettings } from '../settings';
import type { CommandActions } from './commands';
import type { KeyActions } from './keyboard';

export type CameraDir = 'in' | 'out' | 'reset';

export interface ControlDeps {
  settings: Pick<
    WorkstationSettings,
    'view' | 'showVwap' | 'watchboardOn' | 'syncCrosshair' | 'insightsOpen'
  >;
  patch: (p: Partial<WorkstationSettings>) => void;
  camera: (dir: CameraDir) => void;
  replay: ReplayControl;
  ibLive: boolean;
  connectIb: () => void;
  disconnectIb: () => void;
  openConnections: () => void;
  openDialog: (id: 'settings' | 'feedback' | 'whatsnew' | 'about' | 'shortcuts') => void;
  toggleShortcuts: () => void;
  togglePalette: () => void;
  newWindow: () => void;
  importCsv: () => void;
  exportPng: () => void;
  morningBrief: () => void;
  planNew?: () => void;
  journalNote?: () => void;
  debrief?: () => void;
  addLine?: () => void;
  addZone?: () => void;
  compass?: () => void;
  glossary?: () => void;
  reading?: () => void;
  replayTour: () => void;
  toggleRail: () => void;
  selectTool: (tool: string) => void;
  /** Drawing history, sample, overnight set and the settings reset. */
  undo: () => void;
  redo: () => void;
  newSample: () => void;
  addOvernight: () => void;
  reset: () => void;
}

/** A command whose part of the workstation is not in this build yet. */
const notYet = (label: string) => () => sayNotBuilt(label);

export function commandActions(d: ControlDeps): CommandActions {
  return {
    setView: (view) => d.patch({ view }),
    fitRecent: () => d.camera('reset'),
    openConnections: d.openConnections,
    toggleIb: () => (d.ibLive ? d.disconnectIb() : d.connectIb()),
    setTheme: (themeName) => d.patch({ themeName }),
    toggleWatchboard: () => d.patch({ watchboardOn: !d.settings.watchboardOn }),
    toggleSyncCrosshair: () => d.patch({ syncCrosshair: !d.settings.syncCrosshair }),
    newWindow: d.newWindow,
    toggleVwap: () => d.patch({ showVwap: !d.settings.showVwap }),
    addOvernight: d.addOvernight,
    toggleReplay: d.replay.toggleReplay,
    journalNote: d.journalNote ?? notYet('Add note'),
    measure: () => d.selectTool('measure'),
    addLine: d.addLine ?? notYet('Add line at POC'),
    addZone: d.addZone ?? notYet('Add value-area zone'),
    importCsv: d.importCsv,
    newSample: d.newSample,
    exportPng: d.exportPng,
    morningBrief: d.morningBrief,
    settings: () => d.openDialog('settings'),
    feedback: () => d.openDialog('feedback'),
    whatsNew: () => d.openDialog('whatsnew'),
    about: () => d.openDialog('about'),
    replayTour: d.replayTour,
    compass: d.compass ?? notYet('Compass'),
    planNew: d.planNew ?? notYet('New battle plan scenario'),
    debrief: d.debrief ?? notYet('Session Debrief'),
    shortcuts: () => d.openDialog('shortcuts'),
    undo: d.undo,
    redo: d.redo,
    reset: d.reset,
    glossary: d.glossary ?? notYet('Glossary (Learn tab)'),
    reading: d.reading ?? notYet('Reading options (font, zoom)'),
  };
}

/** Actions that run against the deps of the latest render, for a list built once. */
export function latestCommandActions(get: () => ControlDeps): CommandActions {
  const out: Record<string, (...args: never[]) => void> = {};
  for (const name of Object.keys(commandActions(get())) as (keyof CommandActions)[]) {
    out[name] = (...args: never[]) => (commandActions(get())[name] as (...a: never[]) => void)(...args);
  }
  return out as unknown as CommandActions;
}

export function keyActions(d: ControlDeps): KeyActions {
  const r = d.replay;
  const inReplay = r.state.on;
  const stepper = (dir: -1 | 1, minute: boolean) => (inReplay ? () => r.stepBy(dir, minute) : undefined);
  const tools = Object.fromEntries(DRAWING_TOOLS.map((t) => [TOOL_PREFIX + t, () => d.selectTool(t)]));
  return {
    ...tools,
    toggleView: () => d.patch({ view: d.settings.view === 'composite' ? 'multi' : 'composite' }),
    toggleReplay: r.toggleReplay,
    replayPlay: inReplay && !r.state.locked ? r.togglePlay : undefined,
    toggleVwap: () => d.patch({ showVwap: !d.settings.showVwap }),
    toggleRail: d.toggleRail,
    toggleInsights: () => d.patch({ insightsOpen: !d.settings.insightsOpen }),
    zoomIn: () => d.camera('in'),
    zoomOut: () => d.camera('out'),
    resetZoom: () => d.camera('reset'),
    prev: stepper(-1, false),
    next: stepper(1, false),
    prevMinute: stepper(-1, true),
    nextMinute: stepper(1, true),
    undo: d.undo,
    redo: d.redo,
    togglePalette: d.togglePalette,
    toggleCheatsheet: d.toggleShortcuts,
  };
}
