// The settings modal, docked at the left so the chart stays in sight while colours change.
import { useState, type ReactNode } from 'react';
import { Modal, modifierLabel, setHelpCardsEnabled, ToggleSwitch } from '../../shell/ui';
import { crashReportsOn, setCrashReports } from '../../shell/crash/crashSetting';
import { setShowFeedName, showFeedName } from '../../feeds/feedName';
import { ColorPicker } from '../../zevirov-chart/style/ColorPicker';
import { APP_VERSION } from '../../config/appConfig';
import type { WorkstationSettings } from '../settings';
import { ResetSettings } from '../sync/ResetSettings';
import { BackupSection } from '../backups/BackupSection';
import { kept } from '../keepRender';
import { PLAIN_BUTTON } from './buttons';
import {
  CHART_COLORS,
  HOVER_CARDS_SWITCH,
  licenseLine,
  rowColor,
  setTextSwitch,
  SURFACE_COLORS,
  textSwitchOn,
} from './settingsModel';

export type SettingsFields = Pick<
  WorkstationSettings,
  'symbolMemoryOn' | 'helpCards' | 'openFramework' | 'themeName' | 'styleOverrides'
>;

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
  settings: SettingsFields;
  patch: (p: Partial<WorkstationSettings>) => void;
  /** The chart theme with the overrides laid over it. */
  theme: Readonly<Record<string, unknown>>;
  inShell: boolean;
  onCheckUpdates: () => void;
  onHelp: () => void;
  onOpenPalette: () => void;
  onShortcuts: () => void;
  onWhatsNew: () => void;
  onReplayTour: () => void;
  onViewTerms: () => void;
  /** "Confirm reset" of the reset block. */
  onReset?: () => void;
  /** Raised each time a reset is asked for from elsewhere: the block opens on its confirmation. */
  resetAsked?: number;
}

const FEED_NAME_HINT =
  "Off: the feed's name is hidden beside the ticker and in the grid's cells. The dot still shows the feed's state; click it for the feed menu.";
const MEMORY_HINT =
  'Each symbol keeps its own chart setup (profile sets, letter height, sessions, display options). Load NQ and it looks the way you last left NQ; gold keeps its gold settings. Drawings and your levels are always saved per symbol either way. Off: settings follow you across symbols.';
const HELP_HINT =
  'Hover any major part of the app for a moment and a small card explains what it does. Turn this off once you know your way around.';
const CRASH_HINT =
  'Off by default. When on, a crash sends the same redacted diagnostics as Copy diagnostics (the error, stack, version, and platform; never your chart data, notes, or symbols) to Tovrin Traders so the bug gets fixed. You can also send any crash manually from the crash screen.';
const FRAMEWORK_HINT =
  'How the open reads across the app. Tovrin speaks gaps and chop zones (gap-and-go, gap-fill-and-go, gap-and-chop, inside open); Traditional speaks the classic open types (Open-Drive, Open-Test-Drive, Open-Rejection-Reverse, Open-Auction). Both shows the Tovrin read first with the traditional label beside it.';
const BACKUP_TEXT =
  'Save every setting, workspace, saved level, and drawing to a file, or load one back. Use this to move your settings to another machine, or just to keep a backup.';

const FRAMEWORKS = [
  { value: 'tovrin', label: 'Tovrin' },
  { value: 'traditional', label: 'Traditional' },
  { value: 'both', label: 'Both' },
];
const THEMES = [
  { value: 'dark', label: 'Dark' },
  { value: 'calm', label: 'Calm' },
  { value: 'cb', label: 'CB safe' },
];

function Block({ title, children }: { title?: string; children: ReactNode }) {
  return (
    <section className="border-t border-swell py-3 first:border-t-0 first:pt-0">
      {title && (
        <h3 className="mb-2 text-[10.5px] font-semibold uppercase tracking-wide text-mist">{title}</h3>
      )}
      <div className="flex flex-col gap-2">{children}</div>
    </section>
  );
}

function Hint({ children }: { children: ReactNode }) {
  return <p className="text-[11.5px] leading-snug text-mist">{children}</p>;
}

function Choice({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: string;
  options: readonly { value: string; label: string }[];
  onChange: (v: string) => void;
}) {
  return (
    <div role="group" aria-label={label} className="flex gap-1">
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          aria-pressed={o.value === value}
          onClick={() => onChange(o.value)}
          className={`flex-1 rounded-md px-2 py-1 text-[12px] ${
            o.value === value ? 'bg-gold font-semibold text-abyss' : 'bg-swell/60 text-fog hover:bg-swell'
          }`}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

/** One colour row; a colour step re-renders only the row whose colour changed. */
const ColorRow = kept(function ColorRow({
  label,
  field,
  value,
  onPick,
}: {
  label: string;
  field: string;
  value: string;
  onPick: (field: string, color: string) => void;
}) {
  return (
    <div className="flex items-center justify-between gap-2 text-[12px]" data-color-row={field}>
      <span className="text-fog">{label}</span>
      <ColorPicker value={value} onPick={(c) => onPick(field, c)} label={label} />
    </div>
  );
});

function ColorRows({
  rows,
  theme,
  onPick,
}: {
  rows: readonly (readonly [string, string])[];
  theme: Readonly<Record<string, unknown>>;
  onPick: (field: string, color: string) => void;
}) {
  return (
    <div className="grid grid-cols-2 gap-x-4 gap-y-1">
      {rows.map(([label, field]) => (
        <ColorRow key={field} label={label} field={field} value={rowColor(theme, field)} onPick={onPick} />
      ))}
    </div>
  );
}

function ToolButton({ label, keys, onClick }: { label: string; keys?: string; onClick: () => void }) {
  return (
    <button type="button" className={`${PLAIN_BUTTON} flex items-center justify-between`} onClick={onClick}>
      <span>{label}</span>
      {keys && <span className="font-mono text-[11px] text-mist">{keys}</span>}
    </button>
  );
}

/** The blocks above the colours: a colour step leaves them alone. */
const GeneralBlocks = kept(
  function GeneralBlocks(p: SettingsDialogProps) {
    const s = p.settings;
    // The app-wide switches are read afresh each time the dialog opens.
    const [feedName, setFeedName] = useState(showFeedName);
    const [hoverCards, setHoverCards] = useState(() => textSwitchOn(HOVER_CARDS_SWITCH));
    const [crash, setCrash] = useState(crashReportsOn);
    const palette = modifierLabel() === '⌘' ? '⌘K' : 'Ctrl+K';
    const away = awayFrom(p.onClose);

    return (
      <>
        <Block>
          <div className="flex items-center gap-2">
            <span className="font-semibold">{`DevuverUziz v${APP_VERSION}`}</span>
            {p.inShell && (
              <button type="button" className={`${PLAIN_BUTTON} ml-auto`} onClick={p.onCheckUpdates}>
                Check for updates
              </button>
            )}
          </div>
          <div>
            <button type="button" className={PLAIN_BUTTON} onClick={p.onHelp}>
              Help
            </button>
          </div>
        </Block>
        <Block title="Tools & shortcuts">
          <div className="grid grid-cols-2 gap-2">
            <ToolButton label="Command palette" keys={palette} onClick={away(p.onOpenPalette)} />
            <ToolButton label="Keyboard shortcuts" keys="?" onClick={away(p.onShortcuts)} />
            <ToolButton label="What's new" onClick={away(p.onWhatsNew)} />
            <ToolButton label="Replay the tour" onClick={away(p.onReplayTour)} />
          </div>
        </Block>
        <Block title="Chart">
          <ToggleSwitch
            label="Remember chart settings per symbol"
            checked={s.symbolMemoryOn}
            onChange={(on) => p.patch({ symbolMemoryOn: on })}
          />
          <Hint>{MEMORY_HINT}</Hint>
          <ToggleSwitch
            label="Show the data feed's name beside the ticker"
            checked={feedName}
            onChange={(on) => {
              setShowFeedName(on);
              setFeedName(on);
            }}
          />
          <Hint>{FEED_NAME_HINT}</Hint>
          <ToggleSwitch
            label="Show hover cards for VWAP, IB zones and balance areas"
            checked={hoverCards}
            onChange={(on) => {
              setTextSwitch(HOVER_CARDS_SWITCH, on);
              setHoverCards(on);
            }}
          />
        </Block>
        <Block title="Help">
          <ToggleSwitch
            label="Show help cards"
            checked={s.helpCards}
            onChange={(on) => {
              setHelpCardsEnabled(on);
              p.patch({ helpCards: on });
            }}
          />
          <Hint>{HELP_HINT}</Hint>
        </Block>
        <Block title="Privacy">
          <ToggleSwitch
            label="Send crash reports automatically"
            checked={crash}
            onChange={(on) => {
              setCrashReports(on);
              p.patch({ crashReports: on });
              setCrash(on);
            }}
          />
          <Hint>{CRASH_HINT}</Hint>
        </Block>
        <Block title="Opening framework">
          <Choice
            label="Opening framework"
            value={s.openFramework}
            options={FRAMEWORKS}
            onChange={(v) => p.patch({ openFramework: v })}
          />
          <Hint>{FRAMEWORK_HINT}</Hint>
        </Block>
        <Block title="Theme">
          <Choice
            label="Theme"
            value={s.themeName}
            options={THEMES}
            onChange={(v) => p.patch({ themeName: v })}
          />
        </Block>
      </>
    );
  },
  ['settings', 'theme'],
);

/** The blocks below the colours. */
const TailBlocks = kept(function TailBlocks(
  p: Pick<SettingsDialogProps, 'onClose' | 'onReset' | 'onViewTerms' | 'resetAsked'>,
) {
  const [license] = useState(() => licenseLine());
  const away = awayFrom(p.onClose);
  return (
    <>
      <Block title="Backup & transfer">
        <Hint>{BACKUP_TEXT}</Hint>
        <BackupSection bare />
      </Block>
      {p.onReset && <ResetSettings onReset={p.onReset} asked={p.resetAsked} />}
      <Block title="License agreement">
        <div className="flex items-center gap-2">
          <span className="text-mist" data-testid="license-line">
            {license}
          </span>
          <button type="button" className={`${PLAIN_BUTTON} ml-auto`} onClick={away(p.onViewTerms)}>
            View terms
          </button>
        </div>
      </Block>
    </>
  );
});

/** A button that leads elsewhere closes the dialog first. */
function awayFrom(close: () => void) {
  return (go: () => void) => () => {
    close();
    go();
  };
}

function SettingsBody(p: SettingsDialogProps) {
  const overrides = p.settings.styleOverrides;
  const hasOverride = Object.keys(overrides).length > 0;
  const pickColor = (field: string, color: string) =>
    p.patch({ styleOverrides: { ...overrides, [field]: color } });

  return (
    <div className="text-[12.5px] text-fog">
      <GeneralBlocks {...p} />
      <Block title="Background & surface">
        <ColorRows rows={SURFACE_COLORS} theme={p.theme} onPick={pickColor} />
      </Block>
      <Block title="Chart colors">
        <ColorRows rows={CHART_COLORS} theme={p.theme} onPick={pickColor} />
        {hasOverride && (
          <div>
            <button type="button" className={PLAIN_BUTTON} onClick={() => p.patch({ styleOverrides: {} })}>
              Reset to theme
            </button>
          </div>
        )}
      </Block>
      <TailBlocks
        onClose={p.onClose}
        onReset={p.onReset}
        onViewTerms={p.onViewTerms}
        resetAsked={p.resetAsked}
      />
    </div>
  );
}

export function SettingsDialog(p: SettingsDialogProps) {
  return (
    <Modal open={p.open} onClose={p.onClose} title="Settings" width={480} dock="left">
      <SettingsBody {...p} />
    </Modal>
  );
}
