// What each item of the native menu does in a chart workstation. The menu bridge reads the table
// afresh at every click, so each entry acts on the instance's latest state.
import { inShell } from '../native/bridge';
import { openLink, syncViewMenu, type LinkTarget } from '../native/shell';
import type { MenuHandlers } from '../shell/menu';
import appConfig from '../config/app.config.json';

export type CameraDirection = 'reset' | 'reset-all' | 'in' | 'out';

/** A camera request: the chart acts on every new `n`. */
export interface CamCmd {
  n: number;
  dir: CameraDirection;
}

export function nextCamCmd(prev: CamCmd | null, dir: CameraDirection): CamCmd {
  return { n: (prev?.n ?? 0) + 1, dir };
}

export type DialogId = 'settings' | 'about' | 'shortcuts' | 'whatsnew' | 'terms' | 'feedback';

export interface MenuActions {
  importCsv(): void;
  exportPng(): void;
  exportWorkspace(): void;
  importWorkspace(): void;
  setView(view: 'multi' | 'composite'): void;
  camera(dir: CameraDirection): void;
  toggleRail(): void;
  toggleInsights(): void;
  newChartWindow(): void;
  newChartTab(): void;
  openDialog(id: DialogId): void;
  checkUpdates(): void;
  openLink(target: LinkTarget): void;
}

/** Every workstation item of the native menu (the grid items belong to the tab bar). */
export function menuHandlers(a: MenuActions): MenuHandlers {
  return {
    'import-csv': a.importCsv,
    'export-png': a.exportPng,
    'export-workspace': a.exportWorkspace,
    'import-workspace': a.importWorkspace,
    'view-multi': () => a.setView('multi'),
    'view-composite': () => a.setView('composite'),
    'fit-recent': () => a.camera('reset'),
    'fit-all': () => a.camera('reset-all'),
    'toggle-rail': a.toggleRail,
    'toggle-insights': a.toggleInsights,
    'new-chart-window': a.newChartWindow,
    'new-chart-tab': a.newChartTab,
    settings: () => a.openDialog('settings'),
    about: () => a.openDialog('about'),
    'check-updates': a.checkUpdates,
    shortcuts: () => a.openDialog('shortcuts'),
    whatsnew: () => a.openDialog('whatsnew'),
    terms: () => a.openDialog('terms'),
    feedback: () => a.openDialog('feedback'),
    'help-support': () => a.openLink('support'),
    'help-website': () => a.openLink('website'),
  };
}

/** The product pages a link target opens in a browser tab outside the shell. */
export const LINK_PAGES: Readonly<Record<LinkTarget, string>> = Object.freeze({
  website: `${appConfig.site}/`,
  support: `${appConfig.site}/support`,
  changelog: `${appConfig.site}/changelog`,
});

/** Opens a link target through the shell, or as a new browser tab without opener or referrer. */
export function openLinkTarget(target: LinkTarget): void {
  if (inShell()) {
    openLink(target).catch(() => {});
    return;
  }
  if (typeof window !== 'undefined') window.open(LINK_PAGES[target], '_blank', 'noopener,noreferrer');
}

export interface ViewMenuState {
  view: string;
  railCollapsed: boolean;
  insightsOpen: boolean;
}

/** Keeps the View menu's check marks with the active instance; failures are ignored. */
export function sendViewMenu(s: ViewMenuState): void {
  if (!inShell()) return;
  syncViewMenu(s.view, !s.railCollapsed, s.insightsOpen).catch(() => {});
}
