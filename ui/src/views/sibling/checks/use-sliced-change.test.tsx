// The end of a long run reaches the result rows a slice a frame; short lists and another run take
// it at once, and rows drawn once it has reached them all take it at once too.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { CHANGED_ROWS_PER_FRAME, useSlicedChange } from "./use-sliced-change";

// Frames run only when a test says so.
let frames: Map<number, FrameRequestCallback>;
let nextFrame = 0;

beforeEach(() => {
  frames = new Map();
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
    frames.set(++nextFrame, callback);
    return nextFrame;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => frames.delete(id));
});

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.innerHTML = "";
});

function runFrame() {
  const due = [...frames.values()];
  frames.clear();
  act(() => due.forEach((callback) => callback(0)));
}

function List({ phase, runId, total }: { phase: string; runId: string; total: number }) {
  const phaseOf = useSlicedChange(phase, runId, total);
  return <ul>{Array.from({ length: total }, (_, i) => <li key={i}>{phaseOf(i)}</li>)}</ul>;
}

// How many rows show each phase.
function shown(root: HTMLElement): Record<string, number> {
  const counts: Record<string, number> = {};
  root.querySelectorAll("li").forEach((row) => (counts[row.textContent!] = (counts[row.textContent!] ?? 0) + 1));
  return counts;
}

function mount(phase: string, runId: string, total: number): HTMLElement {
  const root = document.createElement("div");
  document.body.append(root);
  act(() => render(<List phase={phase} runId={runId} total={total} />, root));
  return root;
}

describe("a change every row must show", () => {
  it("reaches a long list a slice a frame, from the first row down, then rows drawn later at once", () => {
    const total = CHANGED_ROWS_PER_FRAME * 3 + 5;
    const root = mount("running", "a", total);
    expect(shown(root)).toEqual({ running: total });
    act(() => render(<List phase="finished" runId="a" total={total} />, root));
    expect(shown(root)).toEqual({ finished: CHANGED_ROWS_PER_FRAME, running: total - CHANGED_ROWS_PER_FRAME });
    expect(root.querySelector("li")!.textContent).toBe("finished");
    runFrame();
    expect(shown(root)).toEqual({ finished: 2 * CHANGED_ROWS_PER_FRAME, running: total - 2 * CHANGED_ROWS_PER_FRAME });
    runFrame();
    runFrame();
    expect(shown(root)).toEqual({ finished: total });
    expect(frames.size).toBe(0);
    act(() => render(<List phase="finished" runId="a" total={total + 40} />, root));
    expect(shown(root)).toEqual({ finished: total + 40 });
  });

  it("reaches a short list, and another run's list, at once", () => {
    const root = mount("running", "a", CHANGED_ROWS_PER_FRAME);
    act(() => render(<List phase="finished" runId="a" total={CHANGED_ROWS_PER_FRAME} />, root));
    expect(shown(root)).toEqual({ finished: CHANGED_ROWS_PER_FRAME });
    act(() => render(<List phase="running" runId="b" total={200} />, root));
    expect(shown(root)).toEqual({ running: 200 });
  });

  it("moves rows on to the newer value, never back, when a second change comes before the first is done", () => {
    const total = CHANGED_ROWS_PER_FRAME * 4;
    const root = mount("one", "a", total);
    act(() => render(<List phase="two" runId="a" total={total} />, root));
    act(() => render(<List phase="three" runId="a" total={total} />, root));
    expect(shown(root)).toEqual({ three: CHANGED_ROWS_PER_FRAME, two: total - CHANGED_ROWS_PER_FRAME });
    for (let i = 0; i < 4; i++) runFrame();
    expect(shown(root)).toEqual({ three: total });
  });
});
