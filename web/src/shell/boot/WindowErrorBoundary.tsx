// What a window shows when drawing its chart failed: the error and a way out, instead of an
// empty window. Stays until the page-wide crash screen takes over this job.
import { Component, Fragment, useState, type ErrorInfo, type ReactNode } from 'react';
import { prefsKeyFor } from '../../state/keys';
import { removeKey } from '../../state/storage';

export interface WindowErrorBoundaryProps {
  /** The chart instance below; its "tp:prefs:<instance>" record is what a reset removes. */
  instance: string;
  children?: ReactNode;
  /** Reloads the page; `location.reload` by default. */
  reload?: () => void;
}

interface State {
  error: Error | null;
  /** Bumped by a reset so that the chart mounts afresh. */
  generation: number;
}

const BUTTON = 'rounded-md border border-swell px-3 py-1.5 text-[12.5px] text-fog hover:bg-swell';

export class WindowErrorBoundary extends Component<WindowErrorBoundaryProps, State> {
  override state: State = { error: null, generation: 0 };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[window] the chart failed to draw', error, info.componentStack);
  }

  private reset = (): void => {
    removeKey(prefsKeyFor(this.props.instance));
    this.setState((s) => ({ error: null, generation: s.generation + 1 }));
  };

  override render() {
    const { error, generation } = this.state;
    if (!error) return <Fragment key={generation}>{this.props.children}</Fragment>;
    return (
      <WindowErrorScreen
        message={error.message || String(error)}
        onReload={this.props.reload ?? (() => location.reload())}
        onReset={this.reset}
      />
    );
  }
}

function WindowErrorScreen({
  message,
  onReload,
  onReset,
}: {
  message: string;
  onReload: () => void;
  onReset: () => void;
}) {
  const [confirming, setConfirming] = useState(false);
  return (
    <div role="alert" className="flex h-full w-full items-center justify-center bg-abyss p-6 text-fog">
      <div className="flex max-w-[560px] flex-col gap-3 rounded-md border border-blood/50 bg-deck p-5 text-[13px]">
        <div className="text-[15px] font-semibold text-blood">This window could not be drawn.</div>
        <pre className="max-h-40 overflow-auto whitespace-pre-wrap break-words rounded bg-abyss p-2 text-[12px]">
          {message}
        </pre>
        {confirming ? (
          <>
            <div>
              Remove this window&apos;s settings? Its layout, profile sets and styles go back to the defaults;
              other windows and saved workspaces are kept.
            </div>
            <div className="flex gap-2">
              <button type="button" className={BUTTON} onClick={onReset}>
                Reset
              </button>
              <button type="button" className={BUTTON} onClick={() => setConfirming(false)}>
                Cancel
              </button>
            </div>
          </>
        ) : (
          <div className="flex gap-2">
            <button type="button" className={BUTTON} onClick={onReload}>
              Reload
            </button>
            <button type="button" className={BUTTON} onClick={() => setConfirming(true)}>
              Reset this window&apos;s settings
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
