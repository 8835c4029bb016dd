// The page's one way to hold shared state: a value that readers get, writers replace, and views
// subscribe to. Every store of the page (module-wide or one per view) is made with `createStore`,
// and every view reads one through `useStore`.
import { useEffect, useRef, useState } from "preact/hooks";

export interface ReadableStore<T> {
  get(): T;
  // Told after every change; answers the function that stops telling.
  subscribe(listener: () => void): () => void;
}

export interface Store<T> extends ReadableStore<T> {
  set(value: T): void;
  update(change: (value: T) => T): void;
}

// A store whose readers are told only when the value is replaced by a different one.
export function createStore<T>(initial: T): Store<T> {
  let value = initial;
  const listeners = new Set<() => void>();
  const set = (next: T) => {
    if (Object.is(next, value)) return;
    value = next;
    // A copy, so that a reader added while others are told hears only later changes.
    for (const listener of [...listeners]) listener();
  };
  return {
    get: () => value,
    set,
    update: (change) => set(change(value)),
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

const whole = <T,>(value: T): unknown => value;

// The store's value (or the part `select` picks), redrawn when it changes. With a selector, the
// view redraws only when the picked part differs, so a store of many rows can feed each row.
export function useStore<T>(store: ReadableStore<T>): T;
export function useStore<T, S>(store: ReadableStore<T>, select: (value: T) => S): S;
export function useStore<T, S>(store: ReadableStore<T>, select: (value: T) => S = whole as (value: T) => S): S {
  const latest = useRef(select);
  latest.current = select;
  // Held only to redraw: a picked part equal to the last one redraws nothing.
  const [, setPicked] = useState(() => select(store.get()));
  useEffect(() => {
    const read = () => setPicked(() => latest.current(store.get()));
    // The value may have changed between the render and this subscription.
    read();
    return store.subscribe(read);
  }, [store]);
  return select(store.get());
}
