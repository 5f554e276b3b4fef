// The outermost wrapper of the page: a part that fails to draw leaves the crash screen, never a
// blank window. The crash is kept for the feedback dialog, reported when the user opted in, and
// counted; a second crash in a row offers the last good backup or a reset of the settings.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { KEYS } from '../../state/keys';
import { setText } from '../../state/storage';
import { listSettingsBackups, type BackupEntry } from '../../workstation/backup';
import { crashReportsOn } from './crashSetting';
import { CrashScreen } from './CrashScreen';
import { asCrashError, diagnosticsText, type CrashError } from './diagnostics';
import { sendCrashReport, type CrashSendResult } from './report';
import { countCrash } from './streak';

export interface CrashBoundaryProps {
  children?: ReactNode;
  /** Reloads the page; `location.reload` by default. */
  reload?: () => void;
}

interface State {
  error: CrashError | null;
  diagnostics: string;
  streak: number;
  first: number;
  backups: BackupEntry[];
  auto: CrashSendResult | null;
}

export class CrashBoundary extends Component<CrashBoundaryProps, State> {
  override state: State = { error: null, diagnostics: '', streak: 0, first: 0, backups: [], auto: null };
  private counted = false;

  static getDerivedStateFromError(thrown: unknown): Partial<State> {
    return { error: asCrashError(thrown) };
  }

  override componentDidCatch(thrown: unknown, info: ErrorInfo): void {
    console.error('[crash] the page failed to draw', thrown, info.componentStack);
    const error = asCrashError(thrown);
    const diagnostics = diagnosticsText(error, 'render');
    // The screen copies and sends the very text that was kept.
    this.setState({ diagnostics });
    setText(KEYS.lastCrash, diagnostics);
    if (crashReportsOn())
      void sendCrashReport(error, diagnostics, true).then((auto) => this.setState({ auto }));
    if (this.counted) return;
    this.counted = true;
    const streak = countCrash();
    this.setState({ streak: streak.n, first: streak.first });
    if (streak.n >= 2) void listSettingsBackups().then((backups) => this.setState({ backups }));
  }

  override render() {
    const { error, diagnostics, streak, first, backups, auto } = this.state;
    if (!error) return this.props.children;
    return (
      <CrashScreen
        error={error}
        diagnostics={diagnostics}
        streak={streak}
        first={first}
        backups={backups}
        auto={auto}
        reload={this.props.reload ?? (() => location.reload())}
      />
    );
  }
}
