// The run's changes reach its views in the next frame after a quiet spell, and while they keep
// coming, batched: at most one drawing per spacing, always ending on the latest state.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStore } from "../../state/store";
import { batchedRedraws } from "./run-redraws";

let frames: FrameRequestCallback[];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

// A frame every 16 ms, as a browser draws them.
function frame() {
  vi.advanceTimersByTime(16);
  const due = frames;
  frames = [];
  due.forEach((callback) => callback(performance.now()));
}

describe("batched redraws of a run", () => {
  it("draws the first change in the next frame, then at most one drawing per spacing with the latest state", () => {
    const source = createStore(0);
    const drawn = batchedRedraws(source, 100);
    const seen: number[] = [];
    drawn.subscribe(() => seen.push(drawn.get()));
    source.set(1);
    expect(seen).toEqual([]);
    frame();
    expect(seen).toEqual([1]);
    // Results every frame for half a second: five or six drawings, not thirty.
    for (let i = 2; i <= 32; i++) {
      source.set(i);
      frame();
    }
    for (let i = 0; i < 10; i++) frame();
    expect(seen.length).toBeGreaterThanOrEqual(5);
    expect(seen.length).toBeLessThanOrEqual(7);
    expect(seen.at(-1)).toBe(32);
    expect(drawn.get()).toBe(32);
    // After a quiet spell, the next change is drawn in the next frame again.
    vi.advanceTimersByTime(500);
    source.set(33);
    frame();
    expect(seen.at(-1)).toBe(33);
  });
});
