// Decorative motion (the score ring's sweep and ping, the dots travelling along the
// responsiveness path) is drawn by one clock of the page, not by the browser's animations: those
// run at the screen's rate forever, and with software rendering every frame costs the whole
// window a repaint. The clock writes only `transform` and `opacity` of small layers of their own,
// at the lowest rate that still looks smooth for each motion, all motions on one grid so they share
// frames; it stands still while the window is hidden or not focused and under reduced motion.
// Progress indicators (spinners, the running speed test) are ordinary CSS animations and keep
// running.

import { useEffect, useRef } from "preact/hooks";

// A motion's drawing for a time in milliseconds on the page's clock (performance.now()).
export type Paint = (nowMs: number) => void;

// The grid every motion's rate divides: a motion at 15 frames a second is drawn on every other
// tick of a 30 Hz grid, so two motions at 15 and 30 never add up to 45 frames.
const GRID_HZ = 30;

interface Motion {
  paint: Paint;
  every: number;  // grid ticks between two drawings
}

const motions = new Set<Motion>();
let timer: ReturnType<typeof setTimeout> | undefined;
let frame: number | undefined;
let watching = false;
let reducedMotion: MediaQueryList | null = null;

// Whether decorative motion may run now: the window is visible and focused and the user has not
// asked for reduced motion.
export function motionAllowed(): boolean {
  if (typeof document === "undefined") return false;
  if (reducedMotion?.matches) return false;
  return document.visibilityState === "visible" && document.hasFocus();
}

function tick(): void {
  timer = undefined;
  frame = requestAnimationFrame((now) => {
    frame = undefined;
    const step = Math.floor((now * GRID_HZ) / 1000);
    for (const motion of motions) if (step % motion.every === 0) motion.paint(now);
    schedule();
  });
}

function schedule(): void {
  if (timer !== undefined || frame !== undefined || motions.size === 0 || !motionAllowed()) return;
  const now = performance.now();
  const gridMs = 1000 / GRID_HZ;
  // The next grid tick on which some motion is due.
  let wait = Number.POSITIVE_INFINITY;
  const step = Math.floor(now / gridMs);
  for (const motion of motions) {
    const due = (Math.floor(step / motion.every) + 1) * motion.every;
    wait = Math.min(wait, due * gridMs - now);
  }
  // Waking a little early would draw the same step twice; rAF lands the drawing on a frame.
  timer = setTimeout(tick, Math.max(0, wait + 1));
}

function stop(): void {
  if (timer !== undefined) clearTimeout(timer);
  if (frame !== undefined) cancelAnimationFrame(frame);
  timer = undefined;
  frame = undefined;
}

function restart(): void {
  stop();
  // Layers of their own only while something moves (see the styles' [data-motion] rules).
  if (motionAllowed()) document.documentElement.dataset.motion = "";
  else delete document.documentElement.dataset.motion;
  if (!motionAllowed()) return;
  // The first drawing after a pause at once, so nothing stays frozen mid-way for a grid step.
  const now = performance.now();
  for (const motion of motions) motion.paint(now);
  schedule();
}

function watch(): void {
  if (watching || typeof window === "undefined") return;
  watching = true;
  document.addEventListener("visibilitychange", restart);
  window.addEventListener("focus", restart);
  window.addEventListener("blur", restart);
  if (typeof matchMedia === "function") {
    reducedMotion = matchMedia("(prefers-reduced-motion: reduce)");
    reducedMotion.addEventListener?.("change", restart);
  }
}

// Draws `paint` about `fps` times a second (rounded to a divisor of the grid) while motion is
// allowed; the returned function stops it. `paint` is also called once at once when motion is
// allowed, so a motion starts in place.
export function addMotion(paint: Paint, fps: number): () => void {
  if (!watching) {
    watch();
    restart();
  }
  const motion: Motion = { paint, every: Math.max(1, Math.round(GRID_HZ / Math.max(1, Math.min(GRID_HZ, fps)))) };
  motions.add(motion);
  if (motionAllowed()) paint(performance.now());
  schedule();
  return () => {
    motions.delete(motion);
    if (motions.size === 0) stop();
  };
}

// A view's motion: `paint` (which may change with every drawing of the view) about `fps` times a
// second while `active`.
export function useMotion(paint: Paint, fps: number, active = true): void {
  const latest = useRef(paint);
  latest.current = paint;
  useEffect(() => (active ? addMotion((now) => latest.current(now), fps) : undefined), [fps, active]);
}

// A CSS cubic-bezier(x1, y1, x2, y2) timing function.
export function cubicBezier(x1: number, y1: number, x2: number, y2: number): (t: number) => number {
  const at = (s: number, p1: number, p2: number) => 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s;
  return (t) => {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // The curve's parameter for x = t by bisection; fourteen halvings are far below a pixel.
    let low = 0;
    let high = 1;
    let s = t;
    for (let i = 0; i < 14; i++) {
      s = (low + high) / 2;
      if (at(s, x1, x2) < t) low = s;
      else high = s;
    }
    return at(s, y1, y2);
  };
}

export const easeInOut = cubicBezier(0.42, 0, 0.58, 1);
