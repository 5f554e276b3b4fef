import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Icon } from './icons';

export type ToastTone = 'info' | 'success' | 'error';

export interface ToastOptions {
  /** Stays until dismissed. */
  persist?: boolean;
  /** Lifetime in ms; also gives a dismiss button. 0 is a lifetime too (gone on the next tick). */
  ms?: number;
}

export interface Toast {
  id: number;
  message: string;
  tone: ToastTone;
  dismissable: boolean;
}

export const ERROR_TOAST_MS = 6000;
export const TOAST_MS = 2800;

/** Lifetime of a toast: null for none; whether it carries a dismiss button. */
export function toastLifetime(
  tone: ToastTone,
  options: ToastOptions = {},
): { ms: number | null; dismissable: boolean } {
  if (options.persist) return { ms: null, dismissable: true };
  if (typeof options.ms === 'number' && Number.isFinite(options.ms)) {
    return { ms: Math.max(0, options.ms), dismissable: true };
  }
  return { ms: tone === 'error' ? ERROR_TOAST_MS : TOAST_MS, dismissable: false };
}

type Notify = (message: string, tone?: ToastTone, options?: ToastOptions) => void;

// The stack mounted at the page's root; the most recently mounted one receives the toasts.
const stacks: Notify[] = [];
// Effects run child first, so components below the stack that notify on mount do so before the
// stack is listening: their toasts wait here (a few at most) until it is.
const PENDING_MAX = 8;
const pending: Parameters<Notify>[] = [];

// Per mounted stack: takes down the toasts that show a message.
const withdrawers: ((message: string) => void)[] = [];

/** Takes down the toasts showing `message` (one that says a failure that is over, say). */
export function withdrawToast(message: string): void {
  for (let i = pending.length - 1; i >= 0; i--) if (pending[i][0] === message) pending.splice(i, 1);
  for (const w of withdrawers) w(message);
}

/** Shows a toast in the page's toast stack. */
export function notify(message: string, tone: ToastTone = 'info', options?: ToastOptions): void {
  const stack = stacks[stacks.length - 1];
  if (stack) {
    stack(message, tone, options);
    return;
  }
  pending.push([message, tone, options]);
  if (pending.length > PENDING_MAX) pending.shift();
}

const TONE_STYLE: Record<ToastTone, { icon: string; className: string }> = {
  error: { icon: 'alert', className: 'text-blood border-blood/50' },
  success: { icon: 'check', className: 'text-kelp border-kelp/50' },
  info: { icon: 'info', className: 'text-fog border-swell' },
};

export function ToastStack({ children }: { children?: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());

  const remove = (id: number) => {
    const t = timers.current.get(id);
    if (t !== undefined) clearTimeout(t);
    timers.current.delete(id);
    setToasts((list) => list.filter((x) => x.id !== id));
  };
  const removeRef = useRef(remove);
  removeRef.current = remove;

  useEffect(() => {
    const live = timers.current;
    const add: Notify = (message, tone = 'info', options) => {
      const { ms, dismissable } = toastLifetime(tone, options);
      const id = Date.now() + Math.random();
      setToasts((list) => [...list, { id, message, tone, dismissable }]);
      if (ms !== null)
        live.set(
          id,
          setTimeout(() => removeRef.current(id), ms),
        );
    };
    const withdraw = (message: string) =>
      setToasts((list) => {
        for (const x of list) {
          if (x.message !== message) continue;
          const t = live.get(x.id);
          if (t !== undefined) clearTimeout(t);
          live.delete(x.id);
        }
        return list.filter((x) => x.message !== message);
      });
    stacks.push(add);
    withdrawers.push(withdraw);
    for (const args of pending.splice(0)) add(...args);
    return () => {
      stacks.splice(stacks.lastIndexOf(add), 1);
      withdrawers.splice(withdrawers.lastIndexOf(withdraw), 1);
      for (const t of live.values()) clearTimeout(t);
      live.clear();
    };
  }, []);

  return (
    <>
      {children}
      <div
        role="status"
        aria-live="polite"
        className="pointer-events-none fixed bottom-4 z-[100] flex flex-col items-end gap-2"
        // A chart on screen moves the stack clear of its price axis (16 px from the edge otherwise).
        style={{ right: 'var(--toast-right, 16px)' }}
      >
        {toasts.map((t) => {
          const style = TONE_STYLE[t.tone];
          return (
            <div
              key={t.id}
              className={`reading-zoom pointer-events-auto flex max-w-[420px] items-start gap-2 rounded-md border bg-deck px-3 py-2 text-[13px] shadow-lg ${style.className}`}
            >
              <Icon name={style.icon} size={14} className="mt-[3px] shrink-0" />
              <span className="min-w-0 break-words">{t.message}</span>
              {t.dismissable && (
                <button
                  type="button"
                  aria-label="Dismiss"
                  title="Dismiss"
                  onClick={() => remove(t.id)}
                  className="ml-1 shrink-0 rounded p-0.5 opacity-70 hover:opacity-100"
                >
                  <Icon name="x" size={12} />
                </button>
              )}
            </div>
          );
        })}
      </div>
    </>
  );
}
