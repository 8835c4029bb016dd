// The decorative motion clock: it draws at its low rate only while the window is visible and
// focused and motion is not reduced, and stops when its last motion goes.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { addMotion, cubicBezier, easeInOut, motionAllowed } from "./motion";

let focused = true;
let hidden = false;
let reduced = false;
const reducedListeners = new Set<() => void>();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
  focused = true;
  hidden = false;
  reduced = false;
  vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
  vi.stubGlobal("matchMedia", () => ({
    get matches() { return reduced; },
    addEventListener: (_: string, listener: () => void) => reducedListeners.add(listener),
  }));
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const change = (what: () => void, event: () => void) => {
  what();
  event();
};

describe("decorative motion", () => {
  it("draws about as often as asked while the window is focused and visible, then stands still when it is not", () => {
    const drawn: number[] = [];
    const stop = addMotion((now) => drawn.push(now), 15);
    vi.advanceTimersByTime(2_000);
    // 15 a second, give or take the first drawing in place.
    expect(drawn.length).toBeGreaterThanOrEqual(29);
    expect(drawn.length).toBeLessThanOrEqual(32);
    expect(document.documentElement.hasAttribute("data-motion")).toBe(true);

    change(() => (focused = false), () => window.dispatchEvent(new Event("blur")));
    const atBlur = drawn.length;
    vi.advanceTimersByTime(2_000);
    expect(drawn.length).toBe(atBlur);
    expect(motionAllowed()).toBe(false);
    expect(document.documentElement.hasAttribute("data-motion")).toBe(false);

    // Focused again but hidden (minimised).
    change(() => (hidden = true), () => document.dispatchEvent(new Event("visibilitychange")));
    change(() => (focused = true), () => window.dispatchEvent(new Event("focus")));
    vi.advanceTimersByTime(2_000);
    expect(drawn.length).toBe(atBlur);

    change(() => (hidden = false), () => document.dispatchEvent(new Event("visibilitychange")));
    vi.advanceTimersByTime(1_000);
    expect(drawn.length).toBeGreaterThan(atBlur + 10);

    stop();
    const atStop = drawn.length;
    vi.advanceTimersByTime(2_000);
    expect(drawn.length).toBe(atStop);
  });

  it("draws nothing under reduced motion", () => {
    reduced = true;
    for (const listener of reducedListeners) listener();
    const drawn: number[] = [];
    const stop = addMotion((now) => drawn.push(now), 15);
    vi.advanceTimersByTime(2_000);
    expect(drawn).toEqual([]);
    stop();
  });

  it("shares its drawings between motions: one at 15 and one at 30 a second make 30 frames, not 45", () => {
    let frames = 0;
    const original = globalThis.requestAnimationFrame;
    vi.spyOn(globalThis, "requestAnimationFrame").mockImplementation((callback) => {
      frames++;
      return original(callback);
    });
    const slow: number[] = [];
    const quick: number[] = [];
    const stops = [addMotion((now) => slow.push(now), 15), addMotion((now) => quick.push(now), 30)];
    vi.advanceTimersByTime(3_000);
    stops.forEach((stop) => stop());
    expect(quick.length).toBeGreaterThanOrEqual(85);
    expect(slow.length).toBeLessThanOrEqual(Math.ceil(quick.length / 2) + 1);
    expect(frames).toBeLessThanOrEqual(quick.length + 1);
  });

  it("eases as CSS does", () => {
    expect(easeInOut(0)).toBe(0);
    expect(easeInOut(1)).toBe(1);
    expect(easeInOut(0.5)).toBeCloseTo(0.5, 3);
    expect(easeInOut(0.25)).toBeCloseTo(0.1291, 2);
    expect(cubicBezier(0.2, 0.6, 0.4, 1)(0.5)).toBeGreaterThan(0.8);
  });
});
