// Decorative motion (the score ring's sweep and ping, the dots travelling along the
// responsiveness path) is CSS animations of `transform` and `opacity` on small elements, each a
// layer of its own, which the browser engine runs on its compositor without the page's main
// thread. Every frame still costs the whole window a composite, which without a graphics card
// (software rendering) is most of a processor core; so decorative motion runs only while someone
// is there to see it: the window visible and focused, and some input (a pointer move, a key, a
// wheel turn) in the last REST_AFTER_MS. Otherwise the root element carries `motion-paused` and
// the styles pause every decorative animation where it stands; progress indicators (spinners,
// the running speed test) keep running. Reduced motion stops them all in the theme's styles.

export const MOTION_PAUSED_CLASS = "motion-paused";

// How long the dashboard keeps moving after the last input while it is left alone.
export const REST_AFTER_MS = 10_000;

const INPUT_EVENTS = ["pointermove", "pointerdown", "keydown", "wheel", "touchstart"] as const;

// Whether the window is visible and focused.
export function windowWatched(): boolean {
  return document.visibilityState === "visible" && document.hasFocus();
}

// Keeps the root's pause class in step with the window's visibility, focus and input; the
// returned function stops watching. A window that gains focus counts as input.
export function watchMotionPause(root: HTMLElement = document.documentElement): () => void {
  let lastInput = performance.now();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let paused: boolean | undefined;

  const update = () => {
    const resting = performance.now() - lastInput >= REST_AFTER_MS;
    const pause = resting || !windowWatched();
    if (pause !== paused) {
      paused = pause;
      root.classList.toggle(MOTION_PAUSED_CLASS, pause);
    }
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    // Looks again when the rest would begin; nothing ticks while paused.
    if (!pause) timer = setTimeout(update, lastInput + REST_AFTER_MS - performance.now());
  };
  const input = () => {
    lastInput = performance.now();
    // Pointer moves come many a second: only a paused page has anything to do.
    if (paused) update();
  };
  const focused = () => {
    lastInput = performance.now();
    update();
  };

  update();
  document.addEventListener("visibilitychange", update);
  window.addEventListener("focus", focused);
  window.addEventListener("blur", update);
  for (const name of INPUT_EVENTS) window.addEventListener(name, input, { capture: true, passive: true });
  return () => {
    if (timer !== undefined) clearTimeout(timer);
    document.removeEventListener("visibilitychange", update);
    window.removeEventListener("focus", focused);
    window.removeEventListener("blur", update);
    for (const name of INPUT_EVENTS) window.removeEventListener(name, input, { capture: true });
  };
}
