// The one doorway to the desktop shell. The shell injects `window.__bx` at document start;
// outside the shell every call reports "not desktop" and the page runs on its own.

export interface ShellBridge {
  /** This window's label ("main", "chart-2", ...). */
  label: string;
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Tells the shell that events can be delivered (it holds them until then). */
  ready?(): void;
}

type Handler = (payload: unknown) => void;

declare global {
  interface Window {
    __bx?: ShellBridge;
    /** Called by the shell to deliver an event to this window. */
    __bxDispatch?: (event: string, payload: unknown) => void;
  }
}

export const NOT_DESKTOP = 'not desktop';

const handlers = new Map<string, Set<Handler>>();

function bridge(): ShellBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__bx;
}

/** True when the page runs inside the desktop shell. */
export function inShell(): boolean {
  return bridge() !== undefined;
}

export function windowLabel(): string {
  return bridge()?.label ?? 'main';
}

/**
 * How long the page waits for a command that talks to a peer (TWS, Rithmic, Databento, IQFeed,
 * the update server), in ms: a little more than the longest the native side can take by its own
 * limits, so a peer that never answers cannot leave the call pending. Other commands answer at
 * once and have none.
 */
export const COMMAND_LIMITS_MS: Readonly<Record<string, number>> = {
  ib_direct_connect: 120_000,
  ib_bars_range: 90_000,
  ib_bars_daily: 90_000,
  ib_bars_contfut: 150_000,
  ib_depth_probe: 240_000,
  ib_doctor_check: 120_000,
  rth_front_month: 60_000,
  rth_list_systems: 60_000,
  rth_load_ticks: 300_000,
  rth_load_time_bars: 180_000,
  databento_fetch: 300_000,
  iqfeed_history: 600_000,
  'plugin:updater|check': 90_000,
};

/** The failure text of a command that got no answer within its limit. */
export function noAnswerText(cmd: string, limitMs: number): string {
  return `${cmd} did not answer within ${Math.round(limitMs / 1000)} seconds.`;
}

/** Invokes a native command; rejects with the command's failure text (or "not desktop"). */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = bridge();
  if (!b) throw new Error(NOT_DESKTOP);
  const limit = COMMAND_LIMITS_MS[cmd];
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const call = b.invoke(cmd, args);
    if (limit === undefined) return (await call) as T;
    const expired = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error(noAnswerText(cmd, limit))), limit);
    });
    return (await Promise.race([call, expired])) as T;
  } catch (e) {
    throw e instanceof Error ? e : new Error(String(e));
  } finally {
    if (timer !== undefined) clearTimeout(timer);
  }
}

/** Listens to a native event; answers the function that stops listening. */
export function listen(event: string, handler: Handler): () => void {
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  set.add(handler);
  return () => set.delete(handler);
}

/** Delivers an event to this window's listeners (the shell calls it through `__bxDispatch`). */
export function dispatch(event: string, payload: unknown): void {
  for (const h of [...(handlers.get(event) ?? [])]) {
    try {
      h(payload);
    } catch (e) {
      console.error(e);
    }
  }
}

if (typeof window !== 'undefined') {
  window.__bxDispatch = dispatch;
  bridge()?.ready?.();
}
