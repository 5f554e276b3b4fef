// Keeps the per-symbol stores of one chart instance in step with the other instances: other
// windows through the web storage's change event, other instances of this page through
// "bx-symbol-store". Each store's owner plugs in the loader that re-reads its key.
import { useEffect, useRef } from 'react';
import { SYMBOL_STORE_EVENT, type SymbolStoreEventDetail } from '../../state/events';
import { symbolStoreKind, type SymbolStoreKind } from '../../state/symbolStore';

/** Re-reads one store after another instance wrote `key`. */
export type StoreLoader = (key: string) => void;

export interface StoreLoaders {
  kinds?: Partial<Record<SymbolStoreKind, StoreLoader>>;
  /** Keys "plan:<sym>:<day>" go here with their day. */
  plan?: (day: string, key: string) => void;
}

/** A fresh token for one instance: the `from` of its writes. */
export function instanceToken(): string {
  return `i:${Date.now().toString(36)}:${Math.random().toString(36).slice(2, 10)}`;
}

/** Hands a written key to the loader that owns it; keys of another symbol are ignored. */
export function routeStoreKey(key: string, sym: string, loaders: StoreLoaders): boolean {
  const plan = `plan:${sym}:`;
  if (key.startsWith(plan)) {
    const day = key.slice(plan.length);
    if (day === '' || !loaders.plan) return false;
    loaders.plan(day, key);
    return true;
  }
  const kind = symbolStoreKind(key, sym);
  const load = kind ? loaders.kinds?.[kind] : undefined;
  if (!load) return false;
  load(key);
  return true;
}

/**
 * Listens for writes of this symbol's stores by other windows and other instances; re-attached
 * when the store symbol changes. The loaders are read at event time, so they may change freely.
 */
export function useStoreSync(sym: string, token: string, loaders: StoreLoaders): void {
  const current = useRef(loaders);
  current.current = loaders;
  useEffect(() => {
    const onStorage = (e: StorageEvent) => {
      if (!e.key || e.newValue === null) return;
      routeStoreKey(e.key, sym, current.current);
    };
    const onLocal = (e: Event) => {
      const detail = (e as CustomEvent<SymbolStoreEventDetail>).detail;
      if (!detail || typeof detail.key !== 'string' || detail.from === token) return;
      routeStoreKey(detail.key, sym, current.current);
    };
    window.addEventListener('storage', onStorage);
    window.addEventListener(SYMBOL_STORE_EVENT, onLocal);
    return () => {
      window.removeEventListener('storage', onStorage);
      window.removeEventListener(SYMBOL_STORE_EVENT, onLocal);
    };
  }, [sym, token]);
}
