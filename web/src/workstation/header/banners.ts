// Which banners show under the header. At most one banner of each group: the loading banner
// (stored-day load, history fill, IB connecting) and the IB notice (hint, failure).

export type LoadStage =
  | { kind: 'check' }
  | { kind: 'update'; done: number; total: number }
  | { kind: 'load' }
  | { kind: 'catchup' };

export interface HistoryProgress {
  root: string;
  done: number;
  total: number;
  /** The backfill's own estimate, already worded. */
  timeLeft?: string | null;
}

export type BannerId = 'load' | 'history' | 'ib' | 'ib-hint' | 'ib-failed';

export interface BannerInput {
  /** Stage of a running stored-day load, or null when none runs. */
  load: LoadStage | null;
  history: HistoryProgress | null;
  ibConnecting: boolean;
  /** Connection hint text, or null. */
  ibHint: string | null;
  /** IB health is down. */
  ibDown: boolean;
  /** Title of the last doctor result. */
  doctorTitle: string | null;
  inShell: boolean;
  feedIsIb: boolean;
  ibLive: boolean;
  /** The feed state store's IB phase. */
  ibPhase: string;
  /** Failure title of the feed state store. */
  ibFailureTitle: string;
  dismissed: ReadonlySet<BannerId>;
}

export interface LoadingBanner {
  id: 'load' | 'history' | 'ib';
  stage: string;
  /** The history fill offers to stop. */
  stop: boolean;
}

export interface NoticeBanner {
  id: 'ib-hint' | 'ib-failed';
  text: string;
  action: 'doctor' | 'connections';
}

export function loadStageLine(stage: LoadStage): string {
  switch (stage.kind) {
    case 'check':
      return 'Checking for new days (free)...';
    case 'update':
      return `Updating stored days: ${stage.done} of ${stage.total}...`;
    case 'load':
      return 'Loading your stored days...';
    case 'catchup':
      return 'Catching up to live...';
  }
}

export const IB_STAGE_LINE = 'Connecting to IB Gateway and loading the last 10 days...';

export function historyStageLine(p: HistoryProgress): string {
  const base = `${p.root} history: ${p.done} of ${p.total} days`;
  return p.timeLeft ? `${base}, ${p.timeLeft}` : base;
}

export function loadingBanner(s: BannerInput): LoadingBanner | null {
  if (s.load)
    return s.dismissed.has('load') ? null : { id: 'load', stage: loadStageLine(s.load), stop: false };
  if (s.history && !s.dismissed.has('history')) {
    return { id: 'history', stage: historyStageLine(s.history), stop: true };
  }
  if (s.ibConnecting && !s.ibHint && !s.dismissed.has('ib'))
    return { id: 'ib', stage: IB_STAGE_LINE, stop: false };
  return null;
}

export function noticeBanner(s: BannerInput): NoticeBanner | null {
  if (s.load) return null;
  if (s.ibHint) {
    if (s.dismissed.has('ib-hint')) return null;
    const text = s.ibDown && s.doctorTitle ? `${s.doctorTitle}.` : s.ibHint;
    return { id: 'ib-hint', text, action: 'doctor' };
  }
  if (
    !s.dismissed.has('ib-failed') &&
    s.inShell &&
    s.feedIsIb &&
    !s.ibLive &&
    !s.ibConnecting &&
    s.ibPhase === 'failed'
  ) {
    return { id: 'ib-failed', text: `${s.ibFailureTitle}.`, action: 'connections' };
  }
  return null;
}

/**
 * Dismissals last for the page load, except the failure notice's: it ends as soon as the IB
 * phase leaves "failed", so the next failure shows again.
 */
export function settleDismissals(dismissed: ReadonlySet<BannerId>, ibPhase: string): ReadonlySet<BannerId> {
  if (ibPhase === 'failed' || !dismissed.has('ib-failed')) return dismissed;
  const next = new Set(dismissed);
  next.delete('ib-failed');
  return next;
}
