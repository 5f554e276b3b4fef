// The page's colour control: a swatch that opens the colour popover (palette, basics, recent
// colours, a code field and the system colour chooser).
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { BASIC_COLORS, PALETTE_ROWS, parseColorCode, recentColors, rememberColor } from './colorCode';

export interface ColorPickerProps {
  value: string;
  onPick: (color: string) => void;
  label?: string;
  title?: string;
  size?: number;
}

const POP_W = 186;

function lowerFirst(s: string): string {
  return s ? s[0].toLowerCase() + s.slice(1) : s;
}

// A step through the colours re-renders only the swatches whose mark moved.
const Swatch = memo(function Swatch({
  color,
  current,
  onPick,
}: {
  color: string;
  current: boolean;
  onPick: (c: string) => void;
}) {
  return (
    <button
      type="button"
      aria-label={color}
      title={color}
      onClick={() => onPick(color)}
      className="rounded-[2px]"
      style={{
        width: 15,
        height: 15,
        background: color,
        outline: current ? '2px solid #e8b04b' : undefined,
        outlineOffset: 1,
      }}
    />
  );
});

export function ColorPicker({ value, onPick, label, title, size = 18 }: ColorPickerProps) {
  const [open, setOpen] = useState(false);
  const btn = useRef<HTMLButtonElement>(null);
  const native = useRef<HTMLInputElement>(null);
  const [nativeOpen, setNativeOpen] = useState(false);
  // The page's change handler runs on every step through the chooser; the element's own change
  // event comes once, with the colour the chooser closed on.
  useEffect(() => {
    const el = native.current;
    if (!nativeOpen || !el) return;
    const done = () => {
      rememberColor(el.value);
      setNativeOpen(false);
    };
    el.addEventListener('change', done);
    return () => el.removeEventListener('change', done);
  }, [nativeOpen]);
  return (
    <span className="relative inline-flex">
      <button
        ref={btn}
        type="button"
        aria-label={label ? `Choose ${lowerFirst(label)}` : 'Choose color'}
        title={title ?? value}
        onClick={() => setOpen((o) => !o)}
        className="rounded border border-swell"
        style={{ width: size, height: size, background: value }}
      />
      {nativeOpen && (
        <input
          ref={native}
          type="color"
          aria-hidden
          tabIndex={-1}
          value={/^#[0-9a-f]{6}$/i.test(value) ? value.toLowerCase() : '#000000'}
          className="absolute inset-0 opacity-0"
          onChange={(e) => onPick(e.target.value)}
        />
      )}
      {open && (
        <ColorPopover
          anchor={btn.current}
          value={value}
          onPick={onPick}
          onClose={(refocus) => {
            setOpen(false);
            if (refocus) btn.current?.focus();
          }}
          onMore={() => {
            setOpen(false);
            setNativeOpen(true);
            requestAnimationFrame(() => native.current?.click());
          }}
        />
      )}
    </span>
  );
}

function ColorPopover({
  anchor,
  value,
  onPick,
  onClose,
  onMore,
}: {
  anchor: HTMLElement | null;
  value: string;
  onPick: (c: string) => void;
  onClose: (refocus: boolean) => void;
  onMore: () => void;
}) {
  const box = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: -9999, top: -9999 });
  const [code, setCode] = useState(value);
  const [error, setError] = useState<string | null>(null);
  const [recent] = useState(recentColors);
  const atOpen = useRef(value);
  const lastPicked = useRef(value);
  const current = useRef(value);
  current.current = value;

  useLayoutEffect(() => {
    const a = anchor?.getBoundingClientRect();
    const h = box.current?.offsetHeight ?? 260;
    if (!a) return;
    let left = Math.max(8, Math.min(a.left, window.innerWidth - POP_W - 8));
    let top = a.bottom + 4;
    if (top + h > window.innerHeight - 8) top = Math.max(8, a.top - 4 - h);
    left = Math.round(left);
    setPos({ left, top: Math.round(top) });
    box.current?.focus();
  }, [anchor]);

  const onPickRef = useRef(onPick);
  onPickRef.current = onPick;
  const pick = useCallback((c: string) => {
    setCode(c);
    setError(null);
    if (c.toLowerCase() === lastPicked.current.toLowerCase()) return;
    lastPicked.current = c;
    onPickRef.current(c);
  }, []);

  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const finish = (refocus: boolean) => {
      if (current.current.toLowerCase() !== atOpen.current.toLowerCase()) rememberColor(current.current);
      close.current(refocus);
    };
    const onDown = (e: PointerEvent) => {
      const t = e.target as Node;
      if (box.current?.contains(t) || anchor?.contains(t)) return;
      finish(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        finish(true);
      }
    };
    const onScroll = (e: Event) => {
      if (box.current?.contains(e.target as Node)) return;
      finish(false);
    };
    const onResize = () => finish(false);
    document.addEventListener('pointerdown', onDown, true);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('scroll', onScroll, true);
    window.addEventListener('resize', onResize);
    return () => {
      document.removeEventListener('pointerdown', onDown, true);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', onResize);
    };
  }, [anchor]);

  const commit = () => {
    const r = parseColorCode(code);
    if (r.ok) pick(r.hex);
    else setError(r.reason);
  };
  const cur = value.toLowerCase();

  return createPortal(
    <div
      ref={box}
      role="dialog"
      aria-label="Colors"
      tabIndex={-1}
      className="fixed z-[95] rounded-md border border-swell bg-deck p-2 text-[11px] text-fog shadow-xl outline-none"
      style={{ width: POP_W, left: pos.left, top: pos.top }}
    >
      <div className="grid gap-[2px]" style={{ gridTemplateColumns: 'repeat(10, 15px)' }}>
        {PALETTE_ROWS.flat().map((c) => (
          <Swatch key={c} color={c} current={c === cur} onPick={pick} />
        ))}
      </div>
      <div className="mt-2 text-[10px] uppercase tracking-wide text-mist">Basics</div>
      <div className="grid gap-[2px]" style={{ gridTemplateColumns: 'repeat(10, 15px)' }}>
        {BASIC_COLORS.map((c) => (
          <Swatch key={c} color={c} current={c === cur} onPick={pick} />
        ))}
      </div>
      {recent.length > 0 && (
        <>
          <div className="mt-2 text-[10px] uppercase tracking-wide text-mist">Recent</div>
          <div className="grid gap-[2px]" style={{ gridTemplateColumns: 'repeat(10, 15px)' }}>
            {recent.map((c) => (
              <Swatch key={c} color={c} current={c === cur} onPick={pick} />
            ))}
          </div>
        </>
      )}
      <label className="mt-2 flex items-center gap-1">
        <span className="text-mist">Code</span>
        <input
          aria-label="Color code"
          value={code}
          onChange={(e) => {
            const t = e.target.value;
            setCode(t);
            const r = parseColorCode(t);
            if (r.ok && t.trim().replace(/^#/, '').length === 6) pick(r.hex);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              commit();
            }
          }}
          onBlur={commit}
          className="w-full rounded border border-swell bg-abyss px-1 py-0.5 font-mono text-fog outline-none"
        />
      </label>
      {error && (
        <div role="alert" className="mt-1 text-blood">
          {error}
        </div>
      )}
      <button type="button" className="mt-2 text-gold hover:underline" onClick={onMore}>
        More colors…
      </button>
    </div>,
    document.body,
  );
}
