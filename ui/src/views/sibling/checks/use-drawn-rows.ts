// A long list drawn as it scrolls: the first rows at once (a screen's worth), then more whenever
// the list's end comes within a screen of the scrolled view, a small batch a frame until it no
// longer does. A run of hundreds of sites never lays out or paints rows nobody has scrolled to,
// and no single task draws more than a few of them.
import type { RefObject } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";

export const FIRST_ROWS = 12;
export const MORE_ROWS = 10;

// How many of `total` rows to draw, and the element to place after the last drawn row. A new
// `key` (another list) starts again from the first rows.
export function useDrawnRows(total: number, key: string): { drawn: number; end: RefObject<HTMLLIElement> } {
  const [state, setState] = useState({ key, drawn: FIRST_ROWS });
  const end = useRef<HTMLLIElement>(null);
  const current = state.key === key ? state.drawn : FIRST_ROWS;
  if (state.key !== key) setState({ key, drawn: FIRST_ROWS });
  const drawn = typeof IntersectionObserver === "undefined" ? total : Math.min(total, current);
  useEffect(() => {
    const marker = end.current;
    if (!marker || drawn >= total) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) {
          setState((before) => (before.key === key ? { key, drawn: before.drawn + MORE_ROWS } : before));
        }
      },
      // A screen ahead, so the rows are there before they scroll in.
      { root: scrollParent(marker), rootMargin: "100% 0px" },
    );
    observer.observe(marker);
    return () => observer.disconnect();
  }, [drawn, total, key]);
  return { drawn, end };
}

function scrollParent(element: HTMLElement): HTMLElement | null {
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const { overflowY } = getComputedStyle(parent);
    if (overflowY === "auto" || overflowY === "scroll") return parent;
  }
  return null;
}
