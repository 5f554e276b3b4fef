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

/** Invokes a native command; rejects with the command's failure text (or "not desktop"). */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = bridge();
  if (!b) throw new Error(NOT_DESKTOP);
  try {
    return (await b.invoke(cmd, args)) as T;
  } catch (e) {
    throw e instanceof Error ? e : new Error(String(e));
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
