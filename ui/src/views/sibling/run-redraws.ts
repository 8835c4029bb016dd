// The run's state as the panel's views draw it. A long run changes several times a frame (a site
// taken, a verdict in) and every drawing lays out and paints the panel again, so the views hear of
// changes at most once a frame and, while changes keep coming, at most every `REDRAW_MS`: a run of
// hundreds of sites redraws a few times a second with a handful of rows each time, not every frame
// with one. The first change after a quiet spell is drawn in the next frame.
import { createStore, type ReadableStore } from "../../state/store";

export const REDRAW_MS = 100;

export function batchedRedraws<T>(source: ReadableStore<T>, spacingMs = REDRAW_MS): ReadableStore<T> {
  const drawn = createStore(source.get());
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let last = Number.NEGATIVE_INFINITY;
  const draw = () => {
    frame = 0;
    last = performance.now();
    drawn.set(source.get());
  };
  source.subscribe(() => {
    if (frame !== 0 || timer !== undefined) return;
    const wait = last + spacingMs - performance.now();
    if (wait <= 0) {
      frame = requestAnimationFrame(draw);
      return;
    }
    timer = setTimeout(() => {
      timer = undefined;
      frame = requestAnimationFrame(draw);
    }, wait);
  });
  return drawn;
}
