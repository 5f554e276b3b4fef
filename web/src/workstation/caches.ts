// Derived data remembered per object, shared by the profile views and the level overlays. Each
// cache holds its objects weakly: when a session or profile is dropped, so is what was derived
// from it, and a rebuilt object (a new identity) is computed afresh.
import { WeakMemo } from '../zevirov/memo';
import type { Composite, Zevirov } from '../zevirov/types';

/** A built profile: a session's profile or a composite of several. */
export type AnyProfile = Zevirov | Composite;

/** Per-session values (for example a session's high and low inside a window), by a text key. */
export const sessionMemo = new WeakMemo<object, string, unknown>();

/** Per-profile values that depend on a setting as well (for example a set's column), by a text key. */
export const profileMemo = new WeakMemo<object, string, unknown>();

/** One value per profile that depends on the profile alone (for example its VWAP steps). */
export const profileCache = new WeakMap<AnyProfile, unknown>();

/** The value kept for `profile` in `profileCache`, computed on a miss. */
export function cachedForProfile<V>(profile: AnyProfile, compute: () => V): V {
  if (profileCache.has(profile)) return profileCache.get(profile) as V;
  const value = compute();
  profileCache.set(profile, value);
  return value;
}
