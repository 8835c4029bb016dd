// Decorative motion stands still while the window is hidden, not focused, or left alone.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MOTION_PAUSED_CLASS, REST_AFTER_MS, watchMotionPause } from "./motion";

let focused = true;
let hidden = false;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
  focused = true;
  hidden = false;
  vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function watched() {
  const root = document.createElement("div");
  const stop = watchMotionPause(root);
  return { paused: () => root.classList.contains(MOTION_PAUSED_CLASS), stop };
}

describe("decorative motion", () => {
  it("pauses while the window is not focused or hidden, and runs again when it is both", () => {
    const { paused, stop } = watched();
    expect(paused()).toBe(false);

    focused = false;
    window.dispatchEvent(new Event("blur"));
    expect(paused()).toBe(true);

    // Focused again but hidden (minimised).
    hidden = true;
    document.dispatchEvent(new Event("visibilitychange"));
    focused = true;
    window.dispatchEvent(new Event("focus"));
    expect(paused()).toBe(true);

    hidden = false;
    document.dispatchEvent(new Event("visibilitychange"));
    expect(paused()).toBe(false);

    // Once stopped, the window's changes no longer reach it.
    stop();
    focused = false;
    window.dispatchEvent(new Event("blur"));
    expect(paused()).toBe(false);
  });

  it("rests when left alone, and moves again at the next input", () => {
    const { paused, stop } = watched();
    vi.advanceTimersByTime(REST_AFTER_MS - 1_000);
    // Input part-way through starts the wait again.
    window.dispatchEvent(new Event("keydown"));
    vi.advanceTimersByTime(REST_AFTER_MS - 1_000);
    expect(paused()).toBe(false);
    vi.advanceTimersByTime(1_000);
    expect(paused()).toBe(true);

    window.dispatchEvent(new Event("pointermove"));
    expect(paused()).toBe(false);
    vi.advanceTimersByTime(REST_AFTER_MS);
    expect(paused()).toBe(true);

    // Focus coming back counts as the user returning.
    window.dispatchEvent(new Event("focus"));
    expect(paused()).toBe(false);
    stop();
  });

  it("starts paused in a window that opens unfocused", () => {
    focused = false;
    const { paused, stop } = watched();
    expect(paused()).toBe(true);
    stop();
  });
});
