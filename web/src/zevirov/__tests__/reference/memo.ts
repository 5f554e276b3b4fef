// Frozen reference copy of the profile engine (commit be3b30e); only the result comparison uses it. Do not edit.
// Two-level memo: an object held weakly, then a key. Dropping the object frees
// everything remembered for it.

export class WeakMemo<O extends object, K, V> {
  private readonly byObject = new WeakMap<O, Map<K, V>>();

  /** The value remembered for (object, key), computing and remembering it on a miss. */
  get(object: O, key: K, compute: () => V): V {
    let inner = this.byObject.get(object);
    if (inner === undefined) {
      inner = new Map();
      this.byObject.set(object, inner);
    } else if (inner.has(key)) {
      return inner.get(key) as V;
    }
    const value = compute();
    inner.set(key, value);
    return value;
  }
}
