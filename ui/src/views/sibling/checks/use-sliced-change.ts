// A change that every row of a long list must show (a run has finished: each row gains its hold
// link) reaches the rows a slice a frame, from the first row down, so that no single task redraws
// hundreds of them. Rows past the slice keep showing the value from before until their turn. A
// short list, and another list (a new `key`), take the value at once.
import { useEffect, useState } from "preact/hooks";

export const CHANGED_ROWS_PER_FRAME = 25;

interface Sliced<T> {
  key: string;
  value: T;
  // What the rows from `upTo` on still show.
  before: T;
  upTo: number;
}

// The value row `index` (of `total`) shows now.
export function useSlicedChange<T>(value: T, key: string, total: number): (index: number) => T {
  const [state, setState] = useState<Sliced<T>>({ key, value, before: value, upTo: Number.POSITIVE_INFINITY });
  let current = state;
  if (state.key !== key) current = { key, value, before: value, upTo: Number.POSITIVE_INFINITY };
  else if (!Object.is(state.value, value)) {
    // A change while the last one is still on its way: the rows it had not reached move on to
    // the value before the newest at once (never back), and to the newest in the new slices.
    current = { key, value, before: state.value, upTo: CHANGED_ROWS_PER_FRAME >= total ? Number.POSITIVE_INFINITY : CHANGED_ROWS_PER_FRAME };
  }
  if (current !== state) setState(current);
  const done = current.upTo >= total;
  useEffect(() => {
    if (done) return;
    const frame = requestAnimationFrame(() =>
      setState((last) => {
        if (last.key !== key || !Object.is(last.value, value)) return last;
        // Once every row has it, rows drawn later take it at once too.
        const upTo = last.upTo + CHANGED_ROWS_PER_FRAME;
        return { ...last, upTo: upTo >= total ? Number.POSITIVE_INFINITY : upTo };
      }),
    );
    return () => cancelAnimationFrame(frame);
  }, [done, current.upTo, key, value, total]);
  const { upTo, before } = current;
  return (index) => (index < upTo ? value : before);
}
