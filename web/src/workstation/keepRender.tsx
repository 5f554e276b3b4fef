// Panels beside the chart re-render only when something they show changed. A kept component
// skips its render while its props hold the same values: callbacks count as the same (they are
// handed on as stable wrappers that call the latest one), plain objects, arrays and elements are
// compared a few levels deep, and the record props named as tracked (the settings, the theme)
// compare only in the fields the component read since its last render.
import { cloneElement, createElement, isValidElement, type ReactElement, type ReactNode } from 'react';
import { useRef } from 'react';

type Props = Record<string, unknown>;
type Fn = (...args: unknown[]) => unknown;

/** Everything a tracked record was read for: its field names, or `true` once it was walked whole. */
type Reads = Set<string> | true;

interface KeptState {
  latest: Props;
  shown: Props | null;
  element: ReactElement | null;
  reads: Map<string, Reads>;
  fns: Map<string, Fn>;
}

const DEPTH = 3;

function isPlain(v: unknown): v is Props {
  if (v === null || typeof v !== 'object') return false;
  const proto = Object.getPrototypeOf(v);
  return proto === Object.prototype || proto === null;
}

/**
 * Whether two values hold the same data. Plain objects and elements are compared `depth` levels
 * down with callbacks counting as the same (the kept component is handed stable wrappers for
 * them, down to the same depth); arrays are compared item by item, their callbacks by identity.
 */
function sameValue(a: unknown, b: unknown, depth: number, fnsEqual: boolean): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a === 'function' && typeof b === 'function') return fnsEqual;
  if (depth <= 0 || a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  if (isValidElement(a) || isValidElement(b)) {
    if (!isValidElement(a) || !isValidElement(b) || a.type !== b.type || a.key !== b.key) return false;
    return sameFields(a.props as Props, b.props as Props, depth - 1, fnsEqual);
  }
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameValue(a[i], b[i], depth - 1, false)) return false;
    return true;
  }
  if (!isPlain(a) || !isPlain(b)) return false;
  return sameFields(a, b, depth - 1, fnsEqual);
}

function sameFields(a: Props, b: Props, depth: number, fnsEqual: boolean): boolean {
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  for (const k of keys) {
    if (!(k in b)) return false;
    if (!sameValue(a[k], b[k], depth, fnsEqual)) return false;
  }
  return true;
}

function valueAt(root: Props, path: readonly string[]): unknown {
  let v: unknown = root;
  for (const k of path) {
    if (v === null || typeof v !== 'object') return undefined;
    v = isValidElement(v) ? (v.props as Props)[k] : (v as Props)[k];
  }
  return v;
}

/** A wrapper that calls whatever callback the latest props hold at `path`. */
function stableFn(st: KeptState, path: readonly string[]): Fn {
  const id = path.join('\u0000');
  let fn = st.fns.get(id);
  if (!fn) {
    fn = (...args: unknown[]) => {
      const f = valueAt(st.latest, path);
      return typeof f === 'function' ? (f as Fn)(...args) : undefined;
    };
    st.fns.set(id, fn);
  }
  return fn;
}

/** `v` with its callbacks made stable, through plain objects and element props `depth` levels down. */
function stabilized(st: KeptState, path: readonly string[], v: unknown, depth: number): unknown {
  if (typeof v === 'function') return stableFn(st, path);
  if (depth <= 0 || v === null || typeof v !== 'object') return v;
  const element = isValidElement(v);
  if (!element && !isPlain(v)) return v;
  const fields = element ? (v.props as Props) : (v as Props);
  let changed: Props | null = null;
  for (const k of Object.keys(fields)) {
    const inner = stabilized(st, [...path, k], fields[k], depth - 1);
    if (inner !== fields[k]) (changed ??= {})[k] = inner;
  }
  if (!changed) return v;
  return element ? cloneElement(v as ReactElement<Props>, changed) : { ...fields, ...changed };
}

/** A view of the tracked record at prop `key` that answers the latest values and notes each read. */
function trackedView(st: KeptState, key: string, record: object): object {
  const reads = new Set<string>();
  st.reads.set(key, reads);
  const note = (field: string | symbol) => {
    const r = st.reads.get(key);
    if (r instanceof Set && typeof field === 'string') r.add(field);
  };
  const current = () => {
    const v = st.latest[key];
    return v !== null && typeof v === 'object' ? (v as Props) : (record as Props);
  };
  // The target stays empty: the answers come from the latest record, frozen or not.
  void record;
  return new Proxy(
    {},
    {
      get(_t, field) {
        note(field);
        return Reflect.get(current(), field);
      },
      has(_t, field) {
        note(field);
        return Reflect.has(current(), field);
      },
      ownKeys() {
        st.reads.set(key, true);
        return Reflect.ownKeys(current());
      },
      getOwnPropertyDescriptor(_t, field) {
        st.reads.set(key, true);
        const d = Reflect.getOwnPropertyDescriptor(current(), field);
        return d ? { ...d, configurable: true } : d;
      },
    },
  );
}

function sameTracked(a: unknown, b: unknown, reads: Reads | undefined): boolean {
  if (Object.is(a, b)) return true;
  if (reads === undefined || reads === true) return false;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  for (const f of reads) if (!Object.is((a as Props)[f], (b as Props)[f])) return false;
  return true;
}

function sameProps(st: KeptState, a: Props, b: Props, tracked: readonly string[]): boolean {
  const keys = Object.keys(b);
  if (keys.length !== Object.keys(a).length) return false;
  for (const k of keys) {
    if (!(k in a)) return false;
    const same = tracked.includes(k)
      ? sameTracked(a[k], b[k], st.reads.get(k))
      : sameValue(a[k], b[k], DEPTH, true);
    if (!same) return false;
  }
  return true;
}

/**
 * `Inner`, rendered again only when its props changed as described above. `tracked` names the
 * record props compared by the fields read; `Inner` must not call a prop callback while it
 * renders (a render prop), as a skipped render would keep the old output.
 */
export function kept<P extends object>(
  Inner: (props: P) => ReactNode,
  tracked: readonly (keyof P & string)[] = [],
): (props: P) => ReactNode {
  function Kept(props: P) {
    const ref = useRef<KeptState | null>(null);
    const st = (ref.current ??= {
      latest: props as Props,
      shown: null,
      element: null,
      reads: new Map(),
      fns: new Map(),
    });
    st.latest = props as Props;
    if (st.element && st.shown && sameProps(st, st.shown, props as Props, tracked)) return st.element;
    st.shown = props as Props;
    const passed: Props = {};
    for (const k of Object.keys(props)) {
      const v = (props as Props)[k];
      passed[k] =
        tracked.includes(k as keyof P & string) && v !== null && typeof v === 'object'
          ? trackedView(st, k, v)
          : stabilized(st, [k], v, DEPTH);
    }
    st.element = createElement(Inner as (p: Props) => ReactNode, passed);
    return st.element;
  }
  Kept.displayName = `Kept(${Inner.name || 'Component'})`;
  return Kept;
}
