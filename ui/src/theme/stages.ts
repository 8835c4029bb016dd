// A heavy view drawn in stages, one task each, so that opening it never holds the page for long:
// the first drawing shows what the eye lands on, and each later stage adds the next part in a task
// of its own once the browser has had its turn (input, a frame) in between.
import { useEffect, useState } from "preact/hooks";

// The number of stages drawn so far, from 1 up to `count`; it climbs one stage per task after
// the view's first drawing and then stays at `count`.
export function useStages(count: number): number {
  const [drawn, setDrawn] = useState(1);
  useEffect(() => {
    if (drawn >= count) return;
    // A timer, not a microtask: the stage must come after the browser's next turn.
    const timer = setTimeout(() => setDrawn((stage) => stage + 1), 0);
    return () => clearTimeout(timer);
  }, [drawn, count]);
  return drawn;
}
