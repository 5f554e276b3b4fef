import { useCallback, useState } from 'react';

export interface BlockedPress {
  /** The reason, once a press was made while it holds. */
  shown: string | null;
  blocked: boolean;
  /** False when the caller may act; true when the press was taken to show the reason instead. */
  press: () => boolean;
}

/** Explains a control that cannot act yet instead of disabling it. */
export function useBlockedPress(reason: string | null | undefined): BlockedPress {
  const why = reason ? reason : null;
  const [pressed, setPressed] = useState(false);
  // Once the reason is gone the remembered press is too, so a later reason waits for a new press.
  if (pressed && why === null) setPressed(false);
  const press = useCallback(() => {
    if (why === null) return false;
    setPressed(true);
    return true;
  }, [why]);
  return { shown: pressed && why !== null ? why : null, blocked: why !== null, press };
}

export function BlockedHint({ text, className }: { text?: string | null; className?: string }) {
  if (!text) return null;
  return (
    <p role="status" className={`text-[12px] leading-snug text-[#DE4B53] ${className ?? 'mt-1.5'}`}>
      {text}
    </p>
  );
}
