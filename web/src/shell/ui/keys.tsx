import type { ReactNode } from 'react';

/** The label of the platform's command modifier: "⌘" on Apple systems, else "Ctrl+". */
export function modifierLabel(): string {
  if (typeof navigator === 'undefined') return 'Ctrl+';
  const probe = navigator.userAgent || navigator.platform || '';
  return /Mac|iPhone|iPad/.test(probe) ? '⌘' : 'Ctrl+';
}

export function KeyCap({ children }: { children: ReactNode }) {
  return (
    <kbd className="inline-block rounded border border-swell bg-abyss px-1 font-mono text-[10px] leading-4 text-mist">
      {children}
    </kbd>
  );
}
